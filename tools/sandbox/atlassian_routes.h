#pragma once

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// Atlassian's side, on the sandbox's own host and port: the authorization
// server (/authorize, /oauth/token), the API gateway (/oauth/token/
// accessible-resources, /ex/jira/{cloudId}/...) and the avatar images the
// answers point at (/avatars/...).
void registerAtlassianRoutes(Router& router, SandboxContext& context);

}  // namespace quibbet::sandbox
