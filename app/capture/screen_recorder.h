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
// Starting switches the tray to its recording menu and takes the stop
// shortcut; stopping gives both back.
class ScreenRecorder {
public:
    static constexpr const char* kChannelName = "screen_recorder";

    // An error the service reports is logged and the recording counts as
    // started; a channel that cannot be used throws ChannelError.
    static QCoro::Task<void> startRecording(QString path);
    // Likewise for stopping.
    static QCoro::Task<void> stopRecording();
};

}  // namespace quibbet
