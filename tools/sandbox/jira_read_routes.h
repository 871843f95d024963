#pragma once

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// What a client reads before creating an issue, under
// /ex/jira/{cloudId}/rest/api/3/: the user, projects, issue types, the
// create screen, priorities, assignable users, labels and project properties.
void registerJiraReadRoutes(Router& router, SandboxContext& context);

}  // namespace quibbet::sandbox
