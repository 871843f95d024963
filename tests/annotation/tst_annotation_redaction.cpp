/*
 * Checks how redaction layers are drawn, imported and recognised in saved annotation state. Small
 * helpers build layers in memory and states in their stored JSON form, where h lists the history
 * entries, r the layer descriptions by id and p the entry being shown. The tests take these
 * through the block tiling, the renderer, a document's export and import, and the functions that
 * tell from a state or a file on disk whether something is hidden.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QTemporaryDir>

#include "annotation/annotation_document.h"
#include "annotation/image_renderer.h"
#include "annotation/redaction.h"
#include "core/file_io.h"
#include "test_main.h"

using namespace quibbet::annotation;

namespace {

// The layer gets no id here: the document names the first one added A and the second B, which the
// import test relies on when it moves B.
Layer redaction(RedactionKind kind, QList<QPointF> corners, quint32 seed = 99) {
    Layer layer;
    layer.type = Layer::Type::Paint;
    layer.paint.mode = PaintMode::Redact;
    layer.paint.points = std::move(corners);
    layer.paint.color = QColor(0x10, 0x20, 0x30);
    layer.paint.redaction = kind;
    layer.paint.seed = seed;
    return layer;
}

// The x values wrap at 50, so even 200001 points stay within 0 to 49 and only their number is
// unusual. The rk value is present for every mode, so it must not be what marks an item as a
// redaction.
QJsonObject description(const QString& mode, qsizetype points = 2) {
    QJsonArray list;
    for (qsizetype i = 0; i < points; ++i) {
        list.append(QJsonArray{double(i % 50), 3});
    }
    return QJsonObject{{"t", "paint"}, {"i", QJsonObject{{"m", mode}, {"o", list}, {"rk", "pixelate"}}}};
}

QJsonObject stateOf(QJsonArray history, QJsonObject references, QJsonValue p) {
    return QJsonObject{{"h", history}, {"r", references}, {"p", p}};
}

// An entry names its layers by id only; what they look like comes from the references.
QJsonObject entryWith(QStringList ids) {
    QJsonArray layers;
    for (const QString& id : ids) {
        layers.append(QJsonObject{{"id", id}});
    }
    return QJsonObject{{"l", layers}};
}

}  // namespace

class TestAnnotationRedaction : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Boxes are widened to whole pixels; blocks are never under 12 px nor a
    // twelfth of the shorter side, and they tile the box without gaps.
    void blocksTileTheBox_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<int>("block");
        // 20 / 12 is under 2, so the minimum of 12 applies.
        QTest::newRow("text line") << QRect(0, 0, 300, 20) << 12;
        QTest::newRow("large box") << QRect(10, 10, 600, 300) << 25;
        QTest::newRow("narrower than a block") << QRect(5, 5, 7, 40) << 12;
        // 200 / 12 = 16.7 gives 17. The size comes from the whole box; the 150 x 50 part inside
        // the image would give 12.
        QTest::newRow("partly off the image") << QRect(-50, 350, 200, 200) << 17;
    }
    void blocksTileTheBox() {
        QFETCH(QRect, area);
        QFETCH(int, block);
        const QRect image(0, 0, 640, 400);
        QCOMPARE(pixelBlockSize(area.size()), block);
        const QList<QRect> blocks = pixelBlocks(area, image);
        int covered = 0;
        for (const QRect& b : blocks) {
            QVERIFY(image.contains(b) && area.contains(b));
            // A block may be smaller than the block size only where the visible box is. In the
            // last row 8 blocks of 17 px cover 136 of 150 px, and the 14 px left over may not form
            // a block of their own.
            QVERIFY(b.width() >= std::min(block, area.intersected(image).width()));
            QVERIFY(b.height() >= std::min(block, area.intersected(image).height()));
            covered += b.width() * b.height();
        }
        const QRect visible = area.intersected(image);
        QCOMPARE(covered, visible.width() * visible.height());

        Layer layer = redaction(RedactionKind::Solid, {QPointF(0.4, 0.6), QPointF(10.2, 5)});
        layer.offset = QPointF(2.5, 0);
        // With the offset the box spans x 2.9 to 12.7 and y 0.6 to 5, widened to 2 to 13 and 0 to
        // 5. QRect counts its bottom right pixel as inside, hence 12 and 4.
        QCOMPARE(redactionArea(layer), QRect(QPoint(2, 0), QPoint(12, 4)));
    }

    // Drawn without an image a pixelated box is flat grey, and a file's
    // opacity never makes a redaction see-through.
    void aRedactionNeverShowsThrough() {
        QImage image(QSize(100, 60), QImage::Format_RGB32);
        image.fill(Qt::white);
        Layer solid = redaction(RedactionKind::Solid, {QPointF(10, 10), QPointF(50, 40)});
        QJsonObject stored = solid.toJson();
        QJsonObject item = stored.value("i").toObject();
        item.insert("t", 0.1);
        stored.insert("i", item);
        const std::optional<Layer> read = Layer::fromJson("A", stored);
        QVERIFY(read && read->isRedaction());
        QCOMPARE(read->paint.opacity, 1.0);
        const QImage rendered = QImage::fromData(renderJpeg(image, {*read}).jpeg);
        // The fill colour has a grey value of 29, and the margin up to 50 leaves room for JPEG
        // loss. At an opacity of 0.1 over white it would be about 232.
        QVERIFY(qGray(rendered.pixel(30, 25)) < 50);

        QImage canvas = image;
        QPainter painter(&canvas);
        paintLayerContent(painter, redaction(RedactionKind::Pixelate, {QPointF(60, 10), QPointF(90, 40)}));
        painter.end();
        QCOMPARE(canvas.pixelColor(75, 25), QColor(0x80, 0x80, 0x80));
    }

    // Redactions go through the import as every layer does: a new mode, the
    // same bounds; an unknown mode is still left out.
    void importKeepsItsRulesForRedactions() {
        AnnotationDocument document;
        document.addLayer(redaction(RedactionKind::Solid, {QPointF(1, 2), QPointF(30, 40)}, 1));
        // This seed is above 2147483647, so it would not survive a round trip through a signed
        // 32-bit integer.
        document.addLayer(redaction(RedactionKind::Pixelate, {QPointF(5, 5), QPointF(80, 60)}, 4000000000u));
        document.moveLayer("B", QPointF(3, 4));
        const QJsonObject state = document.exportState({100, 100}, {100, 100});
        QCOMPARE(state["r"]["A"]["i"]["m"].toString(), QString("redact"));
        QCOMPARE(state["r"]["B"]["i"]["rk"].toString(), QString("pixelate"));
        AnnotationDocument restored;
        QVERIFY(restored.importState(QJsonDocument::fromJson(QJsonDocument(state).toJson()).object()));
        QCOMPARE(restored.layers(), document.layers());
        // Two added layers and one move: the undo history is restored along with the layers.
        QCOMPARE(restored.undoStack()->count(), 3);

        QString why;
        const QJsonObject crafted =
            stateOf(QJsonArray{entryWith({"A"})}, QJsonObject{{"A", description("redact", 200001)}}, 0);
        // The state is refused as a whole instead of having its point list cut, and the reason
        // names the layer and the count.
        QVERIFY(!AnnotationDocument::readState(crafted, &why));
        QCOMPARE(why, QString("layer A has 200001 points"));

        const QJsonObject unknown =
            stateOf(QJsonArray{entryWith({"A", "B"})},
                    QJsonObject{{"A", description("blur")}, {"B", description("redact")}}, 0);
        AnnotationDocument mixed;
        QVERIFY(mixed.importState(unknown));
        // An unknown mode costs only its own layer: A is dropped, while B keeps its id.
        QCOMPARE(mixed.layers().size(), 1);
        QCOMPARE(mixed.layers().first().id, QString("B"));
        QCOMPARE(mixed.layers().first().paint.redaction, RedactionKind::Pixelate);
    }

    void stateTellsWhetherItHidesSomething_data() {
        QTest::addColumn<QJsonObject>("state");
        QTest::addColumn<bool>("hides");
        const QJsonObject refs{{"A", description("rect")}, {"B", description("redact")}};
        const QJsonArray history{entryWith({"A"}), entryWith({"A", "B"}), entryWith({"A"})};
        QTest::newRow("shown") << stateOf(history, refs, 1) << true;
        QTest::newRow("undone") << stateOf(QJsonArray{entryWith({"A"}), entryWith({"A", "B"})}, refs, 0)
                                << false;
        QTest::newRow("removed") << stateOf(history, refs, 2) << false;
        // With no entry 7 among three, the redaction in the references decides, although the last
        // entry does not show it.
        QTest::newRow("position beyond the history") << stateOf(history, refs, 7) << true;
        QTest::newRow("no position") << QJsonObject{{"h", history}, {"r", refs}} << true;
        QTest::newRow("no redaction anywhere")
            << stateOf(QJsonArray{entryWith({"A"})}, QJsonObject{{"A", description("rect")}}, 5) << false;
        // The entry carries its own item for A, which takes precedence over the plain rect in the
        // references.
        QJsonObject changed = entryWith({"A"});
        changed.insert("l", QJsonArray{QJsonObject{{"id", "A"}, {"i", description("redact")["i"]}}});
        QTest::newRow("entry changes its item") << stateOf(QJsonArray{changed}, refs, 0) << true;
    }
    void stateTellsWhetherItHidesSomething() {
        QFETCH(QJsonObject, state);
        QFETCH(bool, hides);
        QCOMPARE(stateHasRedaction(state), hides);
    }

    void stateFileOnDisk() {
        QTemporaryDir folder;
        const QString path = folder.filePath("1.json");
        QVERIFY(!stateFileHasRedaction(path));  // never edited
        // The text breaks off inside the item and is not valid JSON, so the answer cannot depend
        // on a complete parse.
        quibbet::writeFileAtomically(path,
                                     R"({"h": [{"l": [{"id": "A"}]}], "r": {"A": {"i": {"m": "redact")");
        QVERIFY(stateFileHasRedaction(path));  // damaged, but it held one
        // Damage alone does not count as a redaction.
        quibbet::writeFileAtomically(path, R"({"h": [{"l": [{"id": "A"}]}], "r": {"A": {"i": {"m": "arrow")");
        QVERIFY(!stateFileHasRedaction(path));
    }
};

QUIBBET_TEST_MAIN(TestAnnotationRedaction)
#include "tst_annotation_redaction.moc"
