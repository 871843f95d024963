#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPainter>
#include <QSignalSpy>
#include <QToolButton>

#include "annotation/annotation_document.h"
#include "annotation/annotation_editor.h"
#include "annotation/annotation_scene.h"
#include "annotation/annotation_view.h"
#include "annotation/color_bar.h"
#include "annotation/paint_tool.h"
#include "annotation/redaction.h"
#include "annotation/tool_bar.h"
#include "attachments/controller.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/file_io.h"
#include "editor/screenshot_editor_panel.h"
#include "editor_panel_kit.h"
#include "test_main.h"

using namespace quibbet;
using namespace quibbet::annotation;
using quibbet::test::await;

namespace {

using test::channelDistance;
using test::workspace;

const QString kName = QStringLiteral("1718000000001");
// Where the private text is, and the box drawn over it, in image pixels.
const QRect kTextArea(60, 60, 500, 120);
// Two corners, not a corner and a size: the box is 560 by 160 and encloses the text area, which
// ends at 560,180.
const QRectF kBox(QPointF(40, 40), QPointF(600, 200));

// A screenshot holding lines of small rendered text, as a page of e-mail
// addresses would.
QImage textScreenshot() {
    // Six baselines, 20 rows apart, run from y = 72 to y = 172 and stay inside the text area. With
    // an 11 pixel font this leaves white rows between the lines, which textHeight needs to tell
    // one line from the next.
    QImage image(QSize(640, 400), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 6; ++line) {
        painter.drawText(QPoint(kTextArea.left(), kTextArea.top() + 12 + line * 20),
                         QStringLiteral("alice.%1@example.com  pin: 4711-%1").arg(line));
    }
    painter.end();
    return image;
}

// PNG is lossless, so the pixels the editor loads equal those of the image the tests compare with.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The tallest run of image rows holding ink: the height of a line of text.
int textHeight(const QImage& image) {
    // A row counts as ink when one of its pixels is darker than grey 160, which leaves out faint
    // antialiased edges. A blank row sets the run back to 0, so the result is the height of one
    // line, not of the whole block; an image without ink gives 0.
    int tallest = 0;
    int run = 0;
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x) {
            ink = qGray(image.pixel(x, y)) < 160;
        }
        run = ink ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    return tallest;
}

// What the scene shows over `area`, at one screen pixel per image pixel.
QImage sceneArea(AnnotationScene* scene, QRect area) {
    QImage shown(area.size(), QImage::Format_RGB32);
    shown.fill(Qt::black);
    QPainter painter(&shown);
    scene->render(&painter, QRectF(QPointF(0, 0), area.size()), QRectF(area));
    return shown;
}

}  // namespace

class TestEditorRedaction : public QObject {
    Q_OBJECT
    Controller& set = Controller::instance();
    // Outlives the panels: closing one and opening another on the same attachment is how the tests
    // reopen a screenshot.
    std::shared_ptr<ScreenshotEditor> shot;
    std::unique_ptr<QWidget> panelHolder;
    QImage original = textScreenshot();

    // The screenshot's panel, shown and ready for input; a panel that never
    // gets there fails the test and gives nullptr.
    [[nodiscard]] ScreenshotEditorPanel* openPanel() { return test::openEditorPanel(*shot, panelHolder); }

    // "Draw", "Redact", the kind, and a drag over the box, by the buttons and the pointer.
    void drawRedaction(ScreenshotEditorPanel* panel, const QString& kind, std::optional<qreal> colorAt) {
        // A failed QVERIFY here leaves only this helper, and the calling test carries on. colorAt
        // is a fraction of the colour bar's height from the top, so 0.3 clicks 30 % of the way
        // down; without a value the colour is left alone.
        AnnotationEditor* editor = panel->editor();
        panel->findChild<QToolButton*>("draw")->click();
        PaintTool* tool = editor->paintTool();
        auto* redact = tool->bottomBar()->findChild<QToolButton*>("redact");
        QVERIFY(redact);
        QCOMPARE(redact->accessibleName(), QString("Redact"));
        QVERIFY(redact->focusPolicy() & Qt::TabFocus);
        redact->click();
        auto* kindButton = tool->topBar()->findChild<QToolButton*>(kind);
        QVERIFY(kindButton && kindButton->isVisible());
        QVERIFY(!tool->topBar()->findChild<QToolButton*>("paintWidth")->isVisible());
        kindButton->click();
        QVERIFY(kindButton->isChecked());
        if (colorAt) {
            ColorBar* bar = editor->colorBar();
            QTest::mouseClick(bar, Qt::LeftButton, {},
                              QPoint(bar->width() / 2, int(bar->height() * *colorAt)));
        }
        // The tool's bars change the view's height: its new fit first, then the drag.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* viewport = editor->view()->viewport();
        // The corners are rounded to whole view pixels, so the redaction can end up slightly off
        // kBox in image pixels.
        const QPoint from = editor->view()->mapFromScene(kBox.topLeft());
        const QPoint to = editor->view()->mapFromScene(kBox.bottomRight());
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        tool->topBar()->findChild<QToolButton*>("paintDone")->click();
        // The layer is counted only after the paint tool's own Done has been clicked.
        QCOMPARE(editor->document()->layers().size(), 1);
    }

    void pressDone(ScreenshotEditorPanel* panel) {
        // wait() counts only signals that arrive while it runs, so this relies on doneFinished
        // coming after click() has returned.
        QSignalSpy finished(panel, &ScreenshotEditorPanel::doneFinished);
        panel->findChild<QToolButton*>("done")->click();
        QVERIFY(finished.wait(20000));
    }

private Q_SLOTS:
    void initTestCase() { ScreenshotEditorPanel::registerPanel(); }

    void init() {
        // The panel goes first, while the attachment it was opened on still exists. Removing the
        // workspace keeps one data row from reading the files of the row before.
        panelHolder.reset();
        set.reset();
        QDir(workspace()).removeRecursively();
        shot = std::make_shared<ScreenshotEditor>(kName, pngOf(original));
        Controller::current().addQuietly(shot);
    }

    void cleanup() {
        // The panel's opening ends by keeping the screenshot in the workspace.
        // Closed before that, it would leave the rest of its sequence waiting
        // on the event loop, for the next case or, after the last, for ever.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(workspace() + "/" + kName + ".png"), 10000);
        panelHolder.reset();
    }

    void doneHidesTheTextForGood_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("solid") << "redactSolid";
        QTest::newRow("pixelate") << "redactPixelate";
    }
    void doneHidesTheTextForGood() {
        QFETCH(QString, kind);
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        drawRedaction(panel, kind, kind == "redactSolid" ? std::optional<qreal>(0.3) : std::nullopt);
        const Layer layer = panel->editor()->document()->layers().first();
        QVERIFY(layer.isRedaction());
        const QRect area = redactionArea(layer);
        const QRectF drawn(area);
        QVERIFY2(
            area.contains(kTextArea) && QLineF(drawn.topLeft(), kBox.topLeft()).length() < 3 &&
                QLineF(drawn.bottomRight(), kBox.bottomRight()).length() < 3,
            qPrintable(
                QString("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
        pressDone(panel);

        const QImage edited = QImage::fromData(readWholeFile(workspace() + "/" + kName + "_edited.png"))
                                  .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(edited.size(), original.size());
        // The unedited screenshot stays on disk for further editing.
        QCOMPARE(readWholeFile(workspace() + "/" + kName + ".png"), shot->image());

        if (kind == "redactSolid") {
            QCOMPARE(layer.paint.redaction, RedactionKind::Solid);
            // The colour chosen on the colour bar.
            QCOMPARE(layer.paint.color.rgb(), panel->editor()->colorBar()->color().rgb());
            const QRect inner = area.adjusted(2, 2, -2, -2);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb shown = edited.pixel(x, y);
                    QVERIFY2(channelDistance(shown, original.pixel(x, y)) > 60,
                             qPrintable(QString("%1,%2").arg(x).arg(y)));
                    QVERIFY(!inner.contains(x, y) || channelDistance(shown, layer.paint.color.rgb()) <= 8);
                }
            }
        } else {
            QCOMPARE(layer.paint.redaction, RedactionKind::Pixelate);
            const QList<QRect> blocks = pixelBlocks(area, original.rect());
            const int height = textHeight(original);
            QVERIFY(height >= 8);
            QVERIFY(!blocks.isEmpty());
            for (const QRect& block : blocks) {
                // Each block at least as tall and wide as a line of the text...
                QVERIFY2(
                    block.width() >= height && block.height() >= height,
                    qPrintable(QString("%1x%2 < %3").arg(block.width()).arg(block.height()).arg(height)));
                QVERIFY(block.width() >= kMinPixelBlock && block.height() >= kMinPixelBlock);
                // ...and flat: one colour, up to what JPEG does at block edges.
                const QRect inner = block.adjusted(1, 1, -1, -1);
                const QRgb centre = edited.pixel(block.center());
                for (int y = inner.top(); y <= inner.bottom(); ++y) {
                    for (int x = inner.left(); x <= inner.right(); ++x) {
                        QVERIFY2(channelDistance(edited.pixel(x, y), centre) <= 10,
                                 qPrintable(QString("block at %1,%2: pixel %3,%4")
                                                .arg(block.x())
                                                .arg(block.y())
                                                .arg(x)
                                                .arg(y)));
                    }
                }
            }
        }
        // Outside the box the screenshot is as it was.
        QVERIFY(channelDistance(edited.pixel(20, 300), original.pixel(20, 300)) <= 4);

        // The state round-trips: reopening brings the same redaction back as a layer.
        const Snapshot before = panel->editor()->document()->layers();
        const QByteArray state = readWholeFile(workspace() + "/" + kName + ".json");
        QVERIFY(stateHasRedaction(QJsonDocument::fromJson(state).object()));
        panelHolder.reset();
        ScreenshotEditorPanel* reopened = openPanel();
        QVERIFY(reopened);
        QTRY_COMPARE_WITH_TIMEOUT(reopened->editor()->document()->layers(), before, 5000);

        // Undo brings the area back in the editor; redo hides it again.
        AnnotationScene* scene = reopened->editor()->scene();
        QVERIFY(sceneArea(scene, area) != original.copy(area));
        reopened->editor()->undo();
        QCOMPARE(sceneArea(scene, area), original.copy(area));
        reopened->editor()->redo();
        QVERIFY(sceneArea(scene, area) != original.copy(area));
    }

    // A redaction is an ordinary layer: the resize handle is one undo step,
    // the Edit handle switches its kind, and Remove takes it away.
    void redactionIsAnOrdinaryLayer() {
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        drawRedaction(panel, "redactPixelate", std::nullopt);
        AnnotationEditor* editor = panel->editor();
        AnnotationScene* scene = editor->scene();
        const Layer drawn = editor->document()->layers().first();
        scene->selectLayer(drawn.id);
        HandleItem* resize = scene->resizeHandle();
        QVERIFY(resize->isVisible());
        QCOMPARE(resize->toolTip(), QString("Resize"));
        Q_EMIT resize->dragged(QPointF(300, 120));
        Q_EMIT resize->dragged(QPointF(320, 150));
        Q_EMIT resize->released();
        QCOMPARE(editor->document()->undoStack()->count(), 2);
        QCOMPARE(redactionArea(editor->document()->layers().first()),
                 QRect(redactionArea(drawn).topLeft(), QPoint(319, 149)));
        editor->undo();
        QCOMPARE(editor->document()->layers().first(), drawn);

        scene->selectLayer(drawn.id);
        Q_EMIT scene->editHandle()->clicked();
        QCOMPARE(editor->mode(), AnnotationEditor::Mode::Paint);
        QCOMPARE(editor->paintTool()->mode(), PaintMode::Redact);
        editor->paintTool()->topBar()->findChild<QToolButton*>("redactSolid")->click();
        editor->paintTool()->finish();
        QCOMPARE(editor->document()->layers().first().paint.redaction, RedactionKind::Solid);

        scene->selectLayer(drawn.id);
        Q_EMIT scene->removeHandle()->clicked();
        QVERIFY(editor->document()->layers().isEmpty());
        QCOMPARE(sceneArea(scene, kTextArea), original.copy(kTextArea));
        editor->undo();
        QCOMPARE(editor->document()->layers().size(), 1);
    }
};

QUIBBET_TEST_MAIN(TestEditorRedaction)
#include "tst_editor_redaction.moc"
