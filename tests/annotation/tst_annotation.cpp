/*
 * Checks the annotation code at three levels: the document with its undo history and saved state,
 * the scene and image rendering, and the editor window driven through its tools. The helpers build
 * layers without an id, and the document names them A, B, C in the order they are added, so the
 * expected keys below depend on that order. Saved states travel through exportState, JSON and
 * importState, and the layers are then compared with those of the source document. The window
 * tests show an editor first, draw or type through the tool, and look at the document after the
 * tool has finished. No document or editor is shared between tests.
 */
#include <QGraphicsView>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>

#include "annotation/annotation_document.h"
#include "annotation/annotation_editor.h"
#include "annotation/annotation_scene.h"
#include "annotation/annotation_view.h"
#include "annotation/image_renderer.h"
#include "annotation/paint_tool.h"
#include "annotation/text_tool.h"
#include "annotation/tool_bar.h"
#include "test_main.h"

using namespace quibbet::annotation;

namespace {

// The id stays unset because addLayer gives the layer its key. The stroke width is fixed at 5, and
// points are in image coordinates. The two-point shapes take their start and end, or opposite
// corners, from the first and last point.
Layer paintLayer(PaintMode mode, QList<QPointF> points, QColor color = Qt::red, bool fill = false) {
    Layer layer;
    layer.type = Layer::Type::Paint;
    layer.paint.mode = mode;
    layer.paint.points = std::move(points);
    layer.paint.color = color;
    layer.paint.strokeWidth = 5;
    layer.paint.fill = fill;
    return layer;
}

// A marker is a paint layer with a single point, told apart by its mode. The number it shows is
// stored in count, so it survives when other markers are removed or undone.
Layer marker(int number, QPointF at, QColor color) {
    Layer layer = paintLayer(PaintMode::OneTwoThree, {at}, color);
    layer.paint.strokeWidth = 2;
    layer.paint.count = number;
    return layer;
}

// Alignment, background and scale differ from what the text tool starts a draft with (centred,
// with background, scale 1). A round trip that dropped one of these and fell back to such values
// would then show up in the comparison.
Layer textLayer(const QString& text, const QString& family) {
    Layer layer;
    layer.type = Layer::Type::Text;
    layer.text.text = text;
    layer.text.family = family;
    layer.text.align = TextAlign::Right;
    layer.text.background = false;
    layer.text.color = Qt::blue;
    layer.offset = QPointF(200, 150);
    layer.scale = 1.5;
    return layer;
}

// One layer of every kind, a move, a removal and one undo: the history the
// round trip has to carry.
void buildHistory(AnnotationDocument& document) {
    document.addLayer(paintLayer(PaintMode::Freestyle, {{1, 1}, {5, 9}, {12.5, 3.25}}));
    document.addLayer(paintLayer(PaintMode::Arrow, {{10, 10}, {90, 40}}));
    document.addLayer(paintLayer(PaintMode::Line, {{10, 60}, {90, 60}}));
    document.addLayer(paintLayer(PaintMode::Rectangle, {{20, 20}, {60, 80}}, Qt::green, true));
    document.addLayer(paintLayer(PaintMode::Circle, {{30, 30}, {70, 70}}, Qt::yellow));
    document.addLayer(paintLayer(PaintMode::DashLine, {{0, 100}, {100, 0}}));
    document.addLayer(marker(1, {100, 100}, QColor::fromRgba(0xFFFF0000)));
    document.addLayer(marker(2, {200, 120}, QColor::fromRgba(0xFF0000FF)));
    document.addLayer(textLayer("Two\nlines", "Lato"));
    document.moveLayer("B", {7, -3});
    document.removeLayer("C");
    // This layer gets J, as C is not handed out again after its removal. The undo then leaves J on
    // the redo side only: twelve steps, position 11, and eight layers in view (nine added, one
    // removed).
    document.addLayer(paintLayer(PaintMode::Line, {{0, 0}, {1, 1}}));
    document.undoStack()->undo();
}

// The image is one flat light grey, 240 in each channel. The rendering test counts on that to tell
// untouched background from a red fill.
QImage checkerImage(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    return image;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Every test makes its own objects, so they can run alone or in another
// order.
class TestAnnotation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Keys count like spreadsheet columns, with no zero digit. There are 26 single letters (0 to
    // 25) and 26 * 26 = 676 pairs (26 to 701), so 702 is the first triple. The rows sit on the
    // borders, where an off-by-one would show; AZ is 26 + 25 = 51.
    void layerKeys_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::newRow("first") << 0 << "A";
        QTest::newRow("last single") << 25 << "Z";
        QTest::newRow("first double") << 26 << "AA";
        QTest::newRow("AZ") << 51 << "AZ";
        QTest::newRow("last double") << 701 << "ZZ";
        QTest::newRow("first triple") << 702 << "AAA";
    }
    void layerKeys() {
        QFETCH(int, index);
        QFETCH(QString, key);
        // Both directions are checked, since the number has to be recoverable from a key found in
        // a saved state.
        QCOMPARE(layerKey(index), key);
        QCOMPARE(layerKeyIndex(key), index);
    }

    // The key names and value types are a file format, so changing them in the writer alone breaks
    // states that are already saved. The literals here are spelled out rather than taken from the
    // code under test.
    void exportedStateHasTheSharedShape() {
        AnnotationDocument document;
        buildHistory(document);
        const QJsonObject state = document.exportState({640, 480}, {640, 480});
        QCOMPARE(state.value("v").toString(), "6.0.0");
        QCOMPARE(state.value("m").toBool(), true);
        // 12 steps, one undone: 13 states, the current one is 11.
        QCOMPARE(state.value("h").toArray().size(), 13);
        QCOMPARE(state.value("p").toInt(), 11);
        QCOMPARE(state.value("i").toObject(), QJsonObject({{"w", 640}, {"h", 480}}));
        const QJsonObject references = state.value("r").toObject();
        // The references hold a layer for as long as some state of the history names it. C was
        // removed and J undone, yet both are listed: earlier states still show C, and a redo needs
        // J.
        QCOMPARE(references.keys(), QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));
        const QJsonObject arrow = references.value("B").toObject();
        QCOMPARE(arrow.value("t").toString(), "paint");
        const QJsonObject item = arrow.value("i").toObject();
        for (const char* key : {"m", "o", "c", "s", "t", "f"}) {
            QVERIFY2(item.contains(key), key);
        }
        QCOMPARE(item.value("m").toString(), "arrow");
        const QJsonObject second = references.value("H").toObject().value("i").toObject();
        QCOMPARE(second.value("m").toString(), "oneTwoThree");
        QCOMPARE(second.value("count").toInt(), 2);
        // Colours are written as an unsigned ARGB number. Opaque blue is 4278190335, above the
        // largest int, so it has to be read as a double; toInt would give its default of 0.
        QCOMPARE(second.value("c").toDouble(), double(0xFF0000FFu));
        // The current state lists layers by key; the moved arrow carries its new place.
        const QJsonArray current = state.value("h").toArray().at(11).toObject().value("l").toArray();
        // Nine layers were added before the removal of C, which leaves eight. A and B come first,
        // so the arrow is at position 1.
        QCOMPARE(current.size(), 8);
        const QJsonObject movedArrow = current.at(1).toObject();
        QCOMPARE(movedArrow.value("id").toString(), "B");
        QCOMPARE(movedArrow.value("x").toDouble(), 7.0);
        // A history entry holds the key and what differs from the reference, here the new place.
        // The stroke itself stays in the references and is not repeated for each state.
        QVERIFY(!movedArrow.contains("i"));
    }

    // The state goes through JSON text and back, as it would in a file, so number and string
    // conversions are part of the test.
    void importRestoresEveryLayerAndTheHistory() {
        AnnotationDocument original;
        buildHistory(original);
        const QByteArray json = QJsonDocument(original.exportState({640, 480}, {640, 480})).toJson();

        AnnotationDocument restored;
        QSignalSpy changed(&restored, &AnnotationDocument::layersChanged);
        QVERIFY(restored.importState(QJsonDocument::fromJson(json).object()));
        // Listeners hear of the whole import once, not once per layer or per history step.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(restored.layers(), original.layers());
        QCOMPARE(restored.undoStack()->index(), original.undoStack()->index());
        QCOMPARE(restored.undoStack()->count(), original.undoStack()->count());
        // Every state of the history comes back, in both directions.
        restored.undoStack()->redo();
        original.undoStack()->redo();
        QCOMPARE(restored.layers(), original.layers());
        // After the redo both documents stand at step 12, so twelve undos walk back through every
        // state to the empty one at the start.
        for (int i = 0; i < 12; ++i) {
            restored.undoStack()->undo();
            original.undoStack()->undo();
            QCOMPARE(restored.layers(), original.layers());
        }
        QVERIFY(restored.layers().isEmpty());
        // New layers never reuse a key of the imported history.
        QCOMPARE(restored.nextLayerId(), "K");
    }

    // The state is written by hand because the exporter's markers carry a count. It holds two
    // states, an empty one and one with layer A, and "p" picks the second.
    void markerWithoutCountIsNumberOne() {
        const QJsonObject state{
            {"v", "6.0.0"},
            {"m", true},
            {"p", 1},
            {"h", QJsonArray{QJsonObject{{"l", QJsonArray()}},
                             QJsonObject{{"l", QJsonArray{QJsonObject{{"id", "A"}}}}}}},
            {"r", QJsonObject{{"A", QJsonObject{{"t", "paint"},
                                                {"i", QJsonObject{{"m", "oneTwoThree"},
                                                                  // One point; a QJsonValue, as clang reads a one-element
                                                                  // list of the same type as a copy.
                                                                  {"o", QJsonArray{QJsonValue(QJsonArray{10, 20})}},
                                                                  {"c", double(0xFF00FF00u)},
                                                                  {"s", 2},
                                                                  {"t", 1},
                                                                  {"f", false}}}}}}},
        };
        AnnotationDocument document;
        QVERIFY(document.importState(state));
        QCOMPARE(document.layers().size(), 1);
        QVERIFY(document.layers().first().isMarker());
        QCOMPARE(document.layers().first().paint.count, 1);
        // The number 0xFF00FF00 has full alpha and full green, so a reader that mixed up the
        // channel order would fail here.
        QCOMPARE(document.layers().first().paint.color, QColor(0, 255, 0));
        QCOMPARE(document.layers().first().paint.points, QList<QPointF>({{10, 20}}));
    }

    // Each row lacks something the reader cannot do without: everything, the references, or a
    // history that is a list.
    void importRefusesWhatIsNotAState_data() {
        QTest::addColumn<QJsonObject>("state");
        QTest::newRow("empty") << QJsonObject();
        QTest::newRow("no references") << QJsonObject{{"h", QJsonArray()}, {"p", 0}};
        QTest::newRow("history not a list") << QJsonObject{{"h", "x"}, {"r", QJsonObject()}};
    }
    void importRefusesWhatIsNotAState() {
        QFETCH(QJsonObject, state);
        AnnotationDocument document;
        // The document starts with one layer so that a refusal can be seen to leave both the
        // layers and the undo history as they were. An import that cleared first and checked later
        // would fail.
        document.addLayer(paintLayer(PaintMode::Line, {{0, 0}, {5, 5}}));
        QVERIFY(!document.importState(state));
        QCOMPARE(document.layers().size(), 1);
        QCOMPARE(document.undoStack()->count(), 1);
    }

    // A state file is outside input: one long stroke named by every history
    // entry is read once and shared, not copied per entry.
    void importSharesLayersBetweenHistoryEntries() {
        QJsonArray points;
        // The points fill a grid 1000 wide and 100 high: i = 2500 gives x 500, y 2.
        for (int i = 0; i < 100000; ++i) {
            points.append(QJsonArray{i % 1000, i / 1000});
        }
        const QJsonObject stroke{{"t", "paint"}, {"i", QJsonObject{{"m", "freeStyle"}, {"o", points}}}};
        const QJsonArray named{QJsonObject{{"id", "A"}}};
        const QJsonArray moved{QJsonObject{{"id", "A"}, {"x", 7}}};
        QJsonArray history;
        // Even entries name the stroke as it is, odd ones move it by 7. The layers therefore
        // differ between entries while the points can still be one buffer.
        for (int i = 0; i < 100; ++i) {
            history.append(QJsonObject{{"l", i % 2 ? moved : named}});
        }
        AnnotationDocument document;
        QVERIFY(document.importState({{"h", history}, {"r", QJsonObject{{"A", stroke}}}, {"p", 99}}));
        // A hundred states are joined by 99 steps, and "p" = 99 selects the last state. That one
        // is odd, so its offset is 7.
        QCOMPARE(document.undoStack()->count(), 99);
        // QList shares its data until someone writes to it, and constData does not detach. Equal
        // addresses thus prove that the states use the same buffer, which comparing the values
        // could not.
        const QPointF* shared = document.layers().first().paint.points.constData();
        QCOMPARE(document.layers().first().paint.points.size(), 100000);
        QCOMPARE(document.layers().first().offset, QPointF(7, 0));
        // Steps of 7 alternate between even and odd entries, so moved and unmoved states are both
        // looked at. The last index is 98, an even one, hence the offset of 0 after the loop.
        for (int i = 0; i < 99; i += 7) {
            document.undoStack()->setIndex(i);
            QCOMPARE(document.layers().first().paint.points.constData(), shared);
        }
        QCOMPARE(document.layers().first().offset, QPointF(0, 0));
    }

    // One row for each bound: points in one layer, points read in all, and layers over the whole
    // history. Each input is built to pass the other bounds, so the message shows which check
    // refused it.
    void importRefusesAStateBeyondItsBounds_data() {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<QString>("why");
        // All points are the same, as only their number matters to the bounds.
        const auto strokeOf = [](qsizetype count) {
            QJsonArray points;
            for (qsizetype i = 0; i < count; ++i) {
                points.append(QJsonArray{1, 2});
            }
            return QJsonObject{{"t", "paint"}, {"i", QJsonObject{{"m", "freeStyle"}, {"o", points}}}};
        };
        QTest::newRow("one stroke too long")
            << QJsonObject{{"h", QJsonArray{QJsonObject{{"l", QJsonArray{QJsonObject{{"id", "A"}}}}}}},
                           {"r", QJsonObject{{"A", strokeOf(AnnotationDocument::kMaxPointsPerLayer + 1)}}}}
            << "layer A has 200001 points";
        // Entries that change the stroke's type make it be read again each time.
        QJsonArray rereads;
        // Each reading counts towards the total: 11 * 200000 = 2200000 points, over the bound of
        // 2000000. Ten entries would come to exactly 2000000, which is not more than the bound.
        // The stroke itself is just within the limit for one layer.
        for (int i = 0; i < 11; ++i) {
            rereads.append(QJsonObject{{"l", QJsonArray{QJsonObject{{"id", "A"}, {"t", "paint"}}}}});
        }
        QTest::newRow("too many points in all")
            << QJsonObject{{"h", rereads},
                           {"r", QJsonObject{{"A", strokeOf(AnnotationDocument::kMaxPointsPerLayer)}}}}
            << "more than 2000000 points";
        QJsonArray wide;
        for (int i = 0; i < 1000; ++i) {
            wide.append(QJsonObject{{"id", "A"}});
        }
        QJsonArray crowded;
        // The loop runs one past the step limit because a history of n steps has n + 1 states.
        // With the thousand steps the history test below expects, that is 1001 states of 1000
        // layers, or 1001000 in all. The two-point stroke keeps the point bounds out of play.
        for (int i = 0; i <= AnnotationDocument::kHistoryLimit; ++i) {
            crowded.append(QJsonObject{{"l", wide}});
        }
        QTest::newRow("too many layers in the history")
            << QJsonObject{{"h", crowded}, {"r", QJsonObject{{"A", strokeOf(2)}}}}
            << "more than 1000000 layers in the history";
    }
    void importRefusesAStateBeyondItsBounds() {
        QFETCH(QJsonObject, state);
        QFETCH(QString, why);
        QString failure;
        // readState works without a document and gives the reason for a refusal. importState has
        // to refuse the same input and leave the document without a step.
        QVERIFY(!AnnotationDocument::readState(state, &failure));
        QCOMPARE(failure, why);
        AnnotationDocument document;
        QVERIFY(!document.importState(state));
        QCOMPARE(document.undoStack()->count(), 0);
    }

    // The editor reads a saved state on a worker thread, then puts it in place.
    // A state file's font size may be any number; drawn at the largest size,
    // not overflowed into a 1-pixel font.
    void hugeFontSizeIsDrawnAtTheLargestSize_data() {
        // Both values are finite doubles far beyond the largest int, 2147483647, so the size has
        // to be limited before it is converted to whole pixels.
        QTest::addColumn<double>("fontSize");
        QTest::newRow("beyond int pixels") << 244294967295.0;
        QTest::newRow("largest double") << 1.7e308;
    }
    void hugeFontSizeIsDrawnAtTheLargestSize() {
        QFETCH(double, fontSize);
        Layer layer = textLayer("Big", "Lato");
        layer.text.fontSize = fontSize;
        QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        // Painting only has to get through; the small image shows just a corner of the text. The
        // size is judged by the layer's bounds below.
        paintSnapshot(painter, {layer});
        const QRectF bounds = layerContentBounds(layer);
        // The lower bound catches a font that collapsed to almost nothing, the upper one a size
        // that was not limited. The factor 3 leaves room for line height and padding around the
        // glyphs.
        QVERIFY2(bounds.height() >= kMaxTextPixels, qPrintable(QString::number(bounds.height())));
        QVERIFY(bounds.height() < 3 * kMaxTextPixels * kMaxTextScale);
    }

    void stateIsReadInTheBackground() {
        AnnotationDocument source;
        source.addLayer(paintLayer(PaintMode::Line, {{0, 0}, {5, 5}}));
        source.addLayer(marker(1, {3, 3}, Qt::blue));
        const QByteArray json = QJsonDocument(source.exportState({10, 10}, {10, 10})).toJson();
        // The reading returns a future, and the QTRY macro keeps the event loop running while it
        // waits, for ten seconds at most. result() is asked for only after that, so a stuck worker
        // fails the test instead of hanging it.
        QFuture<AnnotationEditor::ReadState> reading = AnnotationEditor::readStateInBackground(json);
        QTRY_VERIFY_WITH_TIMEOUT(reading.isFinished(), 10000);
        AnnotationEditor::ReadState read = reading.result();
        // The state is absent when reading failed, so it is checked before it is taken out. It is
        // then moved into the editor, and read.state must not be used afterwards.
        QVERIFY(read.state);
        AnnotationEditor editor(EditorConfig{});
        editor.applyState(std::move(*read.state));
        QCOMPARE(editor.document()->layers(), source.layers());
        QCOMPARE(editor.document()->undoStack()->count(), 2);

        // The text breaks off after a key, so it is not valid JSON. The failure has to arrive as a
        // message in the result, with no state beside it.
        QFuture<AnnotationEditor::ReadState> broken = AnnotationEditor::readStateInBackground("{\"h\":");
        QTRY_VERIFY_WITH_TIMEOUT(broken.isFinished(), 10000);
        QVERIFY(!broken.result().state);
        QVERIFY(!broken.result().failure.isEmpty());

        // An empty file (a fuzzing finding): refused with a reason, nothing imported.
        QFuture<AnnotationEditor::ReadState> empty = AnnotationEditor::readStateInBackground(QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(empty.isFinished(), 10000);
        QVERIFY(!empty.result().state);
        QVERIFY(!empty.result().failure.isEmpty());
    }

    void historyKeepsAtMostAThousandSteps() {
        AnnotationDocument document;
        // Each line ends at a different x, so no two layers are equal. The count goes five past
        // the limit, which pushes the five oldest steps out.
        for (int i = 0; i < 1005; ++i) {
            document.addLayer(paintLayer(PaintMode::Line, {{0, 0}, {qreal(i), 1}}));
        }
        QCOMPARE(document.undoStack()->count(), 1000);
        const QJsonObject state = document.exportState({10, 10}, {10, 10});
        // A thousand steps join 1001 states. Dropping a step must not drop what it did: its layer
        // becomes part of the oldest state that is kept.
        QCOMPARE(state.value("h").toArray().size(), 1001);
        // The oldest kept state still holds the five layers before the kept steps.
        QCOMPARE(state.value("h").toArray().first().toObject().value("l").toArray().size(), 5);
        AnnotationDocument restored;
        QVERIFY(restored.importState(state));
        // The five layers of the oldest state and the thousand added since are all there, although
        // those five can no longer be undone.
        QCOMPARE(restored.layers().size(), 1005);
        QCOMPARE(restored.undoStack()->count(), 1000);
    }

    // The scene follows the document: it makes, hides and shows items as layers come and go, and
    // the handles sit at the corners of the selected item.
    void removingHidesAndUndoBringsTheLayerBack() {
        AnnotationDocument document;
        AnnotationScene scene(&document);
        scene.setImage(checkerImage({200, 200}));
        document.addLayer(paintLayer(PaintMode::Rectangle, {{10, 10}, {50, 50}}));
        LayerItem* item = scene.itemFor("A");
        QVERIFY(item && item->isVisible());
        scene.selectLayer("A");
        QVERIFY(scene.removeHandle()->isVisible());
        QCOMPARE(scene.removeHandle()->toolTip(), "Remove");
        QCOMPARE(scene.editHandle()->toolTip(), "Edit");
        QCOMPARE(scene.removeHandle()->pos(), item->sceneBoundingRect().topLeft());
        QCOMPARE(scene.editHandle()->pos(), item->sceneBoundingRect().topRight());
        // Emitting the signal stands in for a click on the handle, so the test needs no view. The
        // scene has to turn it into a removal in the document.
        Q_EMIT scene.removeHandle()->clicked();
        QVERIFY(document.layers().isEmpty());
        // The item is hidden, not deleted, and the same pointer comes back after the undo. Code
        // that holds an item therefore keeps a valid one across removal and undo.
        QCOMPARE(scene.itemFor("A"), item);
        QVERIFY(!item->isVisible());
        QVERIFY(!scene.removeHandle()->isVisible());
        document.undoStack()->undo();
        QCOMPARE(scene.itemFor("A"), item);
        QVERIFY(item->isVisible());
    }

    // The first column is the button's object name, the second the name written to saved states.
    // They are separate spellings, as in dash-line and dashLine, so one must not be derived from
    // the other.
    void paintToolDrawsEachShapeAsOneStep_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("mode");
        QTest::newRow("Freestyle") << "freestyle"
                                   << "freeStyle";
        QTest::newRow("Arrow") << "arrow"
                               << "arrow";
        QTest::newRow("Line") << "line"
                              << "line";
        QTest::newRow("Rectangle") << "rectangle"
                                   << "rect";
        QTest::newRow("Circle") << "circle"
                                << "circle";
        QTest::newRow("Dash line") << "dash-line"
                                   << "dashLine";
    }
    void paintToolDrawsEachShapeAsOneStep() {
        QFETCH(QString, button);
        QFETCH(QString, mode);
        AnnotationEditor editor({{"Roboto"}});
        editor.resize(800, 600);
        editor.setImage(checkerImage({400, 300}));
        editor.show();
        // The view gets its final size when the window is shown. Mapping scene points before that
        // could give positions that no longer fit.
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.openPaintTool();
        QCOMPARE(editor.mode(), AnnotationEditor::Mode::Paint);
        QCOMPARE(editor.paintTool()->mode(), PaintMode::Freestyle);  // the tool starts free-hand
        editor.paintTool()->bottomBar()->findChild<QToolButton*>(button)->click();

        QWidget* viewport = editor.view()->viewport();
        // Positions are given in image coordinates and mapped to the viewport, so the test holds
        // at whatever zoom the editor picks for the image.
        const QPoint from = editor.view()->mapFromScene(QPointF(100, 100));
        const QPoint to = editor.view()->mapFromScene(QPointF(200, 160));
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        // Until Done the stroke belongs to the tool's own session. Only finishing turns it into a
        // layer and an undo step of the document.
        QCOMPARE(editor.paintTool()->strokeCount(), 1);
        QVERIFY(editor.document()->layers().isEmpty());  // not before Done

        editor.paintTool()->topBar()->findChild<QToolButton*>("paintDone")->click();
        QCOMPARE(editor.mode(), AnnotationEditor::Mode::Main);
        QCOMPARE(editor.document()->layers().size(), 1);
        QCOMPARE(editor.document()->undoStack()->count(), 1);
        const Layer layer = editor.document()->layers().first();
        QCOMPARE(paintModeName(layer.paint.mode), mode);
        // Mapping to the viewport rounds to whole pixels, so the way there and back can miss by a
        // fraction; hence a distance under 2 instead of equality.
        QVERIFY(QLineF(layer.paint.points.first(), QPointF(100, 100)).length() < 2);
        QVERIFY(QLineF(layer.paint.points.last(), QPointF(200, 160)).length() < 2);
    }

    void paintToolUndoesInsideAndBackDropsTheSession() {
        AnnotationEditor editor({{"Roboto"}});
        editor.resize(800, 600);
        editor.setImage(checkerImage({400, 300}));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.openPaintTool();
        PaintTool* tool = editor.paintTool();
        // The tool is called directly here, in image coordinates, as the mouse path is covered by
        // the test above. This leaves two strokes to undo.
        for (int i = 0; i < 2; ++i) {
            tool->pressAt({10.0 + i * 20, 10});
            tool->moveTo({50.0 + i * 20, 50});
            tool->releaseAt({50.0 + i * 20, 50});
        }
        auto* undo = tool->topBar()->findChild<QToolButton*>("paintUndo");
        auto* redo = tool->topBar()->findChild<QToolButton*>("paintRedo");
        QVERIFY(undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        // The bars' icons are white: the one of a button that cannot be used is drawn faint.
        const auto strongestAlpha = [](const QIcon& icon, QIcon::Mode mode) {
            // Finds the most opaque pixel of the drawn icon. Edges are smoothed and the rest is
            // transparent, so the maximum tells how strongly the glyph itself is drawn.
            const QImage image = icon.pixmap(QSize(24, 24), mode).toImage();
            int strongest = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
                }
            }
            return strongest;
        };
        // The mode is asked for explicitly, so both looks can be compared while the button is
        // disabled.
        QCOMPARE(strongestAlpha(redo->icon(), QIcon::Normal), 255);
        QVERIFY(strongestAlpha(redo->icon(), QIcon::Disabled) < 128);
        undo->click();
        QCOMPARE(tool->strokeCount(), 1);
        QVERIFY(redo->isEnabled());
        redo->click();
        QCOMPARE(tool->strokeCount(), 2);
        // Back leaves the tool without handing its strokes over, so the document stays empty even
        // though two were drawn.
        tool->topBar()->findChild<QToolButton*>("paintBack")->click();
        QVERIFY(editor.document()->layers().isEmpty());

        // Width and fill reach the next stroke; each stroke is its own step.
        editor.openPaintTool();
        tool->setMode(PaintMode::Rectangle);
        tool->setLineWidth(12);
        tool->topBar()->findChild<QToolButton*>("paintFill")->click();
        QVERIFY(tool->fill());
        // Press and release without a move in between must still give a whole rectangle, with the
        // release point as its second corner.
        tool->pressAt({10, 10});
        tool->releaseAt({60, 60});
        tool->pressAt({70, 10});
        tool->releaseAt({90, 60});
        tool->finish();
        // One finish hands over two strokes as two steps, so the editor's undo can take back the
        // last one alone.
        QCOMPARE(editor.document()->undoStack()->count(), 2);
        const Layer first = editor.document()->layers().first();
        QVERIFY(first.paint.fill);
        // The chosen width is meant for the screen and is stored in image units: at a zoom of 0.5,
        // 12 becomes 24. The stroke then looks as wide on the view as the tool showed it.
        QCOMPARE(first.paint.strokeWidth, 12 / editor.view()->zoom());
        editor.undo();
        QCOMPARE(editor.document()->layers().size(), 1);
        editor.redo();
        QCOMPARE(editor.document()->layers().size(), 2);
    }

    void textToolWritesStyledText() {
        const QStringList fonts{"Roboto", "Averia Libre",   "Lato", "Comic Neue",
                                "Actor",  "Odor Mean Chey", "Nabla"};
        AnnotationEditor editor({fonts});
        editor.resize(800, 600);
        editor.setImage(checkerImage({400, 300}));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.openTextTool();
        TextTool* tool = editor.textTool();
        QCOMPARE(tool->draft().text.align, TextAlign::Center);
        QCOMPARE(tool->draft().scale, 1.0);
        QVERIFY(tool->draft().text.background);
        // The font size follows the same rule as the stroke width: stored in image units, it comes
        // to about 24 on the screen at the current zoom. At a zoom of 2 it would be 12.
        QVERIFY(std::abs(tool->draft().text.fontSize * editor.view()->zoom() - 24.0) < 0.05);
        // One "Aa" button per font, in order; the current one is marked.
        QList<QToolButton*> buttons;
        // The buttons are found by object name, "font:" followed by the family, so each configured
        // font must have its own button.
        for (const QString& family : fonts) {
            auto* button = tool->bottomBar()->findChild<QToolButton*>("font:" + family);
            QVERIFY2(button, qPrintable(family));
            QCOMPARE(button->text(), "Aa");
            buttons.append(button);
        }
        QVERIFY(buttons.first()->property("current").toBool());
        buttons.at(3)->click();
        QCOMPARE(tool->draft().text.family, "Comic Neue");
        QVERIFY(buttons.at(3)->property("current").toBool());
        QVERIFY(!buttons.first()->property("current").toBool());

        // One button steps through the three alignments, from centre to right to left and back to
        // centre, so three clicks end where they began.
        auto* align = tool->topBar()->findChild<QToolButton*>("textAlign");
        align->click();
        QCOMPARE(tool->draft().text.align, TextAlign::Right);
        align->click();
        QCOMPARE(tool->draft().text.align, TextAlign::Left);
        align->click();
        QCOMPARE(tool->draft().text.align, TextAlign::Center);
        tool->topBar()->findChild<QToolButton*>("textBackground")->click();
        QVERIFY(!tool->draft().text.background);
        // The scale is held between 0.3 and 3: a request for 9 gives 3, and 0.1 gives 0.3.
        tool->setScale(9);
        QCOMPARE(tool->draft().scale, 3.0);
        tool->setScale(0.1);
        QCOMPARE(tool->draft().scale, 0.3);

        QTest::keyClicks(tool->input(), "Hello");
        tool->topBar()->findChild<QToolButton*>("textDone")->click();
        QCOMPARE(editor.document()->layers().size(), 1);
        const Layer text = editor.document()->layers().first();
        QCOMPARE(text.text.text, "Hello");
        QCOMPARE(text.text.family, "Comic Neue");
        // New text is placed in the middle of the image, which for 400 by 300 is (200, 150).
        QCOMPARE(text.offset, QPointF(200, 150));

        // Editing it is one more step; blank text writes nothing new.
        editor.editLayer(text.id);
        // Editing opens the same tool again, filled from the layer. Finishing then changes that
        // layer instead of adding a second one, which makes two steps in all.
        QCOMPARE(editor.mode(), AnnotationEditor::Mode::Text);
        QCOMPARE(tool->input()->toPlainText(), "Hello");
        tool->input()->setPlainText("Hello again");
        tool->finish();
        QCOMPARE(editor.document()->layers().first().text.text, "Hello again");
        QCOMPARE(editor.document()->undoStack()->count(), 2);
        editor.openTextTool();
        // Text of spaces alone counts as blank. The tool closes without adding a layer that nobody
        // could see or select.
        tool->input()->setPlainText("   ");
        tool->finish();
        QCOMPARE(editor.document()->layers().size(), 1);
    }

    // Adding the layer is the first step and the whole drag the second, however many moves the
    // mouse makes.
    void draggingASelectedLayerIsOneMoveStep() {
        AnnotationEditor editor({{"Roboto"}});
        editor.resize(800, 600);
        editor.setImage(checkerImage({400, 300}));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.document()->addLayer(
            paintLayer(PaintMode::Rectangle, {{100, 100}, {200, 200}}, Qt::red, true));
        QWidget* viewport = editor.view()->viewport();
        const QPoint from = editor.view()->mapFromScene(QPointF(150, 150));
        const QPoint to = editor.view()->mapFromScene(QPointF(180, 170));
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QCOMPARE(editor.scene()->selectedLayerId(), "A");
        // The event is built by hand so that it says the left button is held down. The button that
        // caused it is none, as a move is not a press.
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
        QCOMPARE(editor.document()->undoStack()->count(), 2);
        const QPointF offset = editor.document()->layers().first().offset;
        // The drag runs from (150, 150) to (180, 170), an offset of (30, 20). The tolerance covers
        // the rounding of both ends to viewport pixels.
        QVERIFY2(QLineF(offset, QPointF(30, 20)).length() < 3,
                 qPrintable(QString("%1,%2").arg(offset.x()).arg(offset.y())));
        editor.undo();
        QCOMPARE(editor.document()->layers().first().offset, QPointF(0, 0));
        // The undo has to reach the item in the scene as well as the layer, or the picture and the
        // document would disagree.
        QCOMPARE(editor.scene()->itemFor("A")->pos(), QPointF(0, 0));
    }

    // The longer side is brought down to 2000 and the other follows in proportion: 3000 by 1500 is
    // scaled by 2/3, 1000 by 4000 by 1/2. Smaller images are not enlarged.
    void renderingGivesAJpegOfAtMost2000Pixels_data() {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("rendered");
        QTest::newRow("wide") << QSize(3000, 1500) << QSize(2000, 1000);
        QTest::newRow("tall") << QSize(1000, 4000) << QSize(500, 2000);
        QTest::newRow("small stays") << QSize(640, 480) << QSize(640, 480);
    }
    void renderingGivesAJpegOfAtMost2000Pixels() {
        QFETCH(QSize, image);
        QFETCH(QSize, rendered);
        // The red rectangle covers the top left quarter in coordinates of the full-size image. It
        // stays a quarter of the result only if the layers are scaled down together with the
        // image.
        Snapshot layers{paintLayer(PaintMode::Rectangle,
                                   {{0, 0}, {image.width() / 2.0, image.height() / 2.0}}, QColor(255, 0, 0),
                                   true)};
        // Calling result() straight away blocks until the rendering is done, so no event loop is
        // needed here.
        const RenderedImage result = renderJpegAsync(checkerImage(image), layers).result();
        QCOMPARE(result.size, rendered);
        // These two bytes open every JPEG stream.
        QVERIFY(result.jpeg.startsWith("\xFF\xD8"));
        QImage decoded = QImage::fromData(result.jpeg, "JPEG");
        QCOMPARE(decoded.size(), rendered);
        // One sample lies in the middle of the red quarter, the other in the middle of the
        // opposite one. For the wide row these are (500, 250) and (1500, 750), with the red ending
        // at (1000, 500). Both are far from the edge, where JPEG blurs the colours.
        const QColor inside = decoded.pixelColor(rendered.width() / 4, rendered.height() / 4);
        const QColor outside = decoded.pixelColor(rendered.width() * 3 / 4, rendered.height() * 3 / 4);
        // JPEG is lossy, so the colours are checked against limits and not for equality.
        QVERIFY2(inside.red() > 230 && inside.green() < 30, qPrintable(inside.name()));
        QVERIFY2(outside.red() > 220 && outside.green() > 220, qPrintable(outside.name()));
    }
};

// The include that follows is needed because the class with Q_OBJECT is declared in a source file:
// its moc output has to be compiled where the class is known.
QUIBBET_TEST_MAIN(TestAnnotation)
#include "tst_annotation.moc"
