// The screenshot editor at the size that matters: a 2000 x 2000 screenshot
// with 50 layers of every kind. Reports
//   - Done: render, JPEG encoding, writing the edited image and the state,
//     counting the markers (the five steps, until the set hears editingDone);
//   - import: parsing that state and restoring its layers and history;
//   - the longest time the UI thread was blocked while each ran, measured by a
//     5 ms timer whose late ticks are the blocks.
//   - a crafted state: one stroke of 100,000 points named by 1001 history
//     entries, read (on the worker, as the panel does), with the growth of the
//     process's peak memory.
//   - the render (on its worker) of the 50 layers alone, and with a
//     pixelated and a solid redaction box over most of the screenshot.
// Each Done is followed by its floor in the same run: the work Done cannot do
// without, the annotation renderer painting the same layers onto the same
// screenshot and Qt JPEG-encoding the result at the same quality, so the
// figure reads as a ratio that machine load does not move much.
// Runs offscreen in a throw-away HOME. Goals: Done <= 2x its floor, import
// <= 100 ms, no UI-thread block over 50 ms.
#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "annotation/annotation_document.h"
#include "annotation/annotation_editor.h"
#include "annotation/image_renderer.h"
#include "attachments/controller.h"
#include "attachments/user_directory.h"
#include "block_meter.h"
#include "editor/screenshot_editor_panel.h"
#include "floor_figures.h"
#include "wait_until.h"

using namespace quibbet;

namespace {

constexpr int kRuns = 10;

// A busy screenshot: gradients, blocks and text, so the encoder has real work.
QByteArray screenshotPng() {
    QImage image(2000, 2000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 2000, 2000);
    gradient.setColorAt(0, QColor(240, 244, 250));
    gradient.setColorAt(1, QColor(200, 210, 235));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i) {
        painter.fillRect((i * 137) % 1900, (i * 251) % 1950, 80 + i % 60, 18,
                         QColor::fromHsv(i * 7 % 360, 90, 220));
        painter.drawText((i * 173) % 1800, (i * 97) % 1990, QStringLiteral("Order #%1 total 12.99").arg(i));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

annotation::Snapshot fiftyLayers() {
    using annotation::Layer;
    using annotation::PaintMode;
    annotation::Snapshot layers;
    const PaintMode modes[] = {PaintMode::Freestyle, PaintMode::Arrow,  PaintMode::Line,
                               PaintMode::Rectangle, PaintMode::Circle, PaintMode::DashLine};
    for (int i = 0; i < 50; ++i) {
        Layer layer;
        const QPointF at(100 + (i * 331) % 1700, 100 + (i * 211) % 1700);
        if (i % 10 == 9) {
            layer.type = Layer::Type::Text;
            layer.text.text = QStringLiteral("Note %1: the total is wrong").arg(i);
            layer.text.family = QStringLiteral("Lato");
            layer.text.fontSize = 40;
            layer.offset = at;
        } else if (i % 5 == 4) {
            layer.paint.mode = PaintMode::OneTwoThree;
            layer.paint.points = {at};
            layer.paint.count = i / 5 + 1;
            layer.paint.strokeWidth = 2;
        } else {
            layer.paint.mode = modes[i % 6];
            layer.paint.strokeWidth = 6;
            layer.paint.fill = i % 4 == 0;
            if (layer.paint.mode == PaintMode::Freestyle) {
                for (int k = 0; k < 200; ++k) {
                    layer.paint.points.append(at + QPointF(k * 2, 40 * std::sin(k / 10.0)));
                }
            } else {
                layer.paint.points = {at, at + QPointF(220, 140)};
            }
        }
        layers.append(layer);
    }
    return layers;
}

struct Figures {
    QList<double> times;
    QList<double> blocks;
    void print(const char* name, const char* goal) {
        std::sort(times.begin(), times.end());
        std::sort(blocks.begin(), blocks.end());
        std::printf("%-7s median %6.1f ms  min %6.1f  max %6.1f  %-16s longest UI block %5.1f ms\n", name,
                    times.at(times.size() / 2), times.first(), times.last(), goal, blocks.last());
    }
};

// The floor: the layers painted onto the screenshot by the annotation
// renderer, and Qt's JPEG encoding of the result.
double renderAndEncodeMs(const QImage& image, const annotation::Snapshot& layers) {
    QElapsedTimer clock;
    clock.start();
    const QImage rendered = annotation::renderImage(image, layers);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(annotation::kJpegQuality);
    writer.write(rendered);
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "quibbet.*=false");
    QApplication app(argc, argv);
    ScreenshotEditorPanel::registerPanel();

    const QByteArray png = screenshotPng();
    QList<double> floorTimes;
    auto shot = std::make_shared<ScreenshotEditor>(QStringLiteral("1718000000000"), png);
    Controller& set = Controller::instance();
    Controller::current().addQuietly(shot);
    const annotation::Snapshot layers = fiftyLayers();
    BlockMeter meter;

    Figures done;
    Figures import;
    Figures open;
    QByteArray state;
    for (int run = 0; run < kRuns; ++run) {
        meter.start();
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<QWidget> holder(shot->providePanel(nullptr));
        auto* panel = static_cast<ScreenshotEditorPanel*>(holder.get());
        panel->resize(1280, 720);
        panel->show();
        QTest::qWaitFor([panel] { return panel->isReady(); }, 10000);
        open.times.append(clock.nsecsElapsed() / 1e6);
        open.blocks.append(meter.stop());
        QTest::qWait(400);  // let the delayed import of the earlier state pass

        annotation::AnnotationEditor* editor = panel->editor();
        if (editor->document()->layers().isEmpty()) {
            for (const annotation::Layer& layer : layers) {
                editor->document()->addLayer(layer);
            }
        }
        bool finished = false;
        auto connection = QObject::connect(&set, &Controller::editingDone, [&finished] { finished = true; });
        meter.start();
        clock.restart();
        panel->done();
        // A running event loop, as in the program: QTest::qWaitFor would add
        // its 10 ms pauses to each of Done's returns to the UI thread.
        waitUntil([&finished] { return finished; }, 10000);
        done.times.append(clock.nsecsElapsed() / 1e6);
        done.blocks.append(meter.stop());
        QObject::disconnect(connection);
        floorTimes.append(renderAndEncodeMs(editor->image(), editor->document()->layers()));

        QFile file(
            QDir(UserDirectory::getUserDirectory()).filePath(QStringLiteral("default/1718000000000.json")));
        file.open(QIODevice::ReadOnly);
        state = file.readAll();
        meter.start();
        clock.restart();
        const QJsonObject object = QJsonDocument::fromJson(state).object();
        editor->importState(object);
        QCoreApplication::processEvents();  // the scene's repaint request
        import.times.append(clock.nsecsElapsed() / 1e6);
        QTest::qWait(20);
        import.blocks.append(meter.stop());
    }
    std::printf("2000 x 2000 screenshot, %lld layers, state %lld bytes, %d runs\n",
                static_cast<long long>(layers.size()), static_cast<long long>(state.size()), kRuns);
    done.print("Done", "(goal <= 2x floor)");
    import.print("import", "(goal <= 100 ms)");
    open.print("open", "(incl. 300 ms)");  // the saved state is imported 300 ms after opening
    printAgainstFloor("editor: Done (2000 x 2000, 50 layers)", done.times, floorTimes, "ms",
                      "render 50 layers + Qt JPEG encode");

    QJsonArray points;
    for (int i = 0; i < 100000; ++i) {
        points.append(QJsonArray{i % 1000, i / 1000});
    }
    QJsonArray history;
    for (int i = 0; i <= annotation::AnnotationDocument::kHistoryLimit; ++i) {
        history.append(QJsonObject{{"l", QJsonArray{QJsonObject{{"id", "A"}}}}});
    }
    const QJsonObject stroke{{"t", "paint"}, {"i", QJsonObject{{"m", "freeStyle"}, {"o", points}}}};
    const QByteArray crafted =
        QJsonDocument(QJsonObject{{"h", history}, {"r", QJsonObject{{"A", stroke}}}, {"p", 1000}})
            .toJson(QJsonDocument::Compact);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    meter.start();
    QElapsedTimer clock;
    clock.start();
    QFuture<annotation::AnnotationEditor::ReadState> reading =
        annotation::AnnotationEditor::readStateInBackground(crafted);
    QTest::qWaitFor([&reading] { return reading.isFinished(); }, 600000);
    const double readMs = clock.nsecsElapsed() / 1e6;
    const double block = meter.stop();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf(
        "crafted state %lld bytes: read in %.1f ms (%s), peak memory +%ld MB, longest UI block %.1f ms\n",
        static_cast<long long>(crafted.size()), readMs, reading.result().state ? "taken" : "refused",
        (after.ru_maxrss - before.ru_maxrss) / 1024, block);

    const QImage image = QImage::fromData(screenshotPng());
    annotation::Snapshot redacted = layers;
    for (const auto kind : {annotation::RedactionKind::Pixelate, annotation::RedactionKind::Solid}) {
        annotation::Layer box;
        box.paint.mode = annotation::PaintMode::Redact;
        box.paint.redaction = kind;
        box.paint.points = {QPointF(10, 10),
                            QPointF(1990, kind == annotation::RedactionKind::Solid ? 300 : 1990)};
        redacted.append(box);
    }
    Figures plain;
    Figures withRedaction;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        annotation::renderJpeg(image, layers);
        plain.times.append(clock.nsecsElapsed() / 1e6);
        clock.restart();
        annotation::renderJpeg(image, redacted);
        withRedaction.times.append(clock.nsecsElapsed() / 1e6);
    }
    // A worker's time, not the UI thread's: no blocks to report.
    std::sort(plain.times.begin(), plain.times.end());
    std::sort(withRedaction.times.begin(), withRedaction.times.end());
    std::printf("render median %6.1f ms with the 50 layers, %6.1f ms with two redaction boxes added\n",
                plain.times.at(kRuns / 2), withRedaction.times.at(kRuns / 2));
    return 0;
}
