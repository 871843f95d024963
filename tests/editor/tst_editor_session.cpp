// A whole editing session through the editor's own buttons and the pointer:
// every shape, text in two fonts, three markers with notes, Done, and a
// reopening that finds every layer editable and the notes intact.
#include <QBuffer>
#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "annotation/annotation_document.h"
#include "annotation/annotation_editor.h"
#include "annotation/annotation_scene.h"
#include "annotation/annotation_view.h"
#include "annotation/paint_tool.h"
#include "annotation/text_tool.h"
#include "annotation/tool_bar.h"
#include "attachments/controller.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "editor/annotation_note_dialog.h"
#include "editor/one_two_three_editor.h"
#include "editor/screenshot_editor_panel.h"
#include "test_main.h"
#include "ui/fonts.h"

using namespace quibbet;
using namespace quibbet::annotation;
using quibbet::test::await;

namespace {

// One flat colour and no content, so the layers the session adds are all there is to hit. The size
// matters to the points used below: the shapes reach x = 950 and the markers x = 800, y = 600, all
// inside 1200 by 800.
QByteArray screenshot() {
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(QColor(235, 238, 245));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Looks through the whole tree under `root`, so passing a tool's own bar narrows the search to
// that bar. A missing button ends the process through qFatal, which is why callers click the
// result without a null check.
QToolButton* find(QWidget* root, const QString& name) {
    auto* button = root->findChild<QToolButton*>(name);
    if (!button) {
        qFatal("no button %s", qPrintable(name));
    }
    return button;
}

// A press, two moves and a release on the view, from and to image points.
void drag(AnnotationEditor* editor, QPointF from, QPointF to) {
    QWidget* viewport = editor->view()->viewport();
    // Callers give image points, but the mouse events need viewport pixels, and the mapping
    // depends on the view's current scale. It is therefore done anew for each drag.
    const QPoint a = editor->view()->mapFromScene(from);
    const QPoint b = editor->view()->mapFromScene(to);
    QTest::mousePress(viewport, Qt::LeftButton, {}, a);
    // A move halfway, then one to the end, so the tool sees motion between press and release. From
    // (100, 100) to (200, 250) the first move lands at about (150, 175).
    QTest::mouseMove(viewport, (a + b) / 2);
    QTest::mouseMove(viewport, b);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, b);
}

}  // namespace

// Qt Test runs the cases in the order declared, so the editor fonts are loaded and checked before
// the session clicks their buttons. The session is one chain: each step counts on the layers left
// by the steps before it, and a failed check ends the case there.
class TestEditorSession : public QObject {
    Q_OBJECT
    Controller& set = Controller::instance();

    // The panel of `shot`, shown and ready for input; a panel that never gets
    // there fails the test and gives nullptr.
    [[nodiscard]] std::unique_ptr<QWidget> open(const AttachmentPtr& shot) {
        // Owned from the start, so each early return below also deletes the panel. `editor` is
        // only a second, typed view of the same object.
        std::unique_ptr<QWidget> panel(shot->providePanel(nullptr));
        auto* editor = qobject_cast<ScreenshotEditorPanel*>(panel.get());
        if (!editor) {
            QTest::qFail("The screenshot gave no editor panel", __FILE__, __LINE__);
            // qFail records the failure but does not leave the calling test, so the caller has to
            // check the result and return itself.
            return nullptr;
        }
        panel->resize(1280, 720);
        panel->show();
        if (!QTest::qWaitForWindowExposed(panel.get())) {
            QTest::qFail("The editor panel was never shown", __FILE__, __LINE__);
            return nullptr;
        }
        if (!QTest::qWaitFor([editor] { return editor->isReady(); }, 15000)) {
            QTest::qFail("The editor panel never became ready", __FILE__, __LINE__);
            return nullptr;
        }
        return panel;
    }

private Q_SLOTS:
    void initTestCase() {
        ScreenshotEditorPanel::registerPanel();
        QDir(await(UserDirectory::getWorkspaceDirectory())).removeRecursively();
    }

    void theTextToolsFontsAreInstalled() {
        // Loaded first, because the font database lists application fonts only once they are
        // registered.
        ui::Fonts::loadEditorFonts();
        const QStringList families = QFontDatabase::families();
        for (const QString& family : ui::Fonts::editorFontFamilies()) {
            QVERIFY2(families.contains(family), qPrintable(family + " is missing: run scripts/bootstrap"));
        }
    }

    void aMissingFontFallsBack() {
        Layer text;
        text.type = Layer::Type::Text;
        text.text.text = "Still readable";
        text.text.family = "No Such Font Family";
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        const RenderedImage rendered = renderJpeg(image, {text});
        const QImage decoded = QImage::fromData(rendered.jpeg);
        QVERIFY(!decoded.isNull());
        // The fourteen characters must take up real width: a layer whose text was dropped for want
        // of its font would measure close to nothing.
        QVERIFY(layerContentBounds(text).width() > 50);
    }

    void aWholeSession() {
        auto shot = std::make_shared<ScreenshotEditor>("1718000000001", screenshot());
        set.reset();
        Controller::current().add(shot);
        std::unique_ptr<QWidget> holder = open(shot);
        QVERIFY(holder);
        // The cast needs no check, since open() gives a non-null result only after its own
        // qobject_cast succeeded. `panel` and `editor` are borrowed from `holder` and must be
        // fetched again once it is reset.
        auto* panel = static_cast<ScreenshotEditorPanel*>(holder.get());
        AnnotationEditor* editor = panel->editor();

        // Every shape, one undo step each once the paint tool is Done.
        find(panel, "draw")->click();
        // The order here becomes the layer order, and the rectangle is picked later as index 3.
        // Starts are 150 apart and each drag is 100 wide, so neighbours keep a gap of 50: the
        // rectangle runs from (550, 100) to (650, 250).
        const QStringList shapes{"freestyle", "arrow", "line", "rectangle", "circle", "dash-line"};
        for (int i = 0; i < shapes.size(); ++i) {
            find(editor->paintTool()->bottomBar(), shapes.at(i))->click();
            drag(editor, QPointF(100 + i * 150, 100), QPointF(200 + i * 150, 250));
        }
        find(editor->paintTool()->topBar(), "paintDone")->click();
        QCOMPARE(editor->document()->layers().size(), 6);

        // Text in two fonts.
        const QStringList fonts{"Averia Libre", "Comic Neue"};
        for (const QString& family : fonts) {
            find(panel, "text")->click();
            find(editor->textTool()->bottomBar(), "font:" + family)->click();
            QTest::keyClicks(editor->textTool()->input(), "In " + family);
            find(editor->textTool()->topBar(), "textDone")->click();
            // Moved apart, so both can be picked up again.
            const Layer added = editor->document()->layers().last();
            // The new offset is built from the layer's own, one text going 200 up and the other
            // 200 down.
            editor->document()->moveLayer(added.id,
                                          added.offset + QPointF(0, family == fonts.first() ? -200 : 200));
        }
        QCOMPARE(editor->document()->layers().size(), 8);

        // Three markers with notes; Done follows on its own.
        QSignalSpy editingDone(&set, &Controller::editingDone);
        find(panel, "annotate")->click();
        OneTwoThreeEditor* tool = panel->markerTool();
        QVERIFY(tool);
        const QStringList notes{"Wrong total", "Button overlaps", "Typo"};
        for (int i = 0; i < notes.size(); ++i) {
            // Markers land at x = 300, 550 and 800, below the row of shapes.
            const QPointF at(300 + i * 250, 600);
            QTest::mouseClick(tool->canvas(), Qt::LeftButton, {}, tool->canvas()->toWidget(at).toPoint());
            QVERIFY(tool->noteDialog());
            QTest::keyClicks(tool->noteDialog()->field(), notes.at(i));
            tool->noteDialog()->confirmButton()->click();
        }
        find(tool, "markerDone")->click();
        // Done completes asynchronously, so the count is polled. The spy was set up before the
        // markers were placed and would also show a second, unwanted signal.
        QTRY_COMPARE_WITH_TIMEOUT(editingDone.count(), 1, 15000);
        QCOMPARE(Controller::current().markerNotes().value(0),
                 (QMap<int, QString>{{1, notes[0]}, {2, notes[1]}, {3, notes[2]}}));
        // Taken before the panel goes, to compare with the reopened one: 6 shapes, 2 texts and 3
        // markers make 11.
        const Snapshot saved = editor->document()->layers();
        QCOMPARE(saved.size(), 11);
        holder.reset();

        // Reopened: the same layers, editable.
        holder = open(shot);
        QVERIFY(holder);
        panel = static_cast<ScreenshotEditorPanel*>(holder.get());
        editor = panel->editor();
        // Numbering goes on after the restored markers 1 to 3.
        QCOMPARE(find(panel, "annotate")->property("markerNumber").toInt(), 4);
        // The layers may arrive after the panel is ready, so their number is awaited before they
        // are compared in full.
        QTRY_COMPARE_WITH_TIMEOUT(editor->document()->layers().size(), 11, 5000);
        QCOMPARE(editor->document()->layers(), saved);
        QCOMPARE(Controller::current().markerNotes().value(0).size(), 3);

        // A text layer opens in the text tool through its edit handle.
        const Layer averia = saved.at(6);
        QCOMPARE(averia.text.family, "Averia Libre");
        editor->scene()->selectLayer(averia.id);
        QVERIFY(editor->scene()->editHandle()->isVisible());
        Q_EMIT editor->scene()->editHandle()->clicked();
        QCOMPARE(editor->mode(), AnnotationEditor::Mode::Text);
        QCOMPARE(editor->textTool()->input()->toPlainText(), "In Averia Libre");
        editor->textTool()->input()->setPlainText("Changed");
        find(editor->textTool()->topBar(), "textDone")->click();
        // Looked up by the old id: an edit has to change the layer in place, not replace it with a
        // new one.
        QCOMPARE(editor->document()->layer(averia.id)->text.text, "Changed");

        // A shape is picked with the pointer and removed through its handle; undo brings it back.
        const Layer rectangle = saved.at(3);
        // Halfway along the top edge, about (600, 100). The rectangle was never moved, so its
        // points need no offset added.
        const QPoint onEdge = editor->view()->mapFromScene(rectangle.paint.points.first() + QPointF(50, 0));
        QTest::mouseClick(editor->view()->viewport(), Qt::LeftButton, {}, onEdge);
        QCOMPARE(editor->scene()->selectedLayerId(), rectangle.id);
        // Read only after the selection, which decides which layer the handle belongs to.
        const QPoint handle = editor->view()->mapFromScene(editor->scene()->removeHandle()->pos());
        QTest::mouseClick(editor->view()->viewport(), Qt::LeftButton, {}, handle);
        QVERIFY(!editor->document()->layer(rectangle.id));
        editor->undo();
        QVERIFY(editor->document()->layer(rectangle.id));
    }
};

QUIBBET_TEST_MAIN(TestEditorSession)
#include "tst_editor_session.moc"
