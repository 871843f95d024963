#include "ffmpeg_screen_recorder.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <QCoroProcess>
#include <QCoroSignal>
#include <QFileInfo>
#include <QStandardPaths>
#include <chrono>
#include <csignal>
#include <memory>

#include "core/logging.h"
#include "screen_recording.h"
#include "x11_window_settle.h"

namespace quibbet {
namespace {

using namespace std::chrono_literals;

// ffmpeg writes the movie's index when asked to quit; a long recording takes a moment.
constexpr auto kFinishLimit = 20s;
// Limits the wait for the ffmpeg process to launch, not the length of a recording.
constexpr auto kStartLimit = 10s;

}  // namespace

// Blocks for up to five seconds, since no event loop can be counted on here to deliver the exit.
// Without the wait, destroying the QProcess child would kill ffmpeg before the movie is complete.
FfmpegScreenRecorder::~FfmpegScreenRecorder() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // The app is going away mid-recording: end ffmpeg cleanly so the movie is kept.
        m_process->write("q");
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
}

void FfmpegScreenRecorder::registerChannel() {
    watchForHiddenWindows();
    // The handler's copy of the shared pointer keeps the recorder alive after this function
    // returns, so successive calls reach the same recorder and its state.
    auto recorder = std::make_shared<FfmpegScreenRecorder>();
    MethodChannel(QString::fromLatin1(kChannelName)).setMethodCallHandler([recorder](MethodCall call) {
        return recorder->handle(std::move(call));
    });
}

QStringList FfmpegScreenRecorder::ffmpegArguments(const QString& display, const QString& path) {
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error")};
    // The whole desktop of the display (x11grab takes the root window's size),
    // the pointer drawn in, 30 grabs a second.
    arguments << QStringLiteral("-f") << QStringLiteral("x11grab") << QStringLiteral("-draw_mouse")
              << QStringLiteral("1") << QStringLiteral("-framerate") << QStringLiteral("30")
              << QStringLiteral("-i") << display;
    // H.264 wants even sizes: an odd side loses its last pixel instead of the
    // whole picture being resampled, which would blur every letter.
    arguments << QStringLiteral("-vf") << QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2");
    // The recording shares the machine with the program whose bug it shows, so
    // the encoder is x264's cheapest, ultrafast, with two of what it leaves out
    // put back because they cost little and halve the size of a busy screen's
    // movie: arithmetic coding, and two B-frames between references. Quality
    // 23 keeps 9-point text sharp. Two threads: a busy frame may take a second
    // core, never all of a large machine's.
    arguments << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
              << QStringLiteral("ultrafast") << QStringLiteral("-x264-params")
              << QStringLiteral("cabac=1:bframes=2") << QStringLiteral("-crf") << QStringLiteral("23")
              << QStringLiteral("-threads") << QStringLiteral("2");
    // yuv420p plays everywhere.
    arguments << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-f")
              << QStringLiteral("mov") << QStringLiteral("-y") << path;
    return arguments;
}

// A process still launching counts as recording too, because its state is Starting rather than
// NotRunning.
bool FfmpegScreenRecorder::isRecording() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

QCoro::Task<MethodReply> FfmpegScreenRecorder::handle(MethodCall call) {
    return recording::dispatch(
        std::move(call), [this](QVariant arguments) { return start(std::move(arguments)); },
        [this] { return stop(); });
}

QString FfmpegScreenRecorder::errorTail() const {
    if (!m_process) {
        return {};
    }
    const QString text = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
    return text.right(500);
}

QCoro::Task<MethodReply> FfmpegScreenRecorder::start(QVariant arguments) {
    const QString code = QStringLiteral("START_FAILED");
    QString path;
    if (std::optional<MethodReply> refused = recording::checkTarget(arguments, path)) {
        co_return *refused;
    }
    if (isRecording() || m_starting) {
        co_return MethodReply::error(QStringLiteral("ALREADY_RECORDING"),
                                     QStringLiteral("A recording is already running into ") + m_path);
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        co_return MethodReply::error(QStringLiteral("FFMPEG_MISSING"),
                                     QStringLiteral("ffmpeg is not installed (Debian package ffmpeg)"));
    }
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        co_return MethodReply::error(QStringLiteral("NO_DISPLAY"), QStringLiteral("No X display to record"));
    }

    // The app's window has just been hidden: the movie starts without it.
    m_starting = true;
    m_path = path;
    QCoro::Task<void> settling = waitUntilHiddenWindowsAreGone();
    co_await settling;
    m_starting = false;

    if (m_process) {
        m_process->deleteLater();
    }
    m_process = new QProcess(this);
    QPointer<QProcess> process = m_process;
    process->setProgram(ffmpeg);
    process->setArguments(ffmpegArguments(display, path));
    process->setStandardOutputFile(QProcess::nullDevice());
    const pid_t parent = getpid();
    process->setChildProcessModifier([parent] {
        // Should the app die without stopping it, ffmpeg gets an interrupt,
        // finishes the movie and ends, instead of recording on forever.
        prctl(PR_SET_PDEATHSIG, SIGINT);
        if (getppid() != parent) {
            raise(SIGINT);
        }
    });
    connect(process, &QProcess::finished, this, [this, process](int status, QProcess::ExitStatus) {
        if (status != 0 && process == m_process) {
            qCWarning(lcRunner).noquote() << "ffmpeg ended with status" << status << errorTail();
        }
    });
    auto coProcess = qCoro(process.data());
    QCoro::Task<bool> starting = coProcess.start(QIODevice::ReadWrite, kStartLimit);
    const bool started = co_await starting;
    if (!started) {
        const QString message = process ? process->errorString() : QStringLiteral("ffmpeg went away");
        co_return MethodReply::error(code, QStringLiteral("ffmpeg did not start: ") + message);
    }
    qCInfo(lcRunner).noquote() << "Recording the screen into" << path;
    co_return MethodReply::success(QStringLiteral("Recording started"));
}

QCoro::Task<MethodReply> FfmpegScreenRecorder::stop() {
    if (!m_process) {
        co_return MethodReply::error(QStringLiteral("NOT_RECORDING"),
                                     QStringLiteral("No recording is running"));
    }
    QPointer<QProcess> process = m_process;
    // ffmpeg may have ended by itself, for example on an error. The wait is skipped then and its
    // exit is judged below like any other.
    if (process->state() != QProcess::NotRunning) {
        // "q" on its input makes ffmpeg finish the movie as it would at its end.
        process->write("q");
        process->closeWriteChannel();
        auto coProcess = qCoro(process.data());
        QCoro::Task<bool> finishing = coProcess.waitForFinished(kFinishLimit);
        const bool finished = co_await finishing;
        if (!finished && process) {
            process->kill();
            co_return MethodReply::error(QStringLiteral("STOP_FAILED"),
                                         QStringLiteral("ffmpeg did not finish the movie in time"));
        }
    }
    if (!process) {
        co_return MethodReply::error(QStringLiteral("STOP_FAILED"), QStringLiteral("ffmpeg went away"));
    }
    // Everything the reply needs is read before the cleanup: errorTail() goes through m_process,
    // and m_path is about to be cleared.
    const int status = process->exitCode();
    const bool crashed = process->exitStatus() != QProcess::NormalExit;
    const QString tail = errorTail();
    const QString path = m_path;
    process->deleteLater();
    m_process = nullptr;
    m_path.clear();
    if (crashed || status != 0) {
        co_return MethodReply::error(QStringLiteral("RECORDING_FAILED"),
                                     QStringLiteral("ffmpeg ended with status %1: %2").arg(status).arg(tail));
    }
    // A clean exit alone is not taken as proof of a movie; the file itself has to be there before
    // its path is returned.
    if (!QFileInfo(path).isFile()) {
        co_return MethodReply::error(QStringLiteral("RECORDING_FAILED"),
                                     QStringLiteral("No movie at ") + path);
    }
    co_return MethodReply::success(path);
}

}  // namespace quibbet
