#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

namespace quibbet {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// The answer to a channel call. "Not implemented" (the handler does not know
// the method) and "no handler" (nothing registered under the channel's name)
// are kept apart so a caller can tell a missing platform service from a bug.
class MethodReply {
public:
    enum class Kind { Success, Error, NotImplemented, NoHandler };

    // Nobody answered (yet).
    MethodReply() : MethodReply(Kind::NoHandler, {}) {}

    static MethodReply success(QVariant value = {}) { return MethodReply(Kind::Success, std::move(value)); }
    static MethodReply error(QString code, QString message, QVariant details = {});
    static MethodReply notImplemented() { return MethodReply(Kind::NotImplemented, {}); }
    static MethodReply noHandler() { return MethodReply(Kind::NoHandler, {}); }

    Kind kind() const { return m_kind; }
    bool isSuccess() const { return m_kind == Kind::Success; }
    QVariant value() const { return m_value; }
    QString errorCode() const { return m_code; }
    QString errorMessage() const { return m_message; }
    QVariant errorDetails() const { return m_value; }
    // One line for logs and dialogs.
    QString describe() const;

private:
    MethodReply(Kind kind, QVariant value) : m_kind(kind), m_value(std::move(value)) {}
    Kind m_kind;
    QVariant m_value;  // success value, or error details
    QString m_code;
    QString m_message;
};

using MethodCallHandler = std::function<QCoro::Task<MethodReply>(MethodCall)>;

// A named channel between the app and its host. The host registers a handler
// under a name; the app calls methods on it. Both sides live on the UI thread.
class MethodChannel {
public:
    explicit MethodChannel(QString name) : m_name(std::move(name)) {}

    QString name() const { return m_name; }
    // Replaces the handler registered under this name; an empty handler removes it.
    void setMethodCallHandler(MethodCallHandler handler) const;
    QCoro::Task<MethodReply> invokeMethod(QString method, QVariant arguments = {}) const;

    // Drops every registration (tests).
    static void resetAll();

private:
    QString m_name;
};

}  // namespace quibbet
