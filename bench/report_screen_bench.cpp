// The report screen with large attachments. Reports
//   - adding a 3840 x 2160 screenshot: time until its thumbnail shows, and the
//     longest UI-thread block meanwhile (the editor opens on it too);
//   - a report screen opened on a draft of five attachments (two 4K
//     screenshots, a 1080p recording, a PDF, a text file): time until every
//     thumbnail shows;
//   - a 1080p recording: time from opening its panel to the first picture,
//     and the memory kept after opening and closing the panel 20 times.
// Runs offscreen in a throw-away HOME; needs ffmpeg for the recording.
// Goals: no block over 50 ms, thumbnails within 300 ms, first picture within
// 500 ms, under 10 MB kept.
#include <malloc.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "attachments/attachment_thumbnail.h"
#include "attachments/controller.h"
#include "attachments/mpv_view.h"
#include "attachments/preview_panels.h"
#include "attachments/user_directory.h"
#include "block_meter.h"
#include "core/file_io.h"
#include "editor/screenshot_editor_panel.h"
#include "report/dashboard.h"
#include "report/ticket.h"
#include "report/ticket_parts.h"

using namespace quibbet;

namespace {

constexpr int kRuns = 7;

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
    painter.end();
    return bytes;
}

bool makeRecording(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=30", "-t", "3",
                  "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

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

bool allThumbnailsShown(Ticket* ticket, int expected) {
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
    ScreenshotEditorPanel::registerPanel();
    FilePreviewPanel::registerPanel();
    VideoPlayerPanel::registerPanel();
    Controller& set = Controller::instance();

    QString folder;
    [&]() -> QCoro::Task<void> {
        folder = co_await UserDirectory::getWorkspaceDirectory();
    }();
    (void)QTest::qWaitFor([&] { return !folder.isEmpty(); }, 10000);
    const QByteArray shotA = screenshotPng(1);
    const QByteArray shotB = screenshotPng(7);
    writeFileAtomically(folder + "/shotA.png", shotA);
    writeFileAtomically(folder + "/shotB.png", shotB);
    writeFileAtomically(folder + "/report.pdf", pdf());
    writeFileAtomically(folder + "/log.txt", QByteArray(20000, 'x'));
    const bool haveRecording = makeRecording(folder + "/clip.mov");
    BlockMeter meter;

    QList<double> thumbTimes, addBlocks, draftTimes, firstPictures;
    for (int run = 0; run < kRuns; ++run) {
        set.reset();
        auto dashboard = std::make_unique<Dashboard>();
        dashboard->resize(1280, 720);
        dashboard->show();
        QTest::qWait(50);
        meter.start();
        QElapsedTimer clock;
        clock.start();
        Controller::current().add(std::make_shared<ScreenshotEditor>(QStringLiteral("shotA"), shotA));
        (void)QTest::qWaitFor([&] { return allThumbnailsShown(dashboard->ticket(), 1); }, 10000);
        thumbTimes.append(clock.nsecsElapsed() / 1e6);
        QTest::qWait(500);  // the editor's delayed import too
        addBlocks.append(meter.stop());
        dashboard.reset();

        set.reset();
        Controller::current().setAttachments({
            std::make_shared<ScreenshotEditor>(QStringLiteral("shotA"), shotA),
            std::make_shared<ScreenshotEditor>(QStringLiteral("shotB"), shotB),
            std::make_shared<VideoPlayer>(QStringLiteral("clip"), QStringLiteral("mov")),
            std::make_shared<FilePreview>(QStringLiteral("report"), QStringLiteral("pdf")),
            std::make_shared<FilePreview>(QStringLiteral("log"), QStringLiteral("txt"))});
        clock.restart();
        dashboard = std::make_unique<Dashboard>();
        dashboard->resize(1280, 720);
        dashboard->show();
        (void)QTest::qWaitFor([&] { return allThumbnailsShown(dashboard->ticket(), 5); }, 10000);
        draftTimes.append(clock.nsecsElapsed() / 1e6);
        dashboard.reset();
    }

    // The first openings load codecs and give libmpv's decoder threads their
    // malloc arenas; what counts is what stays after that, opening after opening.
    constexpr int kWarmUp = 5;
    double kept = -1;
    double warmUp = 0;
    if (haveRecording) {
        auto video = std::make_shared<VideoPlayer>(QStringLiteral("clip"), QStringLiteral("mov"));
        const double start = residentMb();
        double before = 0;
        for (int run = 0; run < kWarmUp + 20; ++run) {
            QElapsedTimer clock;
            clock.start();
            std::unique_ptr<QWidget> panel(video->providePanel(nullptr));
            auto* player = static_cast<VideoPlayerPanel*>(panel.get());
            player->resize(960, 600);
            player->show();
            (void)QTest::qWaitFor([&] { return player->view()->hasPicture(); }, 10000);
            if (run < kRuns) {
                firstPictures.append(clock.nsecsElapsed() / 1e6);
            }
            panel.reset();
            QTest::qWait(20);
            if (run == kWarmUp - 1) {
                before = residentMb();
                warmUp = before - start;
            }
        }
        kept = residentMb() - before;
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
    return 0;
}
