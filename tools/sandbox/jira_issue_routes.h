#pragma once

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// Issue creation and attachment upload under /ex/jira/{cloudId}/rest/api/3/,
// validated as Jira does and stored.
void registerJiraIssueRoutes(Router& router, SandboxContext& context);

}  // namespace quibbet::sandbox
