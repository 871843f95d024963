#include "atlassian_handler.h"

#include "backend/token_sources.h"
#include "core/app_config.h"

namespace quibbet {
namespace {

// The handler is process-wide and never deleted; the client refers to it
// without owning it.
struct Unowned {
    void operator()(RequestHandler*) const {}
};

// Same scheme, host and port as the Atlassian API gateway: the token may go
// there, nowhere else.
bool onAtlassianApiHost(const QUrl& url) {
    const QUrl api = AppConfig::instance().atlassianApiUrl();
    const int defaultPort = api.scheme() == QLatin1String("https") ? 443 : 80;
    return api.isValid() && url.scheme() == api.scheme() &&
           url.host().compare(api.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defaultPort) == api.port(defaultPort);
}

class AtlassianPictureFetch : public AuthorizedFetch {
public:
    bool covers(const QUrl& url) const override { return onAtlassianApiHost(url); }

    QCoro::Task<FetchedResource> get(QUrl url) override {
        QNetworkRequest request(url);
        // The token must not follow a redirect to another host.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
        const HttpResponse response = co_await AtlassianHandler::instance().client().get(request);
        co_return FetchedResource{response.status, response.body};
    }
};

}  // namespace

AtlassianHandler& AtlassianHandler::instance() {
    static AtlassianHandler* handler = new AtlassianHandler();
    return *handler;
}

AtlassianHandler::AtlassianHandler()
    : TokenHandler(atlassianTokenSource()),
      m_client(std::make_unique<HttpClient>(std::shared_ptr<RequestHandler>(this, Unowned()))) {}

std::shared_ptr<AuthorizedFetch> AtlassianHandler::pictureFetch() {
    return std::make_shared<AtlassianPictureFetch>();
}

void AtlassianHandler::decorate(QNetworkRequest& request) {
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
}

}  // namespace quibbet
