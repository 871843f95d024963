#include "screen_recorder.h"

#include <QVariantMap>

#include "capture_log.h"
#include "tray/hot_key_controller.h"
#include "tray/system_tray_manager.h"

namespace quibbet {
namespace {

QString textOf(const MethodReply& reply) {
    const QVariant value = reply.value();
    return value.isValid() ? value.toString() : QStringLiteral("null");
}

}  // namespace

QCoro::Task<void> ScreenRecorder::startRecording(QString path) {
    const MethodChannel channel(QString::fromLatin1(kChannelName));
    const QString method = QStringLiteral("startRecording");
    const QVariant arguments = QVariantMap{{QStringLiteral("path"), path}};
    QCoro::Task<MethodReply> calling = channel.invokeMethod(method, arguments);
    const MethodReply reply = co_await calling;
    switch (reply.kind()) {
        case MethodReply::Kind::Success:
            qCInfo(lcCapture).noquote() << textOf(reply);
            break;
        case MethodReply::Kind::Error:
            qCWarning(lcCapture).noquote()
                << "An error has occured while starting the recording: " + reply.describe();
            break;
        case MethodReply::Kind::NotImplemented:
        case MethodReply::Kind::NoHandler:
            throw ChannelError(QStringLiteral("startRecording: ") + reply.describe());
    }
    SystemTrayManager::instance().showRecordingBehaviour();
    HotKeyController::instance().registerStopHotkey();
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
        case MethodReply::Kind::Error:
            qCWarning(lcCapture).noquote()
                << "An error has occurred while stopping the recording session : " + reply.describe();
            break;
        case MethodReply::Kind::NotImplemented:
        case MethodReply::Kind::NoHandler:
            throw ChannelError(QStringLiteral("stopRecording: ") + reply.describe());
    }
    HotKeyController::instance().unregisterStopHotkey();
    SystemTrayManager::instance().showLoggedInBehavior();
}

}  // namespace quibbet
