/*
 * Drives the screenshot editor panel and its marker tool through their real widgets, then checks
 * the outcome in the panel itself, in the notes held by the current set of attachments and in the
 * files written to the workspace folder. init() empties that folder and adds one 800 by 600
 * screenshot at position 0; openPanel(), openMarkerTool() and placeMarker() take a test from there
 * to numbered markers with notes. Finishing an edit is asynchronous, so tests wait for editingDone
 * before they read files or notes. The counting tests need no panel and feed hand-built state text
 * to a static function.
 */
#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThreadPool>
#include <QToolButton>

#include "annotation/annotation_document.h"
#include "annotation/annotation_editor.h"
#include "annotation/annotation_view.h"
#include "attachments/controller.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "core/file_io.h"
#include "editor/annotation_note_dialog.h"
#include "editor/one_two_three_editor.h"
#include "editor/screenshot_editor_panel.h"
#include "editor_panel_kit.h"
#include "settling.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

using test::workspace;

// Names the screenshot and with it the files the tests look for: the .png, the _edited.png and the
// .json state.
const QString kName = QStringLiteral("1718000000000");

// Encodes a plain image in memory, so a test gets real PNG data of a known size without a fixture.
// The buffer writes straight into `bytes` and has to be open for writing before save() runs.
QByteArray pngOf(QSize size, QColor color = QColor(200, 200, 200)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds the reference entry that a layer id leads to. With std::nullopt the `count` key is left
// out altogether instead of being written as null, and a `mode` other than the default gives a
// paint layer that is not a marker.
QJsonObject markerDescription(std::optional<int> count, const QString& mode = "oneTwoThree") {
    // The inner array is wrapped in a QJsonValue because a braced list holding one QJsonArray
    // could be taken as a copy of it, giving [10, 10] instead of [[10, 10]]. The large number goes
    // in as a double: 0xFFFF0000 is 4294901760, past the range of int, and QJsonValue has no
    // constructor for unsigned values.
    QJsonObject item{{"m", mode},
                     {"o", QJsonArray{QJsonValue(QJsonArray{10, 10})}},
                     {"c", double(0xFFFF0000u)},
                     {"s", 2},
                     {"t", 1},
                     {"f", false}};
    if (count) {
        item.insert("count", *count);
    }
    return QJsonObject{{"t", "paint"}, {"i", item}, {"x", 0}, {"y", 0}};
}

// A state whose current entry lists `ids`.
QString stateWith(QStringList ids, QJsonObject references, QJsonValue p = 1) {
    // An id is written whether or not `references` has an entry for it; the "layer without r
    // entry" case depends on that.
    QJsonArray layers;
    for (const QString& id : ids) {
        layers.append(QJsonObject{{"id", id}});
    }
    // Of the two entries in `h` the first has no layers and the second has them all. The default
    // `p` of 1 thus selects the layers and a `p` of 0 selects none, so reading the wrong entry
    // shows up as a different count.
    QJsonObject state{{"v", "6.0.0"},
                      {"m", true},
                      {"h", QJsonArray{QJsonObject{{"l", QJsonArray()}}, QJsonObject{{"l", layers}}}},
                      {"r", references}};
    // QJsonValue::Undefined asks for a state without the key, which is a different case from a key
    // with a bad value.
    if (!p.isUndefined()) {
        state.insert("p", p);
    }
    return QString::fromUtf8(QJsonDocument(state).toJson());
}

// Finds a widget by type and object name at any depth under `root`. A missing one ends the whole
// run through qFatal(), so callers use the result without a null check.
template <typename T>
T* button(QWidget* root, const QString& name) {
    T* found = root->findChild<T*>(name);
    if (!found) {
        qFatal("no button %s", qPrintable(name));
    }
    return found;
}

}  // namespace

// One object serves the whole run, so whatever a test leaves in the controller, the workspace or
// the panel holder would reach the next test. init() therefore clears all three.
class TestScreenshotEditor : public QObject {
    Q_OBJECT
    Controller& set = Controller::instance();
    // The same pointer is handed to the current set in init(), so a test can compare written files
    // with shot->image().
    std::shared_ptr<ScreenshotEditor> shot;
    // Filled by openPanel(). Resetting it closes the panel, after which pointers obtained from
    // openPanel() or openMarkerTool() must not be used.
    std::unique_ptr<QWidget> panelHolder;

    // The panel of `attachment` (the test's screenshot when none is given),
    // shown and ready for input; a panel that never gets there fails the test
    // and gives nullptr.
    [[nodiscard]] ScreenshotEditorPanel* openPanel(
        std::shared_ptr<const ScreenshotEditor> attachment = nullptr) {
        // A non-static member cannot be a default argument, hence the null default that is
        // replaced by `shot` here.
        if (!attachment) {
            attachment = shot;
        }
        return test::openEditorPanel(*attachment, panelHolder);
    }

    // The marker tool "Annotate" opens; a press that opens none fails the test
    // and gives nullptr.
    [[nodiscard]] OneTwoThreeEditor* openMarkerTool(ScreenshotEditorPanel* panel) {
        // click() runs directly connected slots before it returns, so the tool can be asked for at
        // once, without waiting.
        panel->annotateButton()->click();
        OneTwoThreeEditor* tool = panel->markerTool();
        if (!tool) {
            // QVERIFY cannot be used here, because it returns without a value and this function
            // returns a pointer. qFail() records the failure, and the QVERIFY on the result in the
            // calling test then stops that test.
            QTest::qFail("\"Annotate\" opened no marker tool", __FILE__, __LINE__);
            return nullptr;
        }
        // Gives the tool the panel's whole area before a test maps image points onto its canvas.
        tool->resize(panel->size());
        return tool;
    }

    // A click on the image and a note for the marker it places ("" cancels).
    void placeMarker(OneTwoThreeEditor* tool, QPointF imagePoint, const QString& note) {
        // The mapped point is rounded to a whole pixel, so the marker may land slightly off the
        // image point asked for. Checks on positions need a tolerance for that.
        QTest::mouseClick(tool->canvas(), Qt::LeftButton, {}, tool->canvas()->toWidget(imagePoint).toPoint());
        // The QVERIFYs in this helper leave only the helper: the test is marked as failed, but its
        // next line still runs.
        QVERIFY(tool->noteDialog());
        AnnotationNoteDialog* dialog = tool->noteDialog();
        if (note.isEmpty()) {
            dialog->cancelButton()->click();
        } else {
            // The note needs at least one character that is not white space, otherwise Return
            // confirms nothing, as confirmNeedsANote() shows.
            dialog->field()->setText(note);
            QTest::keyClick(dialog->field(), Qt::Key_Return);
        }
        QVERIFY(!dialog->isVisible());
    }

private Q_SLOTS:
    // Runs once, ahead of the first init(), so the registration is in place for all panels opened
    // later.
    void initTestCase() { ScreenshotEditorPanel::registerPanel(); }

    void init() {
        // The old panel goes first, while the controller and the attachment it worked on still
        // exist. The folder is emptied after that, so a file found by a test was written during
        // that test.
        panelHolder.reset();
        set.reset();
        QDir(workspace()).removeRecursively();
        shot = std::make_shared<ScreenshotEditor>(kName, pngOf({800, 600}));
        // The set has just been reset, so this screenshot takes position 0. That is the outer key
        // under which most tests expect their notes.
        Controller::current().addQuietly(shot);
    }

    // Qt Test calls this after a failed test as well. Without it the last panel would stay open
    // beyond its test, since no further init() follows.
    void cleanup() { panelHolder.reset(); }

    void aNeverEditedScreenshotOpensClean() {
        // The capture has to exist before the panel opens, because the line looked for below is
        // logged during the opening.
        test::LogCapture log;
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(panel->objectName(), kName + ".png");
        // The property holds the number the next marker would get, so a screenshot without markers
        // shows 1.
        QCOMPARE(panel->annotateButton()->property("markerNumber").toInt(), 1);
        // One such line is expected on a first opening, and two would fail the test as well. The
        // text is compared letter by letter, so it has to match what the panel logs.
        QVERIFY(log.lines().filter("Error has occured: ").size() == 1);
        // The file may appear after the panel does, so it is polled for. Its bytes must equal the
        // original data, which a decoded and re-encoded image would not guarantee.
        QTRY_VERIFY(QFile::exists(workspace() + "/" + kName + ".png"));
        QCOMPARE(readWholeFile(workspace() + "/" + kName + ".png"), shot->image());
        // The top bar: Cancel only below 900 points; Undo and Redo dimmed at first.
        QVERIFY(!button<QToolButton>(panel, "cancel")->isVisible());
        QVERIFY(!button<QToolButton>(panel, "undo")->isEnabled());
        QVERIFY(!button<QToolButton>(panel, "redo")->isEnabled());
        QCOMPARE(button<QToolButton>(panel, "done")->toolTip(), "Done");
        // 800 is below the limit of 900, so the panel changes to its narrow layout. The button may
        // show up only once events are processed, hence the polling.
        panel->resize(800, 600);
        QTRY_VERIFY(button<QToolButton>(panel, "cancel")->isVisible());
    }

    void twoMarkersWithNotesAreSavedAndCounted() {
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        // A spy sees nothing that was emitted before it was made, so both are set up before the
        // tool can finish.
        QSignalSpy editingDone(&set, &Controller::editingDone);
        QSignalSpy thumbnails(&Controller::instance(), &Controller::thumbnailChanged);
        OneTwoThreeEditor* tool = openMarkerTool(panel);
        QVERIFY(tool);
        placeMarker(tool, {100, 100}, "A");
        // Changes the colour for markers placed from here on. The first one keeps red, 0xFFFF0000,
        // as the layers read back after reopening show.
        tool->setCurrentColor(QColor::fromRgba(0xFF0000FF));
        placeMarker(tool, {300, 200}, "B");
        // Both notes were confirmed, so both markers stay. A marker's position is not the click
        // itself but lies 25 points to the left of it and above it: 100 - 25 = 75 on either axis.
        QCOMPARE(tool->markers().size(), 2);
        // Centred on the click (up to the rounding of the screen point).
        QVERIFY(QLineF(tool->markers().at(0).position, QPointF(75, 75)).length() < 2);
        button<QToolButton>(tool, "markerDone")->click();

        // Done follows on its own, 100 ms later.
        QTRY_COMPARE_WITH_TIMEOUT(editingDone.count(), 1, 15000);
        // The outer key is the screenshot's position in the set, the inner one the marker's
        // number, which starts at 1.
        QCOMPARE(Controller::current().markerNotes(), (MarkerNotes{{0, {{1, "A"}, {2, "B"}}}}));
        // The whole edit causes one thumbnail change, not one for each marker.
        QCOMPARE(thumbnails.count(), 1);
        const QByteArray edited = readWholeFile(workspace() + "/" + kName + "_edited.png");
        QVERIFY(edited.startsWith("\xFF\xD8"));  // JPEG data under the .png name
        // fromData() recognizes the format from the bytes, so the .png name does not matter. The
        // size shows that the picture has the image's resolution and not that of the widget.
        QCOMPARE(QImage::fromData(edited).size(), QSize(800, 600));
        const QString state = QString::fromUtf8(readWholeFile(workspace() + "/" + kName + ".json"));
        QCOMPARE(ScreenshotEditorPanel::getActiveOneTwoThreeLayers(state), 2);
        QCOMPARE(panel->markerCount(), 2);

        // From here on `panel` and `tool` are no longer valid. The second panel has to rebuild
        // everything from what was saved.
        panelHolder.reset();
        ScreenshotEditorPanel* reopened = openPanel();
        QVERIFY(reopened);
        // Two saved markers make the next number 3. It is known as soon as the panel is open,
        // while the layers themselves may arrive later and are polled for below.
        QCOMPARE(reopened->annotateButton()->property("markerNumber").toInt(), 3);
        // The markers come back as editable layers with their numbers and colours.
        QTRY_COMPARE_WITH_TIMEOUT(reopened->editor()->document()->layers().size(), 2, 5000);
        const annotation::Snapshot layers = reopened->editor()->document()->layers();
        QCOMPARE(layers.at(0).paint.count, 1);
        QCOMPARE(layers.at(0).paint.color, QColor::fromRgba(0xFFFF0000));
        QCOMPARE(layers.at(1).paint.count, 2);
        QCOMPARE(layers.at(1).paint.color, QColor::fromRgba(0xFF0000FF));
        QCOMPARE(Controller::current().markerNotes(), (MarkerNotes{{0, {{1, "A"}, {2, "B"}}}}));
        // The next opening of the tool continues at 3.
        OneTwoThreeEditor* again = openMarkerTool(reopened);
        QVERIFY(again);
        QCOMPARE(again->storage().nextNumber(), 3);
    }

    void notesGoUnderTheScreenshotsPosition() {
        // With `shot` at position 0 this one is at position 1, so its note is filed under key 1.
        // Marker numbers still begin at 1 for it.
        auto second = std::make_shared<ScreenshotEditor>("second", pngOf({300, 200}));
        Controller::current().addQuietly(second);
        ScreenshotEditorPanel* panel = openPanel(second);
        QVERIFY(panel);
        QSignalSpy editingDone(&set, &Controller::editingDone);
        OneTwoThreeEditor* tool = openMarkerTool(panel);
        QVERIFY(tool);
        placeMarker(tool, {50, 50}, "only");
        tool->done();
        QTRY_COMPARE_WITH_TIMEOUT(editingDone.count(), 1, 15000);
        QCOMPARE(Controller::current().markerNotes(), (MarkerNotes{{1, {{1, "only"}}}}));
    }

    void cancellingTheNoteTakesTheMarkerAway() {
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        OneTwoThreeEditor* tool = openMarkerTool(panel);
        QVERIFY(tool);
        placeMarker(tool, {100, 100}, "");
        QCOMPARE(tool->markers().size(), 0);
        // A cancelled marker is dropped, not undone, so there is nothing to redo. Its number
        // becomes free again and the next marker gets 1, not 2.
        QVERIFY(!tool->canRedo());
        placeMarker(tool, {120, 100}, "first");
        QCOMPARE(tool->markers().size(), 1);
        QCOMPARE(tool->markers().first().number, 1);
        // The note sits in the tool's own storage at this point; it reaches the controller when
        // the tool is finished.
        QCOMPARE(tool->storage().tempDescription, (QMap<int, QString>{{1, "first"}}));
    }

    // Tabs and newlines count as blank just like spaces, and one other character is enough to
    // allow confirming.
    void confirmNeedsANote_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << "   " << false;
        QTest::newRow("tabs and newline") << "\t \n" << false;
        QTest::newRow("word in spaces") << "  a  " << true;
    }
    void confirmNeedsANote() {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        AnnotationNoteDialog dialog;
        QSignalSpy confirmed(&dialog, &AnnotationNoteDialog::confirmed);
        dialog.open();
        dialog.field()->setText(text);
        QCOMPARE(dialog.confirmButton()->isEnabled(), enabled);
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        // Return must follow the same rule as the button: with blank text it emits nothing.
        QCOMPARE(confirmed.count(), enabled ? 1 : 0);
        if (enabled) {
            // The signal carries the trimmed note, so "  a  " arrives as "a".
            QCOMPARE(confirmed.first().first().toString(), text.trimmed());
        } else {
            // Escape is "Cancel", as in every dialog.
            QSignalSpy cancelled(&dialog, &AnnotationNoteDialog::cancelled);
            QTest::keyClick(dialog.field(), Qt::Key_Escape);
            QCOMPARE(cancelled.count(), 1);
            QVERIFY(!dialog.isVisible());
        }
    }

    void theMarkerToolHidesTheEditorBeneathIt_data() {
        // Covers both ways out of the tool, back() and done(). The editor has to be shown again
        // after either.
        QTest::addColumn<bool>("placeOne");
        QTest::newRow("back without markers") << false;
        QTest::newRow("a marker placed") << true;
    }
    void theMarkerToolHidesTheEditorBeneathIt() {
        // Covered but shown, the editor's own buttons ("Done" among them) would
        // still be reached by Tab and screen readers under the tool.
        QFETCH(bool, placeOne);
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        QVERIFY(panel->editor()->isVisible());
        OneTwoThreeEditor* tool = openMarkerTool(panel);
        QVERIFY(tool);
        QVERIFY(!panel->editor()->isVisible());
        if (placeOne) {
            placeMarker(tool, {100, 100}, "here");
            tool->done();
        } else {
            tool->back();
        }
        // The tool may outlast the call that closes it, so its end is polled for before the editor
        // is looked at.
        QTRY_VERIFY(!panel->markerTool());
        QVERIFY(panel->editor()->isVisible());
    }

    void theNoteDialogLeavesItsMarkerInSight_data() {
        // The outer two points lie 40 from the nearest edges (800 - 760 and 600 - 560 are both
        // 40), where the dialog has little room on two sides of the marker.
        QTest::addColumn<QPointF>("imagePoint");
        QTest::newRow("top left") << QPointF(40, 40);
        QTest::newRow("middle") << QPointF(400, 300);
        QTest::newRow("bottom right") << QPointF(760, 560);
    }
    void theNoteDialogLeavesItsMarkerInSight() {
        QFETCH(QPointF, imagePoint);
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        OneTwoThreeEditor* tool = openMarkerTool(panel);
        QVERIFY(tool);
        // Clicks here directly, because placeMarker() would close the dialog before its place
        // could be checked.
        QTest::mouseClick(tool->canvas(), Qt::LeftButton, {}, tool->canvas()->toWidget(imagePoint).toPoint());
        AnnotationNoteDialog* dialog = tool->noteDialog();
        QVERIFY(dialog);
        // The canvas point is turned into screen coordinates to compare it with the dialog's
        // frame, which includes a title bar if there is one.
        const QPoint marker = tool->canvas()->mapToGlobal(tool->canvas()->toWidget(imagePoint).toPoint());
        QVERIFY2(!dialog->frameGeometry().contains(marker),
                 qPrintable(QString("marker at %1,%2 under the dialog").arg(marker.x()).arg(marker.y())));
        dialog->cancelButton()->click();
    }

    void reopeningCutsNotesToTheMarkersPresent() {
        // The saved state has marker 1 only, while the notes set next are for 1 and 2. Opening the
        // panel has to drop note 2, which no marker carries.
        writeFileAtomically(workspace() + "/" + kName + ".json",
                            stateWith({"A"}, QJsonObject{{"A", markerDescription(1)}}).toUtf8());
        Controller::current().setMarkerNotes(MarkerNotes{{0, {{1, "one"}, {2, "two"}}}});
        // Made after setMarkerNotes(), so the single signal counted below comes from the panel's
        // own correction.
        QSignalSpy added(&Controller::instance(), &Controller::notesChanged);
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(Controller::current().markerNotes(), (MarkerNotes{{0, {{1, "one"}}}}));
        QCOMPARE(added.count(), 1);
        QCOMPARE(panel->annotateButton()->property("markerNumber").toInt(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(panel->editor()->document()->layers().size(), 1, 5000);
    }

    void markerCount_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("count");
        const QJsonObject two{{"A", markerDescription(1)}, {"B", markerDescription(2)}};
        QTest::newRow("two markers") << stateWith({"A", "B"}, two) << 2;
        // A `p` that is missing, outside the list or not whole gives 0; it is not clamped to the
        // nearest entry. With entries at 0 and 1, the value 2 is the first one past the end.
        QTest::newRow("no p") << stateWith({"A", "B"}, two, QJsonValue::Undefined) << 0;
        QTest::newRow("p past the end of h") << stateWith({"A", "B"}, two, 2) << 0;
        QTest::newRow("p negative") << stateWith({"A", "B"}, two, -1) << 0;
        QTest::newRow("p not whole") << stateWith({"A", "B"}, two, 0.5) << 0;
        QTest::newRow("earlier state") << stateWith({"A", "B"}, two, 0) << 0;
        QTest::newRow("layer without r entry") << stateWith({"A", "Z"}, two) << 1;
        // The mode alone makes a layer a marker, so one without a number still counts.
        QTest::newRow("marker without count")
            << stateWith({"A"}, QJsonObject{{"A", markerDescription(std::nullopt)}}) << 1;
        // Of these three layers only C has the marker mode, which gives 1 although all of them are
        // paint layers with a count.
        QTest::newRow("other paint modes")
            << stateWith({"A", "B", "C"}, QJsonObject{{"A", markerDescription(1, "arrow")},
                                                      {"B", markerDescription(1, "rect")},
                                                      {"C", markerDescription(1)}})
            << 1;
        QTest::newRow("not JSON") << "{oops" << 0;
        // Text that parses but has the wrong shape must give 0 too, just as unparsable text does.
        QTest::newRow("h not a list") << R"({"p":0,"h":{},"r":{}})" << 0;
    }
    void markerCount() {
        QFETCH(QString, state);
        QFETCH(int, count);
        QCOMPARE(ScreenshotEditorPanel::getActiveOneTwoThreeLayers(state), count);
    }

    void countingFailuresAreLogged() {
        test::LogCapture log;
        // A result of 0 may also mean a state without markers. The logged line is what tells a
        // failure from that.
        QCOMPARE(ScreenshotEditorPanel::getActiveOneTwoThreeLayers("[1, 2"), 0);
        QCOMPARE(log.lines().filter("An error occurred while counting 1-2-3 layers: ").size(), 1);
    }

    void undoAndRedoInTheMainView() {
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        annotation::Layer line;
        line.paint.mode = annotation::PaintMode::Line;
        line.paint.points = {{0, 0}, {50, 50}};
        // The layer goes straight into the document, with no mouse involved, and the buttons in
        // the top bar must still follow at once.
        panel->editor()->document()->addLayer(line);
        auto* undo = button<QToolButton>(panel, "undo");
        auto* redo = button<QToolButton>(panel, "redo");
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        undo->click();
        QVERIFY(panel->editor()->document()->layers().isEmpty());
        QVERIFY(!undo->isEnabled());
        QVERIFY(redo->isEnabled());
        redo->click();
        QCOMPARE(panel->editor()->document()->layers().size(), 1);
        // The platform's key combinations do the same.
        panel->activateWindow();
        // Qt matches shortcuts against the active window and the focused widget, so both are set
        // before the keys are sent.
        panel->editor()->view()->setFocus();
        // Qt maps ControlModifier to the Command key on macOS, so the same line serves there too.
        QTest::keyClick(panel->editor()->view(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_VERIFY(panel->editor()->document()->layers().isEmpty());
        QTest::keyClick(panel->editor()->view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(panel->editor()->document()->layers().size(), 1);
    }

    void undoAndRedoInTheMarkerTool() {
        Controller::current().setMarkerNotes(MarkerNotes{{0, {{1, "old"}}}});
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        OneTwoThreeEditor* tool = openMarkerTool(panel);
        QVERIFY(tool);
        // The number is worked out from the stored notes here: the document has no layers, but
        // note 1 exists, so the next is 2.
        QCOMPARE(tool->storage().nextNumber(), 2);
        placeMarker(tool, {100, 100}, "two");
        placeMarker(tool, {200, 100}, "three");
        auto* undo = button<QToolButton>(tool, "markerUndo");
        auto* redo = button<QToolButton>(tool, "markerRedo");
        undo->click();
        // Counts the markers placed since the tool opened and not undone. Note 1 is not among
        // them, so two placed and one undone leave 1.
        QCOMPARE(tool->shownCount(), 1);
        QCOMPARE(tool->storage().tempDescription, (QMap<int, QString>{{1, "old"}, {2, "two"}}));
        // The platform's key combinations do the same.
        QTest::keyClick(tool, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(tool->shownCount(), 0);
        // Undo ends at the markers of this opening; the older note 1 is out of its reach.
        QVERIFY(!undo->isEnabled());
        QTest::keyClick(tool, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tool->shownCount(), 1);
        redo->click();
        QCOMPARE(tool->shownCount(), 2);
        QCOMPARE(tool->storage().tempDescription, (QMap<int, QString>{{1, "old"}, {2, "two"}, {3, "three"}}));
        // A new marker after an undo drops the redo store; it gets the freed number.
        undo->click();
        placeMarker(tool, {300, 100}, "new three");
        QVERIFY(!redo->isEnabled());
        QCOMPARE(tool->storage().tempDescription,
                 (QMap<int, QString>{{1, "old"}, {2, "two"}, {3, "new three"}}));
        // The layers are those of "two" and "new three". The older note has no layer here, though
        // it still takes up number 1.
        QCOMPARE(tool->markerLayers().size(), 2);
        QCOMPARE(tool->markerLayers().last().paint.count, 3);
    }

    void doneTwiceFinishesOnce() {
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        QSignalSpy editingDone(&set, &Controller::editingDone);
        QSignalSpy rendered(panel->editor(), &annotation::AnnotationEditor::editingComplete);
        button<QToolButton>(panel, "done")->click();
        // The second click follows without a turn of the event loop in between, so it arrives
        // while the first finish is still under way.
        button<QToolButton>(panel, "done")->click();
        QTRY_COMPARE_WITH_TIMEOUT(editingDone.count(), 1, 15000);
        // A second finish would have begun with a second picture, rendered
        // on the thread pool: with the pool idle and its results delivered,
        // there is none.
        QThreadPool::globalInstance()->waitForDone();
        test::processQueuedEvents();
        QCOMPARE(rendered.count(), 1);
        QCOMPARE(editingDone.count(), 1);
        // Nothing drawn: the image is written as it is, with an empty state.
        QVERIFY(QFile::exists(workspace() + "/" + kName + "_edited.png"));
        QCOMPARE(panel->markerCount(), 0);
    }

    void backLeavesEverythingAsItWas() {
        Controller::current().setMarkerNotes(MarkerNotes{{0, {{1, "old"}}}});
        ScreenshotEditorPanel* panel = openPanel();
        QVERIFY(panel);
        OneTwoThreeEditor* tool = openMarkerTool(panel);
        QVERIFY(tool);
        placeMarker(tool, {100, 100}, "two");
        button<QToolButton>(tool, "markerBack")->click();
        QTRY_VERIFY(!panel->markerTool());
        // Leaving by Back discards the tool's storage: "two" reaches neither the document nor the
        // controller, and no state file is written.
        QVERIFY(panel->editor()->document()->layers().isEmpty());
        QCOMPARE(Controller::current().markerNotes(), (MarkerNotes{{0, {{1, "old"}}}}));
        QVERIFY(!QFile::exists(workspace() + "/" + kName + ".json"));
    }
};

QUIBBET_TEST_MAIN(TestScreenshotEditor)
#include "tst_screenshot_editor.moc"
