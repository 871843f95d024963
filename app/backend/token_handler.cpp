#include "token_handler.h"

#include "core/logging.h"
#include "jwt.h"

namespace quibbet {

QCoro::Task<QString> TokenHandler::storedToken() const {
    try {
        const std::optional<QString> token = co_await m_source.read();
        co_return token.value_or(QString());
    } catch (const std::exception& error) {
        qCWarning(lcBackend).noquote() << m_source.name + QStringLiteral(" unreadable:") << error.what();
    }
    co_return QString();
}

QCoro::Task<bool> TokenHandler::hasCredentials() {
    const QString token = co_await storedToken();
    co_return !token.isEmpty();
}

QCoro::Task<bool> TokenHandler::authorize(QNetworkRequest& request, const HttpRequestInfo& info,
                                          bool renewExpired) {
    QString token = co_await storedToken();
    // An absent token counts as expired, like one past its time: renewed now
    // rather than after the refusal a bare request would get.
    if (token.isEmpty() || (renewExpired && isJWTTokenExpired(token))) {
        const bool renewed = co_await m_source.renew();
        if (renewed) {
            token = co_await storedToken();
        } else if (token.isEmpty()) {
            qCDebug(lcBackend).noquote() << "Handler intercepted 401 : " + info.text();
        }
    }
    if (token.isEmpty()) {
        qCDebug(lcBackend).noquote() << "Not sent without a token: " + info.text();
        co_return false;
    }
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    co_return true;
}

QCoro::Task<bool> TokenHandler::shouldRetry(const HttpRequestInfo& request, const HttpResponse& response) {
    // Only a refusal is sent again. An answer that came while the token ran
    // out was still an answer: sending a new issue or comment again because
    // the token expired on the way would make it twice.
    if (response.status != 401 || !response.sent) {
        co_return false;
    }
    const QString token = co_await storedToken();
    if (!isJWTTokenExpired(token)) {
        co_return false;
    }
    const bool renewed = co_await m_source.renew();
    if (renewed) {
        co_return true;
    }
    qCDebug(lcBackend).noquote() << "Handler intercepted 401 : " + request.text();
    co_return false;
}

}  // namespace quibbet
