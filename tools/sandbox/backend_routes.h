#pragma once

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// The Quibbet backend's own API under /api/: customers, sign-in (also with
// an Atlassian authorization code), tokens, projects, tickets and
// attachments, app versions.
void registerBackendRoutes(Router& router, SandboxContext& context);

}  // namespace quibbet::sandbox
