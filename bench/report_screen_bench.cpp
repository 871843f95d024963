// The report screen with large attachments. Reports
//   - adding a 3840 x 2160 screenshot: time until its thumbnail shows, and the
//     longest UI-thread block meanwhile (the editor opens on it too);
//   - a report screen opened on a draft of five attachments (two 4K
//     screenshots, a 1080p recording, a PDF, a text file): time until every
//     thumbnail shows;
//   - a 1080p recording: time from opening its panel to the first picture,
//     and the memory kept after opening and closing the panel 20 times.
// Each beside a floor taken in the same run: Qt decoding the same pictures
// at the tile's size, the event loop's own lateness when it has nothing to
// do, libmpv alone showing the same recording (bench/bare_mpv_player.h).
// Runs offscreen in a throw-away HOME; needs ffmpeg for the recording.
// Goals: no block over 50 ms, thumbnails within 300 ms, first picture within
// 500 ms, under 10 MB kept. Usage: bench_report_screen [RUNS] (default 7)
#include <malloc.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent>

#include "attachments/attachment_thumbnail.h"
#include "attachments/controller.h"
#include "attachments/mpv_view.h"
#include "attachments/preview_panels.h"
#include "attachments/user_directory.h"
#include "bare_mpv_player.h"
#include "block_meter.h"
#include "core/file_io.h"
#include "editor/screenshot_editor_panel.h"
#include "floor_figures.h"
#include "report/dashboard.h"
#include "report/ticket.h"
#include "report/ticket_parts.h"
#include "wait_until.h"

using namespace quibbet;

namespace {

int runs = 7;

// Draws a busy 4K picture, since a flat one would compress to almost nothing and decode
// unrealistically fast. The seed shifts the bars and their hue, so two seeds give different bytes.
// With seed 1, bar 30 lands at x = 4111 % 3700 = 411 and y = 7530 % 2100 = 1230, is 90 + 30 = 120
// wide and has hue 391 % 360 = 31.
QByteArray screenshotPng(int seed) {
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 3840, 2160);
    gradient.setColorAt(0, QColor(240, 244, 250));
    gradient.setColorAt(1, QColor(190, 205, 235));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 900; ++i) {
        painter.fillRect((i * 137 + seed) % 3700, (i * 251) % 2100, 90 + i % 70, 20,
                         QColor::fromHsv((i * 13 + seed) % 360, 120, 220));
        painter.drawText((i * 211) % 3600, (i * 97) % 2150, QStringLiteral("Order #%1 failed").arg(i));
    }
    // Painting has to end before the image is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray pdf() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(200, 200, QStringLiteral("Crash report"));
    // Ending the painter makes the writer finish the document; the bytes are complete only after
    // this.
    painter.end();
    return bytes;
}

// Makes three seconds of test picture at 30 frames a second, 90 frames in all. Returns false when
// ffmpeg is absent, fails or needs more than two minutes, and the video figures are then skipped.
bool makeRecording(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=30", "-t", "3",
                  "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

// Hands free heap pages back to the system first, so that memory already freed does not count as
// kept. The kernel gives the value in kB: 204800 becomes 200.0. Returns 0 if the line is not
// found.
double residentMb() {
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// The floor of a screenshot's tile: Qt decoding the same PNG and bringing it
// to the tile's size the cheapest way it has. No thumbnail of the picture can
// be had for less; the tile's own smooth scaling and its hand-over from the
// worker are what the figure adds.
QImage decodedAtTileSize(const QByteArray& png) {
    return QImage::fromData(png, "PNG")
        .scaled(AttachmentThumbnail::kSize, Qt::KeepAspectRatio, Qt::FastTransformation);
}

// Both screenshots of the draft at once, one worker each, as the tiles are
// made; the other three tiles show names and decode nothing.
double decodeBothAtTileSizeMs(const QByteArray& first, const QByteArray& second) {
    QElapsedTimer clock;
    clock.start();
    QFuture<QImage> a = QtConcurrent::run([first] { return decodedAtTileSize(first); });
    QFuture<QImage> b = QtConcurrent::run([second] { return decodedAtTileSize(second); });
    a.waitForFinished();
    b.waitForFinished();
    return clock.nsecsElapsed() / 1e6;
}

// The event loop of this thread, run for `ms` with nothing else to do.
void runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool allThumbnailsShown(Ticket* ticket, int expected) {
    // The count is compared first because an empty list would pass the loop below at once, before
    // the tiles exist.
    if (ticket->thumbnails().size() != expected) {
        return false;
    }
    for (ThumbnailTile* tile : ticket->thumbnails()) {
        if (tile->thumbnail()->isLoading()) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_ARENA_MAX, 2);  // as the program does (runner/main.cpp)
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "quibbet.*=false");
    QApplication app(argc, argv);
    if (argc > 1) {
        runs = std::max(1, QByteArray(argv[1]).toInt());
    }
    // The report screen asks the backend for the current version. A benchmark
    // reaches no outside host: a loopback port of its own hangs up at once.
    QTcpServer noBackend;
    noBackend.listen(QHostAddress::LocalHost);
    QObject::connect(&noBackend, &QTcpServer::newConnection, [&noBackend] {
        while (QTcpSocket* connection = noBackend.nextPendingConnection()) {
            connection->close();
            connection->deleteLater();
        }
    });
    qputenv("QUIBBET_BACKEND_URL",
            QStringLiteral("http://127.0.0.1:%1").arg(noBackend.serverPort()).toUtf8());
    ScreenshotEditorPanel::registerPanel();
    FilePreviewPanel::registerPanel();
    VideoPlayerPanel::registerPanel();
    Controller& set = Controller::instance();

    QString folder;
    [&]() -> QCoro::Task<void> {
        folder = co_await UserDirectory::getWorkspaceDirectory();
    }();
    (void)waitUntil([&] { return !folder.isEmpty(); }, 10000);
    const QByteArray shotA = screenshotPng(1);
    const QByteArray shotB = screenshotPng(7);
    writeFileAtomically(folder + "/shotA.png", shotA);
    writeFileAtomically(folder + "/shotB.png", shotB);
    writeFileAtomically(folder + "/report.pdf", pdf());
    writeFileAtomically(folder + "/log.txt", QByteArray(20000, 'x'));
    const bool haveRecording = makeRecording(folder + "/clip.mov");
    BlockMeter meter;

    QList<double> thumbTimes, addBlocks, draftTimes, firstPictures;
    QList<double> decodeFloor, idleBlocks, draftFloor, firstPictureFloor;
    for (int run = 0; run < runs; ++run) {
        set.reset();
        auto dashboard = std::make_unique<Dashboard>();
        dashboard->resize(1280, 720);
        dashboard->show();
        runEventLoopFor(50);
        meter.start();
        QElapsedTimer clock;
        clock.start();
        Controller::current().add(std::make_shared<ScreenshotEditor>(QStringLiteral("shotA"), shotA));
        (void)waitUntil([&] { return allThumbnailsShown(dashboard->ticket(), 1); }, 10000);
        thumbTimes.append(clock.nsecsElapsed() / 1e6);
        runEventLoopFor(500);  // the editor's delayed import too
        addBlocks.append(meter.stop());
        const int span = static_cast<int>(clock.elapsed());
        dashboard.reset();

        // The floors of the addition: the picture decoded, and the longest
        // block an idle event loop shows over the same span (the meter's own
        // lateness on this machine at this moment).
        clock.restart();
        (void)decodedAtTileSize(shotA);
        decodeFloor.append(clock.nsecsElapsed() / 1e6);
        meter.start();
        runEventLoopFor(span);
        idleBlocks.append(meter.stop());

        set.reset();
        Controller::current().setAttachments(
            {std::make_shared<ScreenshotEditor>(QStringLiteral("shotA"), shotA),
             std::make_shared<ScreenshotEditor>(QStringLiteral("shotB"), shotB),
             std::make_shared<VideoPlayer>(QStringLiteral("clip"), QStringLiteral("mov")),
             std::make_shared<FilePreview>(QStringLiteral("report"), QStringLiteral("pdf")),
             std::make_shared<FilePreview>(QStringLiteral("log"), QStringLiteral("txt"))});
        clock.restart();
        dashboard = std::make_unique<Dashboard>();
        dashboard->resize(1280, 720);
        dashboard->show();
        (void)waitUntil([&] { return allThumbnailsShown(dashboard->ticket(), 5); }, 10000);
        draftTimes.append(clock.nsecsElapsed() / 1e6);
        dashboard.reset();
        draftFloor.append(decodeBothAtTileSizeMs(shotA, shotB));
    }

    // The first openings load codecs and give libmpv's decoder threads their
    // malloc arenas; what counts is what stays after that, opening after opening.
    constexpr int kWarmUp = 5;
    constexpr int kOpenings = 20;
    double kept = -1;
    double warmUp = 0;
    if (haveRecording) {
        auto video = std::make_shared<VideoPlayer>(QStringLiteral("clip"), QStringLiteral("mov"));
        const double start = residentMb();
        double before = 0;
        QSize pictureSize;
        for (int run = 0; run < kWarmUp + kOpenings; ++run) {
            QElapsedTimer clock;
            clock.start();
            std::unique_ptr<QWidget> panel(video->providePanel(nullptr));
            auto* player = static_cast<VideoPlayerPanel*>(panel.get());
            player->resize(960, 600);
            player->show();
            (void)waitUntil([&] { return player->view()->hasPicture(); }, 10000);
            if (run < runs) {
                firstPictures.append(clock.nsecsElapsed() / 1e6);
            }
            pictureSize = player->view()->frame().size();
            panel.reset();
            runEventLoopFor(20);
            if (run == kWarmUp - 1) {
                before = residentMb();
                warmUp = before - start;
            }
        }
        kept = residentMb() - before;

        // libmpv alone, the same file drawn at the size the panel drew it.
        // (Its memory is no floor: what libmpv's threads keep swings by tens
        // of megabytes from one process to the next.)
        for (int run = 0; run < runs; ++run) {
            if (const std::optional<double> shown =
                    BareMpvPlayer::firstPictureMs(folder + "/clip.mov", pictureSize)) {
                firstPictureFloor.append(*shown);
            }
        }
    }

    printFigures("add 4K screenshot: thumbnail shown", thumbTimes, "ms", "-");
    printFigures("add 4K screenshot: longest UI-thread block", addBlocks, "ms", "<= 50 ms");
    printFigures("draft of 5 attachments: every thumbnail", draftTimes, "ms", "<= 300 ms");
    printFigures("1080p recording: first picture", firstPictures, "ms", "<= 500 ms");
    if (haveRecording) {
        std::printf("%-44s %7.1f MB (after %d openings that took %.1f MB)   goal < 10 MB\n",
                    "video panel opened/closed 20x: kept", kept, kWarmUp, warmUp);
    } else {
        std::printf("video figures skipped: ffmpeg could not make the recording\n");
    }
    printAgainstFloor("report screen: 4K screenshot added → thumbnail", thumbTimes, decodeFloor, "ms",
                      "Qt decodes it at tile size");
    printAgainstFloor("report screen: longest UI block while adding", addBlocks, idleBlocks, "ms",
                      "idle event loop");
    printAgainstFloor("report screen: draft of 5 → every thumbnail", draftTimes, draftFloor, "ms",
                      "Qt decodes both at tile size");
    if (haveRecording) {
        printAgainstFloor("video panel: 1080p recording → first picture", firstPictures, firstPictureFloor,
                          "ms", "libmpv alone");
    }
    return 0;
}
