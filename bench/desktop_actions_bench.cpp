// What the Wayland paths cost beside the X11 ones, on whichever desktop it
// runs (bench/run-wayland runs it on both and sets them side by side):
//   capture RUNS     "quibbet --capture" in a second process until the running
//                    program's overlay is on screen (X11: the X server maps it;
//                    Wayland: sway shows it full screen), the program signed in
//                    and resident on its report screen; each capture then takes
//                    a dragged region, as a user's does.
//   record SECONDS   the desktop's recorder (ffmpeg x11grab, or the ScreenCast
//                    portal into GStreamer) recording 1920 × 1080 at 30 frames a
//                    second while a full-screen window changes every frame: CPU
//                    seconds of the encoder and of the desktop's side (X server,
//                    or compositor + portal + PipeWire), frames, and megabytes.
// Prints "FIGURE name value unit" lines.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "core/route_names.h"
#include "floor_figures.h"
#include "persistence/keychain_store.h"
#include "platform/ffmpeg_screen_recorder.h"
#include "platform/portal_screen_recorder.h"
#include "sandbox_process.h"
#include "signed_in_session.h"
#include "sway_probe.h"
#include "test_helpers.h"
#include "window_watch.h"

using namespace quibbet;

namespace {

const QString kAcme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");

// Tells the two desktops apart by sway's socket variable alone. Unset and empty both count as X11,
// and each benchmark asks once and keeps the answer for its whole run.
bool onWayland() {
    return !qEnvironmentVariableIsEmpty("SWAYSOCK");
}

// Waits inside a nested event loop rather than sleeping, so timers, painting and process output go
// on meanwhile. The log collection in benchCapture and the frames of Busy both depend on that.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls `done` between turns of the event loop, about a millisecond apart, and drains `watch`
// after each turn when one is given. `done` is asked at least twice, even when it holds at once,
// so it must have no side effects.
bool waitFor(const std::function<bool()>& done, int timeoutMs, WindowWatch* watch = nullptr) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        spin(1);
        if (watch) {
            watch->drain();
        }
    }
    // Asked once more after the loop, so a condition met during the last turn before the timeout
    // still counts as success.
    return done();
}

// CPU seconds (user + system) of the processes whose command name is one of `names`.
double cpuSecondsOf(const QStringList& names, long long parent = -1) {
    // Adds up living processes only: the time of one that has ended is gone from /proc. A caller
    // must therefore read the figure before it stops the process it measures. A negative `parent`
    // accepts processes of any parent.
    double total = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Skips directories that have no stat file to read, and processes that ended after the
        // listing was taken.
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or parentheses, so it
        // runs from the first opening one to the last closing one. Splitting the whole line at
        // spaces would shift the later fields for such names.
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < 0) {
            continue;
        }
        const QString comm = QString::fromLocal8Bit(line.mid(open + 1, close - open - 1));
        // Starts after the closing parenthesis and its space, so index 0 is the state, 1 the
        // parent's pid, 11 the user ticks and 12 the system ticks. "42 (sway) S 1 ..." gives "S"
        // at 0 and "1" at 1.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // Index 12 is read below, hence at least 13 fields.
        if (!names.contains(comm) || fields.size() < 13 ||
            (parent >= 0 && fields.at(1).toLongLong() != parent)) {
            continue;
        }
        // Ticks become seconds by the system's own rate: 250 user and 50 system ticks at 100 a
        // second add 3.0 s.
        total +=
            double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    return total;
}

// A window that changes every frame: a moving bar over a changing colour.
class Busy : public QWidget {
public:
    Busy() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            ++m_frame;
            update();
        });
        // Integer division makes this 33 ms, slightly more than 30 frames a second.
        m_timer.start(1000 / 30);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The hue moves 7 degrees a frame and wraps at 360: frame 52 gives 364, so hue 4.
        painter.fillRect(rect(), QColor::fromHsv((m_frame * 7) % 360, 160, 220));
        // The bar moves 24 pixels a frame and starts again at the left edge, after 80 frames on a
        // width of 1920. The lower bound of 1 keeps the remainder defined while the width is zero.
        const int x = (m_frame * 24) % qMax(1, width());
        painter.fillRect(QRect(x, 0, 120, height()), Qt::black);
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 64));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_frame));
    }

private:
    QTimer m_timer;
    int m_frame = 0;
};

int benchCapture(int runs) {
    const bool wayland = onWayland();
    WindowWatch watch;
    std::unique_ptr<SwayProbe> sway;
    if (wayland) {
        sway = std::make_unique<SwayProbe>();
    } else if (!watch.isConnected()) {
        std::fputs("needs an X server (bench/desktop-session) or sway (scripts/wayland-session)\n", stderr);
        return 1;
    }
    watch.setLargeSize(watch.screenWidth(), watch.screenHeight());
    test::SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fputs("the sandbox did not start\n", stderr);
        return 1;
    }
    sandbox.useForAppWithAtlassian();
    test::seedSignedInJiraSession(sandbox, QStringLiteral("reporter@example.com"), kAcme);
    // Copies the environment as it stands here, after the sandbox has been set up. The resident
    // program and every "--capture" process get this same copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"),
               QStringLiteral("quibbet.shell.debug=true;quibbet.runner.debug=true"));
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quibbet");
    QProcess quibbet;
    quibbet.setProcessEnvironment(env);
    quibbet.setStandardOutputFile(QProcess::nullDevice());
    QByteArray log;
    // Output arrives only while an event loop runs, which the waits below provide. The log is
    // never cleared, so it holds the lines of all rounds.
    QObject::connect(&quibbet, &QProcess::readyReadStandardError,
                     [&] { log += quibbet.readAllStandardError(); });
    quibbet.start(program, {});
    if (!waitFor([&] { return log.contains(test::routeOnTopLine(routes::kDashboard)); }, 60000, &watch)) {
        std::fprintf(stderr, "quibbet did not reach its report screen:\n%s\n", log.constData());
        return 1;
    }
    // The resident program's pid, not that of the "--capture" process: the overlay is looked for
    // among the windows of the program already running.
    const long long pid = quibbet.processId();
    // Full screen and given the keyboard: what sway shows once the overlay maps.
    auto isFullScreenOfApp = [pid](const QJsonObject& w) {
        return w.value(QStringLiteral("pid")).toInteger() == pid &&
               w.value(QStringLiteral("fullscreen_mode")).toInt() == 1 &&
               w.value(QStringLiteral("focused")).toBool();
    };
    // Matches the program's ordinary window, visible and no longer full screen, which marks the
    // end of a capture.
    auto isWindowOfApp = [pid](const QJsonObject& w) {
        return w.value(QStringLiteral("pid")).toInteger() == pid &&
               w.value(QStringLiteral("fullscreen_mode")).toInt() == 0 &&
               w.value(QStringLiteral("visible")).toBool();
    };

    QList<double> figures;
    // Runs one round more than asked: 9 gives ten rounds and nine figures. The index also serves
    // the overlay wait below, which counts log lines over all rounds: round 0 needs one such line,
    // round 2 needs three.
    for (int i = 0; i <= runs; ++i) {  // the first round is not counted
        QElapsedTimer clock;
        watch.reset(pid, &clock);
        // Started before the second process, so its launch is part of the figure.
        clock.start();
        QProcess command;
        command.setProcessEnvironment(env);
        command.start(program, {QStringLiteral("--capture")});
        // Stays negative when no overlay came within ten seconds, which ends the rounds; figures
        // already taken are still printed.
        double shown = -1;
        if (wayland) {
            if (sway->waitForWindow(isFullScreenOfApp, 10000)) {
                shown = double(clock.nsecsElapsed()) / 1e6;
            }
        } else if (waitFor([&] { return watch.largeMappedAt().has_value(); }, 10000, &watch)) {
            // X11 takes the time held by the watch, whereas the Wayland branch reads the clock
            // once its wait returns.
            shown = *watch.largeMappedAt();
        }
        command.waitForFinished(5000);
        if (shown < 0) {
            std::fprintf(stderr, "no overlay:\n%s\n", log.right(2000).constData());
            break;
        }
        if (i > 0) {
            figures << shown;
        }
        // A dragged region, taken: the program shows its window again after it.
        if (wayland) {
            // Input goes to the overlay once it has drawn its first picture.
            waitFor([&] { return log.count("The capture overlay is on screen") > i; }, 10000);
            sway->drag({300, 300}, {600, 500});
            sway->keyCode(28);  // Return
            sway->waitForWindow(isWindowOfApp, 10000);
            spin(600);  // the report screen takes the screenshot in
            sway->forget();
        } else {
            // Blocks until xdotool exits, with no event loop running, so the watch is drained only
            // in the wait that follows. The region is the same as in the Wayland branch.
            QProcess::execute(
                QStringLiteral("xdotool"),
                QStringLiteral("mousemove 300 300 mousedown 1 mousemove 600 500 mouseup 1 key Return")
                    .split(QLatin1Char(' ')));
            waitFor([&] { return watch.largeUnmapped(); }, 10000, &watch);
            // Passes no clock, because this round's clock goes out of scope at the end of the loop
            // body.
            watch.reset(pid, nullptr);
            spin(600);  // the report screen takes the screenshot in
        }
    }
    std::printf("FIGURE capture %.1f ms\n", medianOf(figures));
    printAgainstFloor(wayland ? "quibbet --capture → overlay (Wayland)" : "quibbet --capture → overlay (X11)",
                      figures, {}, "ms", "-");
    quibbet.terminate();
    if (!quibbet.waitForFinished(5000)) {
        quibbet.kill();
    }
    return 0;
}

int benchRecording(int seconds) {
    const bool wayland = onWayland();
    Busy busy;
    busy.showFullScreen();
    spin(1000);
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("bench.mov"));
    // The kernel cuts command names to 15 characters, so "xdg-desktop-por" is the form in which
    // the portal's processes appear.
    const QStringList desktop = wayland
                                    ? QStringList{QStringLiteral("sway"), QStringLiteral("xdg-desktop-por"),
                                                  QStringLiteral("pipewire"), QStringLiteral("wireplumber")}
                                    : QStringList{QStringLiteral("Xvfb"), QStringLiteral("Xorg")};
    const QStringList encoder{QStringLiteral("ffmpeg"), QStringLiteral("gst-launch-1.0")};
    FfmpegScreenRecorder x11;
    PortalScreenRecorder portal;
    // Turns a recorder's coroutine into a blocking call: the task runs while waitFor turns the
    // event loop, and its answer lands in `reply`. Without an answer in 60 seconds the caller gets
    // a TIMEOUT error, handled like any other failure.
    auto call = [&](MethodCall methodCall) {
        std::optional<MethodReply> reply;
        // Parameters, not captures: they live in the coroutine's own frame.
        auto drive = [](QCoro::Task<MethodReply> task,
                        std::optional<MethodReply>* into) -> QCoro::Task<void> {
            *into = co_await task;
        };
        QCoro::Task<void> driver =
            drive(wayland ? portal.handle(methodCall) : x11.handle(methodCall), &reply);
        waitFor([&] { return reply.has_value(); }, 60000);
        return reply.value_or(MethodReply::error(QStringLiteral("TIMEOUT"), QStringLiteral("no answer")));
    };
    // Desktop processes were running long before, so only the growth from here counts. It includes
    // the cost of starting the recording.
    const double desktopBefore = cpuSecondsOf(desktop);
    const MethodReply started =
        call({QStringLiteral("startRecording"), QVariantMap{{QStringLiteral("path"), movie}}});
    if (started.kind() != MethodReply::Kind::Success) {
        std::fprintf(stderr, "no recording: %s\n", qPrintable(started.describe()));
        return 1;
    }
    spin(seconds * 1000);
    // Read before stopRecording, while the encoder's entry in /proc still exists. Only direct
    // children of this process count, which leaves out an unrelated ffmpeg on the same machine.
    const double encoderCpu = cpuSecondsOf(encoder, getpid());
    const double desktopCpu = cpuSecondsOf(desktop) - desktopBefore;
    // The stop must have succeeded before ffprobe and the file size look at the movie.
    const MethodReply stopped = call({QStringLiteral("stopRecording"), {}});
    if (stopped.kind() != MethodReply::Kind::Success) {
        std::fprintf(stderr, "the recording failed: %s\n", qPrintable(stopped.describe()));
        return 1;
    }
    // With -count_frames ffprobe decodes the whole movie to count its frames, hence the two
    // minutes allowed.
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-show_entries"),
                   QStringLiteral("stream=nb_read_frames,width,height:format=duration"),
                   QStringLiteral("-of"), QStringLiteral("json"), movie});
    ffprobe.waitForFinished(120000);
    const QJsonObject answer = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = answer.value(QStringLiteral("streams")).toArray().first().toObject();
    // ffprobe writes the duration and the frame count as JSON strings but width and height as
    // numbers, so the conversions differ. An answer that cannot be parsed leaves them all at zero.
    const double duration = answer.value(QStringLiteral("format"))
                                .toObject()
                                .value(QStringLiteral("duration"))
                                .toString()
                                .toDouble();
    const double frames = stream.value(QStringLiteral("nb_read_frames")).toString().toDouble();
    const double megabytes = double(QFileInfo(movie).size()) / 1e6;
    const char* where = wayland ? "Wayland" : "X11";
    std::printf(
        "FIGURE encoder_cpu %.2f s\nFIGURE desktop_cpu %.2f s\nFIGURE megabytes %.2f MB\n"
        "FIGURE frames %.0f\nFIGURE duration %.2f s\n",
        encoderCpu, desktopCpu, megabytes, frames, duration);
    // Rates are taken over the movie's own duration, not the requested seconds: 900 frames and 12
    // MB in 30 s print as 30.0 a second and 24.0 MB a minute. A duration of zero prints zero
    // rates.
    std::printf(
        "%s recording %d s of a changing %dx%d screen: encoder %.2f CPU s, desktop side %.2f CPU s, "
        "%.0f frames in %.2f s (%.1f a second), %.2f MB (%.1f MB a minute)\n",
        where, seconds, stream.value(QStringLiteral("width")).toInt(),
        stream.value(QStringLiteral("height")).toInt(), encoderCpu, desktopCpu, frames, duration,
        duration > 0 ? frames / duration : 0, megabytes, duration > 0 ? megabytes * 60 / duration : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // Zero stands for "not given" and selects the default of 9 runs or 30 seconds. An argument
    // that is zero, negative or not a number becomes 1 instead.
    const int amount = argc > 2 ? std::max(1, atoi(argv[2])) : 0;
    if (mode == QLatin1String("capture")) {
        return benchCapture(amount ? amount : 9);
    }
    if (mode == QLatin1String("record")) {
        return benchRecording(amount ? amount : 30);
    }
    std::fputs("usage: bench_desktop_actions capture [RUNS] | record [SECONDS]\n", stderr);
    return 2;
}
