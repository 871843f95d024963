#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <optional>

#include "core/method_channel.h"

namespace quibbet::recording {

// The movie file a "startRecording" call names: an absolute path in an
// existing folder. Sets `path` and answers nothing when it is one, else the
// error the channel answers with.
std::optional<MethodReply> checkTarget(const QVariant& arguments, QString& path);

// A "screen_recorder" call handed to the recorder's start or stop.
template <typename Start, typename Stop>
QCoro::Task<MethodReply> dispatch(MethodCall call, Start start, Stop stop) {
    if (call.method == QLatin1String("startRecording")) {
        QCoro::Task<MethodReply> starting = start(call.arguments);
        MethodReply reply = co_await starting;
        co_return reply;
    }
    if (call.method == QLatin1String("stopRecording")) {
        QCoro::Task<MethodReply> stopping = stop();
        MethodReply reply = co_await stopping;
        co_return reply;
    }
    co_return MethodReply::notImplemented();
}

}  // namespace quibbet::recording
