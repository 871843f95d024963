#pragma once

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// The enhanced JQL search, GET /ex/jira/{cloudId}/rest/api/3/search/jql, for
// the JQL a client of ours sends: clauses joined by AND on project, creator
// or reporter (currentUser()) and created (a date), with a project clause so
// that the search is bounded. Any other JQL is answered 400, as Jira answers
// JQL it cannot read.
void registerJiraSearchRoutes(Router& router, SandboxContext& context);

}  // namespace quibbet::sandbox
