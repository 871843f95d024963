#include "screen_recorder.h"

#include <QVariantMap>

#include "core/logging.h"

namespace quibbet {
namespace {

// A reply without a value is logged as "null", so it can be told from an empty string.
QString textOf(const MethodReply& reply) {
    const QVariant value = reply.value();
    return value.isValid() ? value.toString() : QStringLiteral("null");
}

}  // namespace

QCoro::Task<bool> ScreenRecorder::startRecording(QString path) {
    const MethodChannel channel(QString::fromLatin1(kChannelName));
    const QString method = QStringLiteral("startRecording");
    const QVariant arguments = QVariantMap{{QStringLiteral("path"), path}};
    QCoro::Task<MethodReply> calling = channel.invokeMethod(method, arguments);
    const MethodReply reply = co_await calling;
    switch (reply.kind()) {
        case MethodReply::Kind::Success:
            qCInfo(lcCapture).noquote() << textOf(reply);
            co_return true;
        case MethodReply::Kind::Error:
            qCWarning(lcCapture).noquote()
                << "An error has occured while starting the recording: " + reply.describe();
            // Recorder then clears the recording's name and brings the window back.
            co_return false;
        case MethodReply::Kind::NotImplemented:
        case MethodReply::Kind::NoHandler:
            break;
    }
    throw ChannelError(QStringLiteral("startRecording: ") + reply.describe());
}

QCoro::Task<void> ScreenRecorder::stopRecording() {
    const MethodChannel channel(QString::fromLatin1(kChannelName));
    const QString method = QStringLiteral("stopRecording");
    const QVariant noArguments;
    QCoro::Task<MethodReply> calling = channel.invokeMethod(method, noArguments);
    const MethodReply reply = co_await calling;
    switch (reply.kind()) {
        case MethodReply::Kind::Success:
            qCInfo(lcCapture).noquote() << "Recording stopped " + textOf(reply);
            break;
        // Returning normally lets Recorder go on to add the video and clear its recording state.
        case MethodReply::Kind::Error:
            qCWarning(lcCapture).noquote()
                << "An error has occurred while stopping the recording session : " + reply.describe();
            break;
        case MethodReply::Kind::NotImplemented:
        case MethodReply::Kind::NoHandler:
            // The exception leaves Recorder's name and recording flag as they were, so a later
            // stop can still finish the job.
            throw ChannelError(QStringLiteral("stopRecording: ") + reply.describe());
    }
}

}  // namespace quibbet
