#pragma once

#include <memory>

#include "backend/http_client.h"

namespace quibbet {

// Every Jira REST call goes through the one client of this handler: it puts
// the Atlassian access token on the request and, when the stored token has
// expired, renews it and sends the request again (at most twice per call; the
// count belongs to each call, so one call's retries never starve another's).
class AtlassianHandler : public RequestHandler {
public:
    static AtlassianHandler& instance();
    HttpClient& client() { return *m_client; }

    QCoro::Task<void> onRequest(QNetworkRequest& request) override;
    QCoro::Task<bool> shouldRetry(const HttpRequestInfo& request, const HttpResponse& response) override;
    int maxRetries() const override { return 2; }

private:
    AtlassianHandler();
    std::unique_ptr<HttpClient> m_client;
};

}  // namespace quibbet
