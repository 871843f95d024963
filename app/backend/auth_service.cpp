#include "auth_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "core/app_config.h"
#include "core/async.h"
#include "core/json.h"
#include "core/logging.h"
#include "persistence/account_service.h"
#include "persistence/secure_storage_manager.h"

namespace quibbet {
namespace {

// A renewal in progress, if any, and its outcome for those who wait.
struct Flight : Completion {
    // Must be set before finished is emitted, because a waiter reads it as soon as it resumes.
    // Empty stands for a failed renewal.
    std::optional<HttpResponse> outcome;
};
// A QPointer turns null by itself when its Flight is deleted, so the slot cannot keep a dangling
// pointer.
QPointer<Flight>& appFlight() {
    static QPointer<Flight> flight;
    return flight;
}
QPointer<Flight>& atlassianFlight() {
    static QPointer<Flight> flight;
    return flight;
}

// Runs `renew` unless a renewal of the same kind is running; then waits for
// that one and shares its outcome.
template <typename Renew>
QCoro::Task<std::optional<HttpResponse>> singleFlight(QPointer<Flight>& slot, Renew renew) {
    // The waiter keeps its own pointer to the flight, since the slot is already cleared when the
    // signal comes.
    if (QPointer<Flight> running = slot) {
        auto finished = qCoro(static_cast<Completion*>(running.data()), &Completion::finished);
        co_await finished;
        // The flight may have been destroyed during the wait; the waiter then reports a failed
        // renewal instead of reading through a null pointer.
        co_return running ? running->outcome : std::nullopt;
    }
    QPointer<Flight> flight = new Flight();
    // Nothing suspends between the test above and this assignment, so two callers cannot both
    // start a renewal.
    slot = flight;
    // `renew` has to report failure as an empty result. An exception passing through here would
    // skip the clearing of the slot and the signal, and later callers would wait for a flight that
    // has ended.
    std::optional<HttpResponse> outcome = co_await renew();
    flight->outcome = outcome;
    flight->done = true;
    // Cleared before the signal, so that a caller who finds the shared outcome unusable and asks
    // again starts a new flight rather than joining the finished one.
    slot = nullptr;
    Q_EMIT flight->finished(0);
    flight->deleteLater();  // after the waiters have been told (queued before it)
    co_return outcome;
}

// Sends a renewal (JSON, straight to the server: no handler, no retry) and
// reads its answer whatever the status. Nothing, with the log line, when the
// answer carries an "error".
QCoro::Task<std::optional<std::pair<HttpResponse, QJsonObject>>> postRenewal(QUrl url, QByteArray body) {
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    HttpResponse response = co_await HttpClient::sendRaw(request, "POST", body);
    QJsonObject answer = json::parseObject(response.body);
    const QJsonValue error = answer.value(QStringLiteral("error"));
    // A null "error" counts as none: {"error":null} is passed on, while {"error":"invalid_grant"}
    // is logged and ends the renewal. An error status without this member also goes on, and the
    // caller's check of the tokens decides.
    if (!error.isUndefined() && !error.isNull()) {
        qCDebug(lcBackend).noquote() << "Token refresh error: " + error.toVariant().toString();
        co_return std::nullopt;
    }
    std::optional<std::pair<HttpResponse, QJsonObject>> result{std::in_place, std::move(response),
                                                               std::move(answer)};
    co_return result;
}

}  // namespace

QCoro::Task<std::optional<HttpResponse>> AuthService::refreshAppToken() {
    // The copy lives in this coroutine's frame, so the renewal can still use its builder if the
    // caller's AuthService is destroyed while it is suspended.
    AuthService self = *this;
    std::optional<HttpResponse> outcome =
        co_await singleFlight(appFlight(), [&self] { return self.renewAppToken(); });
    co_return outcome;
}

QCoro::Task<std::optional<HttpResponse>> AuthService::refreshToken() {
    AuthService self = *this;
    std::optional<HttpResponse> outcome =
        co_await singleFlight(atlassianFlight(), [&self] { return self.renewAtlassianToken(); });
    co_return outcome;
}

QCoro::Task<std::optional<HttpResponse>> AuthService::renewAtlassianToken() {
    try {
        const std::optional<QString> refreshToken =
            co_await SecureStorageManager::instance().getRefreshToken();
        if (!refreshToken || refreshToken->isEmpty()) {
            qCDebug(lcBackend) << "No refresh token available";
            co_return std::nullopt;
        }
        const AppConfig& config = AppConfig::instance();
        QUrl url = config.atlassianAuthUrl();
        url.setPath(QStringLiteral("/oauth/token"));
        const QByteArray body = json::ObjectWriter()
                                    .add("refresh_token", *refreshToken)
                                    .add("grant_type", QStringLiteral("refresh_token"))
                                    .add("client_id", config.oauthClientId())
                                    .add("client_secret", config.oauthClientSecret())
                                    .toJson();
        auto renewal = co_await postRenewal(url, body);
        if (!renewal) {
            co_return std::nullopt;
        }
        auto& [response, answer] = *renewal;
        const QJsonValue access = answer.value(QStringLiteral("access_token"));
        const QJsonValue refresh = answer.value(QStringLiteral("refresh_token"));
        // Atlassian rotates refresh tokens, but an answer may leave the new
        // one out: the one we sent then stays valid and must be kept, not
        // dropped (the next renewal would have nothing to send).
        const bool refreshLeftOut = refresh.isUndefined() || refresh.isNull();
        if (!access.isString() || (!refreshLeftOut && !refresh.isString())) {
            qCDebug(lcBackend) << "Invalid token refresh response";
            co_return std::nullopt;
        }
        // A named value, not a conditional inside the co_await: GCC 12 destroys
        // such a temporary twice.
        std::optional<QString> newRefresh;
        if (!refreshLeftOut) {
            newRefresh = refresh.toString();
        }
        co_await AccountService::instance().storeAtlassianRenewal(access.toString(), newRefresh);
        co_return response;
    } catch (const std::exception& error) {
        qCDebug(lcBackend).noquote() << "Token refresh exception: " + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<HttpResponse>> AuthService::renewAppToken() {
    try {
        const std::optional<QString> accessToken = co_await AccountService::instance().appToken();
        const std::optional<QString> refreshToken =
            co_await SecureStorageManager::instance().getAppRefreshToken();
        if (!accessToken || accessToken->isEmpty()) {
            qCDebug(lcBackend) << "No app token available";
        }
        if (!refreshToken || refreshToken->isEmpty()) {
            qCDebug(lcBackend) << "No app refresh token available";
            co_return std::nullopt;
        }
        qCDebug(lcBackend) << "App refresh token is expired";

        const QByteArray body = json::ObjectWriter().add("appRefreshToken", *refreshToken).toJson();
        auto renewal = co_await postRenewal(m_builder.refreshAccessToken(), body);
        if (!renewal) {
            co_return std::nullopt;
        }
        auto& [response, answer] = *renewal;
        const QJsonObject authData = answer.value(QStringLiteral("auth_data")).toObject();
        const QJsonValue newAccess = authData.value(QStringLiteral("appAccessToken"));
        const QJsonValue newRefresh = authData.value(QStringLiteral("appRefreshToken"));
        if (newAccess.isUndefined() || newAccess.isNull() || newRefresh.isUndefined() ||
            newRefresh.isNull()) {
            qCDebug(lcBackend) << "Invalid token refresh response";
            co_return std::nullopt;
        }
        if (!newAccess.isString() || !newRefresh.isString()) {
            throw JsonReadError(QStringLiteral("auth_data: expected texts"));
        }
        co_await AccountService::instance().storeAppRenewal(newAccess.toString(), newRefresh.toString());
        co_return response;
    } catch (const std::exception& error) {
        qCDebug(lcBackend).noquote() << "App Token refresh exception: " + QString::fromUtf8(error.what());
    }
    co_return std::nullopt;
}

}  // namespace quibbet
