// What Done leaves on disk: the edited image and the state written off the UI
// thread describe the same layers, and a file that cannot be written is
// reported and never counted as written.
#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QSignalSpy>

#include "annotation/annotation_document.h"
#include "annotation/annotation_editor.h"
#include "attachments/controller.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/file_io.h"
#include "editor/screenshot_editor_panel.h"
#include "editor_panel_kit.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;
using namespace quibbet::annotation;
using quibbet::test::await;

namespace {

using test::channelDistance;
using test::workspace;

const QString kName = QStringLiteral("1718000000002");
const QRgb kGround = qRgb(200, 200, 200);
const QRgb kBlue = qRgb(0, 0, 255);

QByteArray screenshot() {
    QImage image(QSize(800, 600), QImage::Format_RGB32);
    image.fill(kGround);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Layer marker(int number, QPointF at) {
    Layer layer;
    layer.paint.mode = PaintMode::OneTwoThree;
    layer.paint.points = {at};
    layer.paint.count = number;
    layer.paint.strokeWidth = 2;
    return layer;
}

Layer filledBox(QRectF box, QRgb color) {
    Layer layer;
    layer.paint.mode = PaintMode::Rectangle;
    layer.paint.points = {box.topLeft(), box.bottomRight()};
    layer.paint.color = QColor(color);
    layer.paint.fill = true;
    return layer;
}

}  // namespace

class TestEditorDone : public QObject {
    Q_OBJECT
    Controller& set = Controller::instance();
    std::shared_ptr<ScreenshotEditor> shot;
    std::unique_ptr<QWidget> panelHolder;

    // The screenshot's panel, shown and ready for input; a panel that never
    // gets there fails the test and gives nullptr.
    [[nodiscard]] ScreenshotEditorPanel* openPanel() { return test::openEditorPanel(*shot, panelHolder); }

private Q_SLOTS:
    void initTestCase() { ScreenshotEditorPanel::registerPanel(); }

    void init() {
        panelHolder.reset();
        set.reset();
        QDir(workspace()).removeRecursively();
        shot = std::make_shared<ScreenshotEditor>(kName, screenshot());
        Controller::current().addQuietly(shot);
    }

    void cleanup() { panelHolder.reset(); }

    // The state is taken while the image renders and written by a worker; a
    // change made meanwhile (Undo is live during the render) is in neither file.
    void theFilesDescribeTheLayersRendered() {
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        AnnotationEditor* editor = panel->editor();
        editor->addLayers({marker(1, QPointF(40, 40)), filledBox(QRectF(400, 300, 200, 150), kBlue)});
        const QByteArray shown = QJsonDocument(editor->exportState()).toJson(QJsonDocument::Compact);
        const Snapshot rendered = editor->document()->layers();
        QSignalSpy finished(panel, &ScreenshotEditorPanel::doneFinished);
        QSignalSpy editingDone(&set, &Controller::editingDone);
        panel->done();
        editor->undo();
        QVERIFY(finished.wait(20000));
        QCOMPARE(editingDone.count(), 1);

        QCOMPARE(readWholeFile(workspace() + "/" + kName + ".json"), shown);
        const QImage edited = QImage::fromData(readWholeFile(workspace() + "/" + kName + "_edited.png"));
        QCOMPARE(edited.size(), QSize(800, 600));
        QVERIFY(channelDistance(edited.pixel(500, 375), kBlue) <= 8);
        QVERIFY(channelDistance(edited.pixel(700, 100), kGround) <= 8);
        // Counted from the state written, not from the editor after the undo.
        QCOMPARE(panel->markerCount(), 1);

        panelHolder.reset();
        ScreenshotEditorPanel* reopened = openPanel();
        QVERIFY(reopened);
        QTRY_COMPARE_WITH_TIMEOUT(reopened->editor()->document()->layers(), rendered, 5000);
        QCOMPARE(reopened->markerCount(), 1);
    }

    void aFileThatCannotBeWrittenIsReported_data() {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("markers");
        // The state still follows a failed image; counting then reads it.
        QTest::newRow("edited image") << kName + "_edited.png"
                                      << "Could not save" << kName + ".json" << 1;
        // The edited image is written; the count stays with the state on
        // disk, which the failed write did not replace.
        QTest::newRow("state") << kName + ".json"
                               << "Error has occured: Cannot write" << kName + "_edited.png" << 0;
    }
    void aFileThatCannotBeWrittenIsReported() {
        QFETCH(QString, blocked);
        QFETCH(QString, logged);
        QFETCH(QString, written);
        QFETCH(int, markers);
        // A folder where the file should go: no atomic write can replace it.
        QVERIFY(QDir(workspace()).mkpath(blocked));
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        panel->editor()->addLayers({marker(1, QPointF(40, 40))});
        test::LogCapture log;
        QSignalSpy finished(panel, &ScreenshotEditorPanel::doneFinished);
        QSignalSpy editingDone(&set, &Controller::editingDone);
        panel->done();
        QVERIFY(finished.wait(20000));
        QCOMPARE(editingDone.count(), 1);

        const QStringList failures = log.lines().filter(logged);
        QVERIFY2(failures.size() == 1 && failures.first().contains(blocked),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(QFileInfo(workspace() + "/" + blocked).isDir());
        QVERIFY(QFileInfo(workspace() + "/" + written).isFile());
        QVERIFY(readWholeFile(workspace() + "/" + written).size() > 0);
        QCOMPARE(panel->markerCount(), markers);
    }
};

QUIBBET_TEST_MAIN(TestEditorDone)
#include "tst_editor_done.moc"
