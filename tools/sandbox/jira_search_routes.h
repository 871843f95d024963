#pragma once

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// The enhanced JQL search, GET /ex/jira/{cloudId}/rest/api/3/search/jql, for
// the JQL a client of ours sends (JqlQuery says which), page by page with
// nextPageToken, with the fields and issue properties asked for.
void registerJiraSearchRoutes(Router& router, SandboxContext& context);

}  // namespace quibbet::sandbox
