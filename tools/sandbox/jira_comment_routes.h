#pragma once

#include <QJsonObject>

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

struct GatewayCall;

// An issue's comments under /ex/jira/{cloudId}/rest/api/3/issue/{issueIdOrKey}/comment:
// added (the body checked as an issue's description is, with comment
// properties) and kept in the store, and read back page by page.
void registerJiraCommentRoutes(Router& router, SandboxContext& context);

// A comment as Jira's Comment shows it; its "properties" only when the caller
// expands them, as a client looking for its own comment by a property does.
QJsonObject commentJson(SandboxContext& context, const GatewayCall& call, const JiraComment& comment,
                        bool withProperties);

}  // namespace quibbet::sandbox
