#include "portal_request.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QUuid>

namespace quibbet::portal {
namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Where the portal publishes the request: derived from our bus name and the
// token we choose, so we can listen before the call is even made.
QString requestPath(const QString& token) {
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, 1);  // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QString::fromLatin1(kPath) + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

}  // namespace

bool isAvailable() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus) {
        return false;
    }
    // The portal is usually started by the bus on its first call, so at
    // log-in it may not run yet.
    const QString service = QString::fromLatin1(kService);
    return bus->isServiceRegistered(service).value() || bus->activatableServiceNames().value().contains(service);
}

QString newToken() {
    return QStringLiteral("quibbet_") + QUuid::createUuid().toString(QUuid::Id128);
}

QVariant property(const QString& interface, const QString& name) {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QCoro::Task<Answer> request(QString interface, QString method, QVariantList arguments, QVariantMap options,
                            std::chrono::milliseconds limit) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        throw PortalError(QStringLiteral("No session bus for the desktop portal"));
    }
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    const QString service = QString::fromLatin1(kService);
    const QString signal = QStringLiteral("Response");
    const char* slot = SLOT(onResponse(uint, QVariantMap));

    // Only the portal itself may answer: the match names it as the sender.
    // We listen before calling, so an early answer is not missed.
    PortalResponse response;
    QStringList listening{requestPath(token)};
    bus.connect(service, listening.first(), kRequestInterface, signal, &response, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath), interface, method);
    arguments.append(options);
    call.setArguments(arguments);
    QDBusPendingCallWatcher watcher(bus.asyncCall(call));
    if (!watcher.isFinished()) {
        auto called = qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_await called;
    }
    const QDBusPendingReply<QDBusObjectPath> reply = watcher;
    if (!reply.isError() && reply.value().path() != listening.first()) {
        // An older portal publishes the request elsewhere: listen there.
        listening.append(reply.value().path());
        bus.connect(service, listening.last(), kRequestInterface, signal, &response, slot);
    }
    if (!reply.isError() && !response.received) {
        auto answered = qCoro(&response, &PortalResponse::answered, limit);
        co_await answered;
        if (!response.received) {
            // Given up on: whatever the desktop still shows for it goes.
            bus.asyncCall(QDBusMessage::createMethodCall(service, listening.last(), kRequestInterface,
                                                         QStringLiteral("Close")));
        }
    }
    for (const QString& handle : std::as_const(listening)) {
        bus.disconnect(service, handle, kRequestInterface, signal, &response, slot);
    }
    const QString what = interface.section(QLatin1Char('.'), -1) + QLatin1Char('.') + method;
    if (reply.isError()) {
        throw PortalError(QStringLiteral("The desktop portal refused %1: %2").arg(what, reply.error().message()));
    }
    if (!response.received) {
        throw PortalError(QStringLiteral("The desktop portal did not answer %1").arg(what));
    }
    co_return Answer{response.code, response.results};
}

}  // namespace quibbet::portal
