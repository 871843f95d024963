#include "auth_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "core/async.h"
#include "core/json.h"
#include "core/logging.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"

namespace quibbet {
namespace {

// The renewal in progress, if any, and its outcome for those who wait.
struct Flight : Completion {
    std::optional<HttpResponse> outcome;
};
QPointer<Flight>& currentFlight() {
    static QPointer<Flight> flight;
    return flight;
}

}  // namespace

QCoro::Task<std::optional<HttpResponse>> AuthService::refreshAppToken() {
    if (QPointer<Flight> running = currentFlight()) {
        auto finished = qCoro(static_cast<Completion*>(running.data()), &Completion::finished);
        co_await finished;
        co_return running ? running->outcome : std::nullopt;
    }
    QPointer<Flight> flight = new Flight();
    currentFlight() = flight;
    std::optional<HttpResponse> outcome = co_await renewAppToken();
    flight->outcome = outcome;
    flight->done = true;
    currentFlight() = nullptr;
    Q_EMIT flight->finished(0);
    flight->deleteLater();  // after the waiters have been told (queued before it)
    co_return outcome;
}

QCoro::Task<std::optional<HttpResponse>> AuthService::renewAppToken() {
    try {
        const SessionManagerWrapper session;
        const std::optional<QString> accessToken = co_await session.appToken();
        const std::optional<QString> refreshToken = co_await SecureStorageManager::instance().getAppRefreshToken();
        if (!accessToken || accessToken->isEmpty()) {
            qCDebug(lcBackend) << "No app token available";
        }
        if (!refreshToken || refreshToken->isEmpty()) {
            qCDebug(lcBackend) << "No app refresh token available";
            co_return std::nullopt;
        }
        qCDebug(lcBackend) << "App refresh token is expired";

        QNetworkRequest request(m_builder.refreshAccessToken());
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Accept", "application/json");
        const QByteArray body = json::ObjectWriter().add("appRefreshToken", *refreshToken).toJson();
        HttpResponse response = co_await HttpClient::sendRaw(request, "POST", body);

        const QJsonObject answer = json::parseObject(response.body);
        const QJsonValue error = answer.value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull()) {
            qCDebug(lcBackend).noquote() << "Token refresh error: " + error.toVariant().toString();
            co_return std::nullopt;
        }
        const QJsonObject authData = answer.value(QStringLiteral("auth_data")).toObject();
        const QJsonValue newAccess = authData.value(QStringLiteral("appAccessToken"));
        const QJsonValue newRefresh = authData.value(QStringLiteral("appRefreshToken"));
        if (newAccess.isUndefined() || newAccess.isNull() || newRefresh.isUndefined() || newRefresh.isNull()) {
            qCDebug(lcBackend) << "Invalid token refresh response";
            co_return std::nullopt;
        }
        if (!newAccess.isString() || !newRefresh.isString()) {
            throw JsonReadError(QStringLiteral("auth_data: expected texts"));
        }
        co_await session.setAppToken(newAccess.toString());
        co_await SecureStorageManager::instance().setAppRefreshToken(newRefresh.toString());
        co_return response;
    } catch (const std::exception& error) {
        qCDebug(lcBackend).noquote() << "App Token refresh exception: " + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

}  // namespace quibbet
