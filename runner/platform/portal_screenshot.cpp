#include "portal_screenshot.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <stdexcept>

#include "core/file_io.h"
#include "core/logging.h"

namespace quibbet {
namespace {

using namespace std::chrono_literals;

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The user may take their time picking a region.
constexpr auto kAnswerLimit = 10min;

// Where the portal publishes the request: derived from our bus name and the
// token we choose, so we can listen before the call is even made.
QString requestPath(const QString& token) {
    QString sender = QDBusConnection::sessionBus().baseService();
    sender.remove(0, 1);  // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

}  // namespace

bool PortalScreenshotService::isAvailable() {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QString::fromLatin1(kPortalService)).value();
}

QCoro::Task<bool> PortalScreenshotService::isAccessAllowed() {
    co_return true;
}

QCoro::Task<void> PortalScreenshotService::requestAccess(bool) {
    co_return;
}

QCoro::Task<void> PortalScreenshotService::captureRegion(QString path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        throw std::runtime_error("No session bus for the screenshot portal");
    }
    const QString token = QStringLiteral("quibbet_") + QUuid::createUuid().toString(QUuid::Id128);
    const QString service = QString::fromLatin1(kPortalService);
    const QString signal = QStringLiteral("Response");
    const char* slot = SLOT(onResponse(uint, QVariantMap));

    // Only the portal itself may answer: the match names it as the sender.
    // We listen before calling, so an early answer is not missed.
    PortalResponse response;
    QStringList listening{requestPath(token)};
    bus.connect(service, listening.first(), kRequestInterface, signal, &response, slot);

    QDBusMessage call = QDBusMessage::createMethodCall(service, kPortalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    const QVariantMap options{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("interactive"), true},
                              {QStringLiteral("modal"), true}};
    call << QString() << options;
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
        auto answered = qCoro(&response, &PortalResponse::answered, kAnswerLimit);
        co_await answered;
    }
    for (const QString& handle : std::as_const(listening)) {
        bus.disconnect(service, handle, kRequestInterface, signal, &response, slot);
    }

    if (reply.isError()) {
        throw std::runtime_error(
            QString(QStringLiteral("The screenshot portal refused: ") + reply.error().message())
                .toStdString());
    }
    if (!response.received) {
        throw std::runtime_error("The screenshot portal did not answer");
    }
    if (response.code == 1) {
        co_return;  // the user cancelled: nothing is written
    }
    if (response.code != 0) {
        throw std::runtime_error("The screenshot portal could not take the screenshot");
    }
    const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        throw std::runtime_error(
            QString(QStringLiteral("The screenshot portal answered no file: ") + uri.toString())
                .toStdString());
    }
    // The portal keeps its own copy where the desktop puts screenshots.
    writeFileAtomically(path, readWholeFile(uri.toLocalFile()));
}

}  // namespace quibbet
