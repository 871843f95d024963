#include "method_channel.h"

namespace quibbet {
namespace {

QHash<QString, MethodCallHandler>& handlers() {
    static QHash<QString, MethodCallHandler> registry;
    return registry;
}

}  // namespace

MethodReply MethodReply::error(QString code, QString message, QVariant details) {
    MethodReply reply(Kind::Error, std::move(details));
    reply.m_code = std::move(code);
    reply.m_message = std::move(message);
    return reply;
}

QString MethodReply::describe() const {
    switch (m_kind) {
        case Kind::Success:
            return QStringLiteral("success");
        case Kind::Error:
            return QStringLiteral("PlatformException(%1, %2, %3)")
                .arg(m_code, m_message, m_value.isValid() ? m_value.toString() : QStringLiteral("null"));
        case Kind::NotImplemented:
            return QStringLiteral("method not implemented");
        case Kind::NoHandler:
            return QStringLiteral("no handler registered");
    }
    return {};
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
    if (handler) {
        handlers().insert(m_name, std::move(handler));
    } else {
        handlers().remove(m_name);
    }
}

QCoro::Task<MethodReply> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    // A copy: the handler stays alive for this call even if it is replaced
    // while the call is suspended.
    const MethodCallHandler handler = handlers().value(m_name);
    if (!handler) {
        co_return MethodReply::noHandler();
    }
    // Named locals, not temporaries, around the co_await: GCC 12 destroys
    // some temporaries of a co_await expression twice.
    MethodCall call{std::move(method), std::move(arguments)};
    QCoro::Task<MethodReply> pending = handler(std::move(call));
    MethodReply reply = co_await pending;
    co_return reply;
}

void MethodChannel::resetAll() {
    handlers().clear();
}

}  // namespace quibbet
