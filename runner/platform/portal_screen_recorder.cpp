#include "portal_screen_recorder.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <chrono>
#include <csignal>
#include <memory>
#include <utility>

#include "core/detached_task.h"
#include "core/logging.h"
#include "portal_request.h"
#include "screen_recording.h"

namespace quibbet {
namespace {

using namespace std::chrono_literals;

const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// The desktop may ask the user which monitor to share.
constexpr auto kAnswerLimit = 2min;
constexpr auto kStartLimit = 10s;
// GStreamer ends the movie's last fragment when the stream ends.
constexpr auto kFinishLimit = 10s;
constexpr int kStreamFd = 3;
constexpr int kMovieFd = 4;

struct Stream {
    uint node = 0;
    QSize size;
};

// The streams of a started ScreenCast session: a(ua{sv}).
QList<Stream> streamsOf(const QVariant& value) {
    QList<Stream> streams;
    const auto argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("a(ua{sv})")) {
        return streams;
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        Stream stream;
        QVariantMap properties;
        argument.beginStructure();
        argument >> stream.node >> properties;
        argument.endStructure();
        const auto size = properties.value(QStringLiteral("size")).value<QDBusArgument>();
        if (size.currentSignature() == QLatin1String("(ii)")) {
            int width = 0;
            int height = 0;
            size.beginStructure();
            size >> width >> height;
            size.endStructure();
            stream.size = QSize(width, height);
        }
        streams.append(stream);
    }
    argument.endArray();
    return streams;
}

// A descriptor number no standard stream can take, so moving the two into
// place in the child never overwrites one with the other.
int highCopyOf(int fd) {
    return fcntl(fd, F_DUPFD_CLOEXEC, 10);
}

}  // namespace

PortalScreenRecorder::~PortalScreenRecorder() {
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // The app is going away mid-recording: end the stream cleanly so the movie is kept.
        finishEncoding();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }
    closeSession();
}

void PortalScreenRecorder::registerChannel() {
    auto recorder = std::make_shared<PortalScreenRecorder>();
    MethodChannel(QString::fromLatin1(kChannelName)).setMethodCallHandler([recorder](MethodCall call) {
        return recorder->handle(std::move(call));
    });
}

QStringList PortalScreenRecorder::pipelineArguments(uint node, QSize size) {
    QStringList arguments{
        QStringLiteral("-e"),  // an interrupt ends the stream, so the movie is finished, not cut
        QStringLiteral("-q"),
        QStringLiteral("pipewiresrc"),
        QStringLiteral("fd=%1").arg(kStreamFd),
        QStringLiteral("path=%1").arg(node),
        // The desktop sends a frame only when something changed: the last one
        // is sent again, timed, so a still screen still makes a movie of its length.
        QStringLiteral("do-timestamp=true"),
        QStringLiteral("keepalive-time=100"),
        QStringLiteral("always-copy=true"),
        QStringLiteral("!"),
        QStringLiteral("videorate"),
        QStringLiteral("!"),
        QStringLiteral("video/x-raw,framerate=30/1"),
        QStringLiteral("!"),
        QStringLiteral("videoconvert"),
        QStringLiteral("!"),
    };
    if (size.isValid() && (size.width() % 2 != 0 || size.height() % 2 != 0)) {
        arguments << QStringLiteral("videocrop") << QStringLiteral("right=%1").arg(size.width() % 2)
                  << QStringLiteral("bottom=%1").arg(size.height() % 2) << QStringLiteral("!");
    }
    // The same encoding as the X11 recorder's, for the same reasons: H.264 in
    // yuv420p, ultrafast with arithmetic coding and two B-frames, quality 23,
    // at most two threads.
    arguments << QStringLiteral("video/x-raw,format=I420") << QStringLiteral("!") << QStringLiteral("x264enc")
              << QStringLiteral("speed-preset=ultrafast") << QStringLiteral("cabac=true")
              << QStringLiteral("bframes=2") << QStringLiteral("threads=2") << QStringLiteral("pass=qual")
              << QStringLiteral("quantizer=23")
              // A key frame every two seconds: a fragment needs none of its own
              // (its frames go on from the fragment before), and on a still
              // screen the key frames are nearly all of the movie, so one a
              // second would double its size.
              << QStringLiteral("key-int-max=60") << QStringLiteral("!")
              // In one-second fragments: should the stream die under it and the
              // encoder have to be killed, the movie up to then still plays.
              << QStringLiteral("qtmux") << QStringLiteral("fragment-duration=1000") << QStringLiteral("!")
              << QStringLiteral("fdsink") << QStringLiteral("fd=%1").arg(kMovieFd);
    return arguments;
}

bool PortalScreenRecorder::isRecording() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

QCoro::Task<MethodReply> PortalScreenRecorder::handle(MethodCall call) {
    return recording::dispatch(
        std::move(call), [this](QVariant arguments) { return start(std::move(arguments)); },
        [this] { return stop(); });
}

QString PortalScreenRecorder::errorTail() const {
    if (!m_process) {
        return {};
    }
    return QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed().right(500);
}

QCoro::Task<MethodReply> PortalScreenRecorder::start(QVariant arguments) {
    QString path;
    if (std::optional<MethodReply> refused = recording::checkTarget(arguments, path)) {
        co_return *refused;
    }
    if (isRecording() || m_starting) {
        co_return MethodReply::error(QStringLiteral("ALREADY_RECORDING"),
                                     QStringLiteral("A recording is already running into ") + m_path);
    }
    m_starting = true;
    QCoro::Task<MethodReply> sharing = startSharing(path);
    MethodReply reply;
    try {
        reply = co_await sharing;
    } catch (const portal::PortalError& error) {
        reply = MethodReply::error(QStringLiteral("START_FAILED"), QString::fromUtf8(error.what()));
    }
    m_starting = false;
    if (reply.kind() != MethodReply::Kind::Success) {
        closeSession();
    }
    co_return reply;
}

QCoro::Task<MethodReply> PortalScreenRecorder::startSharing(QString path) {
    const QString code = QStringLiteral("START_FAILED");
    const QString gstLaunch = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (gstLaunch.isEmpty()) {
        co_return MethodReply::error(
            QStringLiteral("GSTREAMER_MISSING"),
            QStringLiteral("gst-launch-1.0 is not installed (Debian package gstreamer1.0-tools)"));
    }
    if (!portal::isAvailable()) {
        co_return MethodReply::error(QStringLiteral("NO_PORTAL"),
                                     QStringLiteral("No desktop portal shares the screen on this desktop"));
    }

    // A session left from a recording that ended by itself goes first.
    closeSession();
    // A session, one monitor in it, the cursor drawn into the picture where the desktop offers that.
    QCoro::Task<portal::Answer> creating =
        portal::request(kScreenCast, QStringLiteral("CreateSession"), {},
                        {{QStringLiteral("session_handle_token"), portal::newToken()}}, kAnswerLimit);
    const portal::Answer created = co_await creating;
    if (created.code != 0) {
        co_return MethodReply::error(code, QStringLiteral("The desktop would not start screen sharing"));
    }
    m_session = created.results.value(QStringLiteral("session_handle")).toString();
    if (m_session.isEmpty()) {
        co_return MethodReply::error(code, QStringLiteral("The desktop portal answered no session"));
    }
    QDBusConnection::sessionBus().connect(QString::fromLatin1(portal::kService), m_session, kSession,
                                          QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    // A portal that goes away takes the sharing with it, without a word.
    if (!m_portalWatch) {
        m_portalWatch = new QDBusServiceWatcher(QString::fromLatin1(portal::kService), QDBusConnection::sessionBus(),
                                                QDBusServiceWatcher::WatchForUnregistration, this);
        connect(m_portalWatch, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            m_session.clear();
            if (!m_stopping && isRecording()) {
                qCWarning(lcRunner) << "The desktop portal went away while sharing the screen";
                endedByDesktop(QStringLiteral("the desktop portal went away"), true);
            }
        });
    }
    constexpr uint kMonitor = 1;
    constexpr uint kCursorHidden = 1;
    constexpr uint kCursorEmbedded = 2;
    const uint cursorModes = portal::property(kScreenCast, QStringLiteral("AvailableCursorModes")).toUInt();
    QVariantMap sources{{QStringLiteral("types"), kMonitor}, {QStringLiteral("multiple"), false}};
    if (cursorModes & kCursorEmbedded) {
        sources.insert(QStringLiteral("cursor_mode"), kCursorEmbedded);
    } else if (cursorModes & kCursorHidden) {
        sources.insert(QStringLiteral("cursor_mode"), kCursorHidden);
    }
    QCoro::Task<portal::Answer> selecting = portal::request(
        kScreenCast, QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(m_session))}, sources,
        kAnswerLimit);
    const portal::Answer selected = co_await selecting;
    if (selected.code != 0) {
        co_return MethodReply::error(code, selected.code == 1
                                               ? QStringLiteral("Screen sharing was refused on the desktop")
                                               : QStringLiteral("The desktop could not choose a monitor"));
    }
    QCoro::Task<portal::Answer> starting =
        portal::request(kScreenCast, QStringLiteral("Start"),
                        {QVariant::fromValue(QDBusObjectPath(m_session)), QString()}, {}, kAnswerLimit);
    const portal::Answer started = co_await starting;
    if (started.code != 0) {
        co_return MethodReply::error(code, started.code == 1
                                               ? QStringLiteral("Screen sharing was refused on the desktop")
                                               : QStringLiteral("The desktop could not share the screen"));
    }
    const QList<Stream> streams = streamsOf(started.results.value(QStringLiteral("streams")));
    if (streams.isEmpty()) {
        co_return MethodReply::error(code, QStringLiteral("The desktop shared no stream"));
    }

    // The stream is reached through a PipeWire connection the portal opens for us.
    QDBusMessage remoteCall = QDBusMessage::createMethodCall(
        QString::fromLatin1(portal::kService), QString::fromLatin1(portal::kPath), kScreenCast,
        QStringLiteral("OpenPipeWireRemote"));
    remoteCall << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(remoteCall));
    if (!watcher.isFinished()) {
        auto opened = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await opened;
    }
    const QDBusPendingReply<QDBusUnixFileDescriptor> remote = watcher;
    if (remote.isError() || !remote.value().isValid()) {
        co_return MethodReply::error(code, QStringLiteral("The desktop portal gave no PipeWire connection: ") +
                                               remote.error().message());
    }

    const int movie = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (movie < 0) {
        co_return MethodReply::error(code, QStringLiteral("Cannot write %1: %2").arg(path, qt_error_string(errno)));
    }
    const int streamCopy = highCopyOf(remote.value().fileDescriptor());
    const int movieCopy = highCopyOf(movie);
    ::close(movie);
    struct Closing {
        int a;
        int b;
        ~Closing() {
            if (a >= 0) ::close(a);
            if (b >= 0) ::close(b);
        }
    } closing{streamCopy, movieCopy};
    if (streamCopy < 0 || movieCopy < 0) {
        co_return MethodReply::error(code, QStringLiteral("Out of file descriptors"));
    }

    if (m_process) {
        m_process->deleteLater();
    }
    m_process = new QProcess(this);
    m_interrupted = false;
    m_desktopEnded = false;
    QPointer<QProcess> process = m_process;
    process->setProgram(gstLaunch);
    process->setArguments(pipelineArguments(streams.first().node, streams.first().size));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    const pid_t parent = getpid();
    process->setChildProcessModifier([parent, streamCopy, movieCopy] {
        // The two open files become descriptors 3 and 4 (dup2 leaves them open across exec).
        if (dup2(streamCopy, kStreamFd) < 0 || dup2(movieCopy, kMovieFd) < 0) {
            _exit(127);
        }
        // Should the app die without stopping it, the encoder gets an
        // interrupt, finishes the movie and ends.
        prctl(PR_SET_PDEATHSIG, SIGINT);
        if (getppid() != parent) {
            raise(SIGINT);
        }
    });
    connect(process, &QProcess::finished, this, [this, process](int status, QProcess::ExitStatus) {
        if (process != m_process || m_stopping) {
            return;
        }
        qCWarning(lcRunner).noquote() << "The screen recording ended by itself with status" << status
                                      << errorTail();
        endedByDesktop(QStringLiteral("the encoder ended"), false);
    });
    m_path = path;
    m_endedBy.clear();
    auto coProcess = qCoro(process.data());
    QCoro::Task<bool> launching = coProcess.start(QIODevice::ReadOnly, kStartLimit);
    const bool launched = co_await launching;
    if (!launched) {
        const QString message = process ? process->errorString() : QStringLiteral("it went away");
        co_return MethodReply::error(code, QStringLiteral("gst-launch-1.0 did not start: ") + message);
    }
    if (!m_endedBy.isEmpty() || !isRecording()) {
        // Over before it was under way: no recording to report as started.
        const QString why = m_endedBy.isEmpty() ? QStringLiteral("the encoder ended") : m_endedBy;
        const QString tail = errorTail();
        if (isRecording()) {
            process->kill();
        }
        m_path.clear();
        m_endedBy.clear();
        co_return MethodReply::error(code, QStringLiteral("The recording ended at once: %1 %2").arg(why, tail));
    }
    qCInfo(lcRunner).noquote() << "Recording the shared screen (PipeWire node" << streams.first().node << ") into"
                               << path;
    co_return MethodReply::success(QStringLiteral("Recording started"));
}

void PortalScreenRecorder::finishEncoding() {
    // gst-launch takes the first interrupt as "end the stream" and dies of the second.
    if (isRecording() && !std::exchange(m_interrupted, true)) {
        kill(static_cast<pid_t>(m_process->processId()), SIGINT);
    }
}

void PortalScreenRecorder::closeSession() {
    if (m_session.isEmpty()) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(QString::fromLatin1(portal::kService), m_session, kSession, QStringLiteral("Closed"), this,
                   SLOT(onSessionClosed(QDBusMessage)));
    bus.asyncCall(QDBusMessage::createMethodCall(QString::fromLatin1(portal::kService), m_session, kSession,
                                                 QStringLiteral("Close")));
    m_session.clear();
}

void PortalScreenRecorder::onSessionClosed(const QDBusMessage& message) {
    if (m_session.isEmpty() || message.path() != m_session) {
        return;  // a session of an earlier recording
    }
    qCInfo(lcRunner) << "The desktop stopped sharing the screen";
    m_session.clear();
    if (!m_stopping) {
        endedByDesktop(QStringLiteral("the desktop stopped sharing the screen"), true);
    }
}

void PortalScreenRecorder::endedByDesktop(const QString& why, bool desktop) {
    if (!m_endedBy.isEmpty() || m_path.isEmpty()) {
        return;
    }
    m_endedBy = why;
    m_desktopEnded = desktop;
    if (m_starting) {
        return;  // the start answers with the failure itself
    }
    // What was recorded so far is finished into a playable movie; the app
    // then stops the recording as the user would have.
    finishEncoding();
    const MethodChannel events(QString::fromLatin1(kEventsChannelName));
    runDetached(
        [](MethodChannel channel, QString reason) -> QCoro::Task<void> {
            QCoro::Task<MethodReply> telling =
                channel.invokeMethod(QStringLiteral("recordingEnded"), QVariantMap{{QStringLiteral("reason"), reason}});
            co_await telling;
        }(events, why),
        QStringLiteral("Telling the app the recording ended failed:"), lcRunner());
}

QCoro::Task<MethodReply> PortalScreenRecorder::stop() {
    if (!m_process) {
        co_return MethodReply::error(QStringLiteral("NOT_RECORDING"), QStringLiteral("No recording is running"));
    }
    if (m_stopping) {
        co_return MethodReply::error(QStringLiteral("STOP_IN_PROGRESS"), QStringLiteral("The recording is stopping"));
    }
    QPointer<QProcess> process = m_process;
    m_stopping = true;
    struct Stopping {
        bool* flag;
        ~Stopping() { *flag = false; }
    } stopping{&m_stopping};
    bool killed = false;
    if (process->state() != QProcess::NotRunning) {
        finishEncoding();
        auto coProcess = qCoro(process.data());
        QCoro::Task<bool> finishing = coProcess.waitForFinished(kFinishLimit);
        const bool finished = co_await finishing;
        if (!finished && process) {
            // The stream is gone without an end (its desktop side died): the
            // encoder waits for frames that never come. Its fragments so far
            // are the movie.
            qCWarning(lcRunner) << "The screen recording did not end in time; its movie ends at the last fragment";
            process->kill();
            auto killing = qCoro(process.data());
            QCoro::Task<bool> ending = killing.waitForFinished(kFinishLimit);
            co_await ending;
            killed = true;
        }
    }
    closeSession();
    if (!process) {
        co_return MethodReply::error(QStringLiteral("STOP_FAILED"), QStringLiteral("GStreamer went away"));
    }
    // Once the desktop has ended the sharing, the encoder may end with the
    // stream's error: the fragments it wrote are the movie all the same.
    const bool endedByDesktop = !m_endedBy.isEmpty() && m_desktopEnded;
    const int status = process->exitCode();
    const bool crashed = process->exitStatus() != QProcess::NormalExit;
    const QString tail = errorTail();
    const QString path = m_path;
    process->deleteLater();
    m_process = nullptr;
    m_path.clear();
    m_endedBy.clear();
    if ((crashed || status != 0) && (killed || endedByDesktop)) {
        qCWarning(lcRunner).noquote() << "The screen recording's encoder ended with status" << status << tail;
    } else if (crashed || status != 0) {
        co_return MethodReply::error(QStringLiteral("RECORDING_FAILED"),
                                     QStringLiteral("GStreamer ended with status %1: %2").arg(status).arg(tail));
    }
    if (QFileInfo(path).size() <= 0) {
        co_return MethodReply::error(QStringLiteral("RECORDING_FAILED"), QStringLiteral("No movie at ") + path);
    }
    co_return MethodReply::success(path);
}

}  // namespace quibbet
