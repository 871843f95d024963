#pragma once

#include <memory>

#include "backend/token_handler.h"
#include "core/authorized_fetch.h"

namespace quibbet {

// Every Jira REST call, attachment upload and picture of the Atlassian API
// gateway goes through the one client of this handler: the token handler
// puts the Atlassian access token on the request and renews it (Atlassian's
// refresh tokens rotate, so a renewal stores the new refresh token too); a
// call is sent again at most twice, the count belonging to each call, so one
// call's retries never starve another's.
class AtlassianHandler : public TokenHandler {
public:
    static AtlassianHandler& instance();
    HttpClient& client() { return *m_client; }

    void decorate(QNetworkRequest& request) override;

    // Pictures on the API gateway (avatars, icons) fetched through the client
    // above, for the picture loader.
    static std::shared_ptr<AuthorizedFetch> pictureFetch();

private:
    AtlassianHandler();
    std::unique_ptr<HttpClient> m_client;
};

}  // namespace quibbet
