#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QCoroTask>
#include <chrono>
#include <stdexcept>

namespace quibbet {

// The desktop portal: how sandboxes and Wayland programs reach the screen.
namespace portal {

inline constexpr const char* kService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPath = "/org/freedesktop/portal/desktop";

// A portal request that was refused or never answered.
class PortalError : public std::runtime_error {
public:
    explicit PortalError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The answer to one request: 0 done, 1 cancelled by the user, 2 failed.
struct Answer {
    uint code = 2;
    QVariantMap results;
};

// Whether a portal answers on the session bus.
bool isAvailable();
// A fresh token for `handle_token` and `session_handle_token`.
QString newToken();
// A property of one of the portal's interfaces (e.g. ScreenCast's
// AvailableCursorModes); invalid when the portal does not have it.
QVariant property(const QString& interface, const QString& name);

// Calls `method` of `interface`, whose last argument is the options map, and
// waits for the answer the portal sends on the request object (the call
// itself only returns that object). A call the portal refuses, or one it does
// not answer within `limit`, throws PortalError.
QCoro::Task<Answer> request(QString interface, QString method, QVariantList arguments, QVariantMap options,
                            std::chrono::milliseconds limit);

}  // namespace portal

// Keeps the answer of one portal request, which may come before anyone waits for it.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool received = false;
    uint code = 2;  // 0 done, 1 cancelled by the user, 2 failed
    QVariantMap results;

public Q_SLOTS:
    void onResponse(uint response, const QVariantMap& answer) {
        if (!received) {
            received = true;
            code = response;
            results = answer;
            Q_EMIT answered();
        }
    }

Q_SIGNALS:
    void answered();
};

}  // namespace quibbet
