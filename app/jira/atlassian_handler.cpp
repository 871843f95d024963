#include "atlassian_handler.h"

#include "backend/auth_service.h"
#include "backend/jwt.h"
#include "core/app_config.h"
#include "core/logging.h"
#include "persistence/session_manager_wrapper.h"

namespace quibbet {
namespace {

QCoro::Task<QString> storedToken() {
    try {
        const std::optional<QString> token = co_await SessionManagerWrapper().token();
        co_return token.value_or(QString());
    } catch (const std::exception& error) {
        qCWarning(lcBackend) << "Atlassian token unreadable:" << error.what();
    }
    co_return QString();
}

// The handler is process-wide and never deleted; the client refers to it
// without owning it.
struct Unowned {
    void operator()(RequestHandler*) const {}
};

}  // namespace

AtlassianHandler& AtlassianHandler::instance() {
    static AtlassianHandler* handler = new AtlassianHandler();
    return *handler;
}

AtlassianHandler::AtlassianHandler()
    : m_client(std::make_unique<HttpClient>(std::shared_ptr<RequestHandler>(this, Unowned()))) {}

QCoro::Task<void> AtlassianHandler::onRequest(QNetworkRequest& request) {
    // Jira Cloud agrees on HTTP/2 in the TLS handshake, so all of a form's
    // reads share one connection; a local stand-in told to speak HTTP/2 gets
    // it from the first byte instead. Never for another host.
    const AppConfig& config = AppConfig::instance();
    if (config.atlassianApiCleartextHttp2() && request.url().host() == config.atlassianApiUrl().host() &&
        request.url().port() == config.atlassianApiUrl().port() && request.url().scheme() == "http") {
        request.setAttribute(QNetworkRequest::Http2DirectAttribute, true);
    }
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Content-Type", "application/json");
    const QString token = co_await storedToken();
    // Without a token the request goes out bare; Atlassian refuses it and the
    // retry decision then looks for a renewal.
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
}

QCoro::Task<bool> AtlassianHandler::shouldRetry(const HttpRequestInfo& request, const HttpResponse&) {
    const QString token = co_await storedToken();
    if (!isJWTTokenExpired(token)) {
        co_return false;
    }
    const std::optional<HttpResponse> renewed = co_await AuthService().refreshToken();
    if (renewed) {
        co_return true;
    }
    qCDebug(lcBackend).noquote() << "Handler intercepted 401 : " + request.text();
    co_return false;
}

}  // namespace quibbet
