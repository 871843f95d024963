// What a screen recording costs on X11, through the program's own recorder
// (the "screen_recorder" channel's FfmpegScreenRecorder and its ffmpeg
// command), beside ffmpeg's cheapest H.264 capture of the same screen in the
// same run. bench/run-recording runs it on a desktop session of its own,
// pinned to two cores as a user's small machine has.
//
// Each round records SECONDS of two screens at 1920 × 1080 (recording_screens.h):
// a still one, and one that changes every pixel every frame. For each movie:
//   - CPU seconds of ffmpeg (getrusage of the reaped child: every thread,
//     start to finished file) per second of wall-clock time, as a share of
//     one core; and the X server's CPU beside it;
//   - frames in the movie against 30 a second of its length (ffprobe
//     -count_frames); the frames ffmpeg itself repeated or dropped to keep 30
//     a second, when it fell behind (its dup and drop counts, from the report
//     FFREPORT has it write: the command stays as it is); and on the changing
//     screen the screen's frames (their number is painted into them) that are
//     in no frame of the movie. The screen and the grabs both run at 30 a
//     second without a common clock, so a grab that falls while a frame is
//     being drawn takes the one before: this count moves from run to run for
//     the floor as for the recorder;
//   - the frames a second the recorded program managed to paint meanwhile:
//     what the recording takes from the program whose bug is recorded;
//   - megabytes a minute; on the still screen, the SSIM of a frame of the
//     movie against the screen itself (1 is the same picture).
// The floor: ffmpeg -f x11grab -framerate 30 -i $DISPLAY -c:v libx264
// -preset ultrafast -pix_fmt yuv420p -f mov — the same capture into the same
// container with x264's fastest preset and nothing else: what x11grab, the
// colour conversion and the cheapest H.264 cost.
//
// Usage: bench_recording record [SECONDS] [RUNS] [KEEP_DIR]   (defaults 60, 3)
//        bench_recording try SECONDS still|changing FFMPEG_ARG...
//            ({display} and {out} in the arguments stand for the display and the movie)
//        bench_recording paint still|changing   (the screen's window, used by the above)
#include <sys/resource.h>

#include <QApplication>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "floor_figures.h"
#include "platform/ffmpeg_screen_recorder.h"
#include "recording_screens.h"

using namespace quibbet;
using namespace recording_bench;

namespace {

const QStringList kFloorEncoding{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

QStringList floorArguments(const QString& display, const QString& path) {
    return QStringList{"-hide_banner", "-loglevel", "error", "-f",   "x11grab",
                       "-framerate",   "30",        "-i",    display} +
           kFloorEncoding + QStringList{"-f", "mov", "-y", path};
}

void sleepMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds so far of this display's X server, which every grab asks for the picture.
double xServerCpuSeconds() {
    const QByteArray display = qgetenv("DISPLAY");
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QList<QByteArray> words = commandLine.readAll().split('\0');
        const QByteArray program = words.value(0).mid(words.value(0).lastIndexOf('/') + 1);
        if ((program != "Xvfb" && program != "Xorg") || !words.contains(display)) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) {
            return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
                   double(sysconf(_SC_CLK_TCK));
        }
    }
    return 0;
}

QByteArray run(const QString& program, const QStringList& arguments, QByteArray* errors = nullptr) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(600000);
    if (errors) {
        *errors = process.readAllStandardError();
    }
    return process.readAllStandardOutput();
}

// The window of a screen, in a process of its own as the recorded program is.
class Screen {
public:
    explicit Screen(const QString& kind) : m_kind(kind) {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("painted ")) {
                    const QList<QByteArray> words = line.split(' ');
                    m_painted.insert(words.value(1).toInt(), words.value(2).toLongLong());
                } else if (line == "shown") {
                    m_shown = true;
                }
            }
        });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("paint"), kind});
    }
    ~Screen() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(1000);
        }
    }
    bool waitShown() {
        QElapsedTimer clock;
        clock.start();
        while (!m_shown && clock.elapsed() < 30000 && m_process.state() != QProcess::NotRunning) {
            sleepMs(10);
        }
        // The window manager's own drawing settles.
        sleepMs(1000);
        return m_shown;
    }
    bool changing() const { return m_kind == QLatin1String("changing"); }
    // The frames handed to the display between two times (ms since the epoch).
    QList<int> paintedBetween(qint64 from, qint64 to) {
        sleepMs(200);  // what it wrote until then is read
        QList<int> frames;
        for (auto it = m_painted.cbegin(); it != m_painted.cend(); ++it) {
            if (it.value() >= from && it.value() <= to) {
                frames << it.key();
            }
        }
        return frames;
    }

private:
    QString m_kind;
    QProcess m_process;
    QMap<int, qint64> m_painted;  // frame → when
    bool m_shown = false;
};

struct Take {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    double xCpu = 0;
    double paintedFps = -1;
    double megabytes = 0;
    double duration = 0;
    int frames = 0;
    int lost = -1;
    int duplicated = -1;  // ffmpeg's own counts, from its report
    int dropped = -1;
    double ssim = -1;
    QString codec;
    QString container;
    QString movie;

    double cpuShare() const { return wall > 0 ? cpu / wall * 100 : -1; }
    double mbPerMinute() const { return duration > 0 ? megabytes * 60 / duration : -1; }
};

// The frames ffmpeg repeated or left out to keep 30 a second: its last
// progress line names them when there are any.
void readCounts(Take& take, const QString& report) {
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QString text = QString::fromLocal8Bit(file.readAll());
    const qsizetype last = text.lastIndexOf(QStringLiteral("frame="));
    if (last < 0) {
        return;
    }
    const QString line = text.mid(last).section(QLatin1Char('\n'), 0, 0);
    const QRegularExpressionMatch dup = QRegularExpression(QStringLiteral("dup=(\\d+)")).match(line);
    const QRegularExpressionMatch drop = QRegularExpression(QStringLiteral("drop=(\\d+)")).match(line);
    take.duplicated = dup.hasMatch() ? dup.captured(1).toInt() : 0;
    take.dropped = drop.hasMatch() ? drop.captured(1).toInt() : 0;
}

// The movie's frames, stamps and size.
void analyse(Take& take, const Screen& screen, const QList<int>& painted, const QString& reference) {
    const QJsonObject probe =
        QJsonDocument::fromJson(
            run(QStringLiteral("ffprobe"),
                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                 "stream=codec_name,nb_read_frames:format=duration,format_name", "-of", "json", take.movie}))
            .object();
    const QJsonObject stream = probe.value("streams").toArray().first().toObject();
    take.codec = stream.value("codec_name").toString();
    take.container = probe.value("format").toObject().value("format_name").toString();
    take.frames = stream.value("nb_read_frames").toString().toInt();
    take.duration = probe.value("format").toObject().value("duration").toString().toDouble();
    take.megabytes = double(QFileInfo(take.movie).size()) / 1e6;
    if (screen.changing()) {
        // Each frame's stamp: its 16 squares averaged to one grey each.
        const QByteArray greys =
            run(QStringLiteral("ffmpeg"), {"-v", "error", "-i", take.movie, "-vf",
                                           QStringLiteral("crop=%1:%2:0:0,scale=%3:1:flags=area,format=gray")
                                               .arg(kStampBits * kStampSquare)
                                               .arg(kStampSquare)
                                               .arg(kStampBits),
                                           "-f", "rawvideo", "-"});
        QSet<int> seen;
        int first = -1;
        int last = -1;
        for (qsizetype at = 0; at + kStampBits <= greys.size(); at += kStampBits) {
            const int stamp = stampOf(reinterpret_cast<const unsigned char*>(greys.constData() + at));
            if (stamp < 0) {
                continue;
            }
            seen.insert(stamp);
            first = first < 0 ? stamp : qMin(first, stamp);
            last = qMax(last, stamp);
        }
        take.lost = 0;
        for (int stamp : painted) {
            if (stamp > first && stamp < last && !seen.contains(stamp)) {
                ++take.lost;
            }
        }
    } else if (!reference.isEmpty()) {
        const QString frame = take.movie + QStringLiteral(".png");
        run(QStringLiteral("ffmpeg"),
            {"-v", "error", "-ss", "2", "-i", take.movie, "-frames:v", "1", "-y", frame});
        QByteArray errors;
        run(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-i", frame, "-i", reference, "-lavfi", "ssim", "-f", "null", "-"}, &errors);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(QString::fromLocal8Bit(errors));
        take.ssim = match.hasMatch() ? match.captured(1).toDouble() : -1;
    }
    take.ok = take.frames > 0;
}

template <typename Record>
Take measure(Screen& screen, int seconds, const QString& movie, const QString& reference, Record record) {
    Take take;
    take.movie = movie;
    const double cpuBefore = childrenCpuSeconds();
    const double xBefore = xServerCpuSeconds();
    // ffmpeg writes a report of its run, its frame counts among it, where
    // this names; the command itself stays as it is.
    const QString report = movie + QStringLiteral(".log");
    qputenv("FFREPORT", QStringLiteral("file=%1:level=32").arg(report).toLocal8Bit());
    const qint64 from = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer clock;
    clock.start();
    const bool recorded = record(seconds);
    qunsetenv("FFREPORT");
    if (!recorded) {
        return take;
    }
    take.wall = double(clock.nsecsElapsed()) / 1e9;
    take.cpu = childrenCpuSeconds() - cpuBefore;
    take.xCpu = xServerCpuSeconds() - xBefore;
    QList<int> painted;
    if (screen.changing()) {
        painted = screen.paintedBetween(from, QDateTime::currentMSecsSinceEpoch());
        take.paintedFps = painted.size() / take.wall;
    }
    readCounts(take, report);
    analyse(take, screen, painted, reference);
    return take;
}

// Through the program's own recorder, as the app's channel calls it.
bool recordWithRecorder(int seconds, const QString& movie) {
    FfmpegScreenRecorder recorder;
    const MethodReply started = QCoro::waitFor(
        recorder.handle({QStringLiteral("startRecording"), QVariantMap{{QStringLiteral("path"), movie}}}));
    if (!started.isSuccess()) {
        std::fprintf(stderr, "the recorder did not start: %s\n", qPrintable(started.describe()));
        return false;
    }
    sleepMs(seconds * 1000);
    const MethodReply stopped = QCoro::waitFor(recorder.handle({QStringLiteral("stopRecording"), {}}));
    if (!stopped.isSuccess()) {
        std::fprintf(stderr, "the recording failed: %s\n", qPrintable(stopped.describe()));
        return false;
    }
    return true;
}

// An ffmpeg command of our own, ended as the recorder ends its: "q" on its input.
bool recordWithCommand(int seconds, const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.setStandardOutputFile(QProcess::nullDevice());
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForStarted(10000)) {
        std::fprintf(stderr, "ffmpeg did not start\n");
        return false;
    }
    sleepMs(seconds * 1000);
    ffmpeg.write("q");
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(60000);
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg ended with status %d\n", ffmpeg.exitCode());
        return false;
    }
    return true;
}

void describe(const char* who, const QString& kind, const Take& take) {
    if (!take.ok) {
        std::printf("%-9s %-8s no movie\n", who, qPrintable(kind));
        return;
    }
    std::printf(
        "%-9s %-8s %5.1f %% of a core (%.1f CPU s in %.1f s; X server %.1f %%)  %s in %s  %d frames in "
        "%.2f s (%.2f a second)",
        who, qPrintable(kind), take.cpuShare(), take.cpu, take.wall, take.xCpu / take.wall * 100,
        qPrintable(take.codec), qPrintable(take.container), take.frames, take.duration,
        take.duration > 0 ? take.frames / take.duration : 0);
    std::printf("  ffmpeg dup %d drop %d", take.duplicated, take.dropped);
    if (take.lost >= 0) {
        std::printf("  lost %d  screen painted %.1f a second", take.lost, take.paintedFps);
    }
    if (take.ssim >= 0) {
        std::printf("  SSIM %.4f", take.ssim);
    }
    std::printf("  %.1f MB a minute\n", take.mbPerMinute());
    std::fflush(stdout);
}

QString display() {
    return qEnvironmentVariable("DISPLAY");
}

// One picture of the still screen straight from the X server: what the movie is compared with.
QString referenceOf(const QString& folder) {
    const QString path = folder + QStringLiteral("/screen.png");
    run(QStringLiteral("ffmpeg"),
        {"-v", "error", "-f", "x11grab", "-i", display(), "-frames:v", "1", "-y", path});
    return QFileInfo::exists(path) ? path : QString();
}

int benchRecord(int seconds, int runs, const QString& keep) {
    QTemporaryDir temporary;
    const QString folder = keep.isEmpty() ? temporary.path() : keep;
    QDir().mkpath(folder);
    std::printf("recorder: ffmpeg %s\n",
                qPrintable(FfmpegScreenRecorder::ffmpegArguments(display(), "OUT.mov").join(' ')));
    std::printf("floor:    ffmpeg %s\n", qPrintable(floorArguments(display(), "OUT.mov").join(' ')));
    std::fflush(stdout);
    struct Figures {
        QList<double> cpu, mb, dropped, lost, fps;
    };
    QMap<QString, Figures> ours;
    QMap<QString, Figures> floor;
    for (int round = 0; round < runs; ++round) {
        for (const QString& kind : {QStringLiteral("still"), QStringLiteral("changing")}) {
            Screen screen(kind);
            if (!screen.waitShown()) {
                std::fprintf(stderr, "the %s screen did not show\n", qPrintable(kind));
                return 1;
            }
            const QString reference = screen.changing() ? QString() : referenceOf(folder);
            const QString stem = QStringLiteral("%1/%2-%3-").arg(folder, kind).arg(round);
            auto recorder = [&] {
                return measure(screen, seconds, stem + "recorder.mov", reference,
                               [&](int s) { return recordWithRecorder(s, stem + "recorder.mov"); });
            };
            auto floorTake = [&] {
                return measure(screen, seconds, stem + "floor.mov", reference, [&](int s) {
                    return recordWithCommand(s, floorArguments(display(), stem + "floor.mov"));
                });
            };
            // In turns, so that a load on the machine falls on both alike.
            Take a;
            Take b;
            if (round % 2 == 0) {
                a = recorder();
                b = floorTake();
            } else {
                b = floorTake();
                a = recorder();
            }
            describe("recorder", kind, a);
            describe("floor", kind, b);
            if (!a.ok || !b.ok) {
                return 1;
            }
            for (auto [take, into] : {std::pair{&a, &ours[kind]}, std::pair{&b, &floor[kind]}}) {
                into->cpu << take->cpuShare();
                into->mb << take->mbPerMinute();
                into->dropped << take->duplicated + take->dropped;
                if (take->lost >= 0) {
                    into->lost << take->lost;
                    into->fps << take->paintedFps;
                }
            }
        }
    }
    const char* floorName = "ffmpeg x11grab, libx264 ultrafast";
    for (const QString& kind : {QStringLiteral("still"), QStringLiteral("changing")}) {
        const QByteArray screen = kind.toLatin1() + " 1080p30 screen, 2 cores";
        printAgainstFloor(QByteArray("recording CPU, " + screen).constData(), ours[kind].cpu, floor[kind].cpu,
                          "% of a core", floorName);
        printAgainstFloor(QByteArray("recording size, " + screen).constData(), ours[kind].mb, floor[kind].mb,
                          "MB/min", floorName);
    }
    for (const QString& kind : {QStringLiteral("still"), QStringLiteral("changing")}) {
        const QByteArray name =
            "frames ffmpeg dropped or repeated, " + kind.toLatin1() + " 1080p30 screen, 2 cores";
        printAgainstFloor(name.constData(), ours[kind].dropped, floor[kind].dropped, "frames", floorName);
    }
    printAgainstFloor("screen frames not in the movie, changing 1080p30 screen, 2 cores",
                      ours["changing"].lost, floor["changing"].lost, "frames", floorName);
    printAgainstFloor("recorded program's frames while recording, 2 cores", ours["changing"].fps,
                      floor["changing"].fps, "fps", floorName);
    return 0;
}

int benchTry(int seconds, const QString& kind, QStringList arguments) {
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("try.mov"));
    arguments.replaceInStrings(QStringLiteral("{display}"), display());
    arguments.replaceInStrings(QStringLiteral("{out}"), movie);
    Screen screen(kind);
    if (!screen.waitShown()) {
        return 1;
    }
    const QString reference = screen.changing() ? QString() : referenceOf(folder.path());
    const Take take =
        measure(screen, seconds, movie, reference, [&](int s) { return recordWithCommand(s, arguments); });
    describe("command", kind, take);
    return take.ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const QString mode = arguments.value(0);
    if (mode == QLatin1String("paint") && arguments.size() == 2) {
        ScreenWindow window(arguments.at(1) == QLatin1String("changing"));
        window.showFullScreen();
        return app.exec();
    }
    if (display().isEmpty()) {
        std::fputs("needs an X display: run it through bench/run-recording\n", stderr);
        return 2;
    }
    if (mode == QLatin1String("record")) {
        const int seconds = arguments.size() > 1 ? qMax(1, arguments.at(1).toInt()) : 60;
        const int runs = arguments.size() > 2 ? qMax(1, arguments.at(2).toInt()) : 3;
        return benchRecord(seconds, runs, arguments.value(3));
    }
    if (mode == QLatin1String("try") && arguments.size() > 3) {
        return benchTry(qMax(1, arguments.at(1).toInt()), arguments.at(2), arguments.mid(3));
    }
    std::fputs(
        "usage: bench_recording record [SECONDS] [RUNS] [KEEP_DIR]\n"
        "       bench_recording try SECONDS still|changing FFMPEG_ARG...\n",
        stderr);
    return 2;
}
