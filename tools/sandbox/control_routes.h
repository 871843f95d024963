#pragma once

#include "injections.h"
#include "request_log.h"
#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// The test-only interface under /__control/: injections, the request log,
// settings, sign-in codes, backend and Atlassian tokens without signing in,
// and the Atlassian issues made so far. No API key.
void registerControlRoutes(Router& router, SandboxContext& context, InjectionQueue& injections,
                           RequestLog& log);

}  // namespace quibbet::sandbox
