#pragma once

#include <QPointer>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

#include "core/method_channel.h"

class QDBusMessage;
class QDBusServiceWatcher;

namespace quibbet {

// The "screen_recorder" channel on a Wayland desktop, where programs cannot
// read the screen themselves: the desktop portal shares a monitor (its
// ScreenCast session), and GStreamer encodes the PipeWire stream it hands
// over into the same H.264 QuickTime movie as on X11. The encoder runs as a
// child process and is given the stream and the movie as open files, so
// nothing of either is ever parsed from text.
//
// The desktop may end the sharing itself (its own "stop sharing"): the movie
// is finished, and the app is told through the channel "screen_recorder_events"
// ("recordingEnded"), so it stops as if the user had stopped it.
class PortalScreenRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannelName = "screen_recorder";
    static constexpr const char* kEventsChannelName = "screen_recorder_events";

    ~PortalScreenRecorder() override;

    // Registers a recorder that lives as long as the channel's registration.
    static void registerChannel();
    QCoro::Task<MethodReply> handle(MethodCall call);

    // What gst-launch-1.0 is handed: the stream on descriptor 3, the movie on 4.
    // `size`: the monitor's, when the portal says it (an odd side is cropped
    // by a pixel, which H.264 needs).
    static QStringList pipelineArguments(uint node, QSize size);
    bool isRecording() const;

private Q_SLOTS:
    void onSessionClosed(const QDBusMessage& message);

private:
    QCoro::Task<MethodReply> start(QVariant arguments);
    QCoro::Task<MethodReply> stop();
    QCoro::Task<MethodReply> startSharing(QString path);
    void finishEncoding();
    void closeSession();
    // `desktop`: the desktop ended it (its stop, or its portal went away),
    // not a failure of ours.
    void endedByDesktop(const QString& why, bool desktop);
    QString errorTail() const;

    QPointer<QProcess> m_process;
    QPointer<QDBusServiceWatcher> m_portalWatch;
    QString m_path;
    QString m_session;
    QString m_endedBy;  // why the recording ended without a stop, if it did
    bool m_desktopEnded = false;
    bool m_interrupted = false;  // the encoder has had its interrupt: a second one would kill it
    bool m_starting = false;
    bool m_stopping = false;
};

}  // namespace quibbet
