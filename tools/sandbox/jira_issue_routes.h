#pragma once

#include <QJsonObject>
#include <QStringList>
#include <optional>

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

struct GatewayCall;

// Issue creation (with issue properties), reading an issue and attachment
// upload under /ex/jira/{cloudId}/rest/api/3/, validated as Jira does and stored.
void registerJiraIssueRoutes(Router& router, SandboxContext& context);

// The comma-separated lists a query parameter gives, every occurrence joined
// ("fields=a,b&fields=c": a, b, c); empty names dropped.
QStringList listParameter(const GatewayCall& call, const QString& name);

// A request's "properties": a list of EntityProperty objects, {"key", "value"}
// and nothing else, as key -> value; a 400 refusal otherwise. None when missing.
QJsonObject entityProperties(const QJsonValue& list);

// An issue as Jira's IssueBean shows it: the fields asked for ("attachment",
// "comment", "created", "updated" and "status" besides those the issue was
// created with; all of them for "*all" or "*navigable") and the issue
// properties asked for, when any.
QJsonObject issueJson(SandboxContext& context, const GatewayCall& call, const JiraIssue& issue,
                      const QStringList& fields, const std::optional<QStringList>& properties);

}  // namespace quibbet::sandbox
