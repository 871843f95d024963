#pragma once

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// Jira Software's boards and sprints under /ex/jira/{cloudId}/rest/agile/1.0/:
// numeric ids, pages with "isLast" but no "total".
void registerJiraAgileRoutes(Router& router, SandboxContext& context);

}  // namespace quibbet::sandbox
