#pragma once

#include <QCoroTask>
#include <QString>
#include <stdexcept>

#include "core/method_channel.h"

namespace quibbet {

// The "screen_recorder" channel could not be used at all (no service
// registered, or it does not know the method), as opposed to a failure the
// service itself reports.
class ChannelError : public std::runtime_error {
public:
    explicit ChannelError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Client of the native recording service behind the "screen_recorder" channel.
// It only talks to the service: what follows a start or a stop (the recording
// state, the tray, the shortcut) is the caller's.
class ScreenRecorder {
public:
    static constexpr const char* kChannelName = "screen_recorder";

    // true once the service has started recording. An error the service
    // reports is logged and answers false: nothing records. A channel that
    // cannot be used throws ChannelError.
    static QCoro::Task<bool> startRecording(QString path);
    // An error the service reports is logged and the recording counts as
    // stopped; a channel that cannot be used throws ChannelError.
    static QCoro::Task<void> stopRecording();
};

}  // namespace quibbet
