#pragma once

#include <QPointer>
#include <QProcess>
#include <QStringList>

#include "core/method_channel.h"

namespace quibbet {

// The "screen_recorder" channel on X11: ffmpeg grabs the whole desktop
// (x11grab) into an H.264 QuickTime movie. "startRecording" answers as soon as
// ffmpeg runs; "stopRecording" asks it to finish, so the movie's index is
// written and the file plays, and answers once it has.
class FfmpegScreenRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kChannelName = "screen_recorder";

    ~FfmpegScreenRecorder() override;

    // Registers a recorder that lives as long as the channel's registration.
    static void registerChannel();
    QCoro::Task<MethodReply> handle(MethodCall call);

    // The arguments handed to ffmpeg, in order; never parsed by a shell.
    static QStringList ffmpegArguments(const QString& display, const QString& path);
    bool isRecording() const;

private:
    QCoro::Task<MethodReply> start(QVariant arguments);
    QCoro::Task<MethodReply> stop();
    QString errorTail() const;

    QPointer<QProcess> m_process;
    QString m_path;
    bool m_starting = false;
};

}  // namespace quibbet
