#pragma once

#include <QJsonObject>
#include <optional>

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// What a grant gets when the authorization request named no scope.
QString defaultAtlassianScope();

// The token endpoint's success body for a grant: {"access_token" (a JWT with
// the current lifetime), "refresh_token" (new, single use; only with the
// offline_access scope, as Atlassian does), "expires_in", "scope", "token_type"}.
QJsonObject issueAtlassianTokens(SandboxContext& context, const AtlassianGrant& grant);

// The account of the request's "Authorization: Bearer" Atlassian access
// token when it is ours, unexpired, for the configured client and a known account.
std::optional<AtlassianUser> atlassianAccount(SandboxContext& context, const HttpRequest& request);

// GET /authorize (the consent page, approving at once) and POST /oauth/token.
void registerOAuthRoutes(Router& router, SandboxContext& context);

}  // namespace quibbet::sandbox
