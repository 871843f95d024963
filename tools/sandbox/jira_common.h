#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <functional>

#include "router.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// A Jira call refused: handlers throw it, gatewayRoute() answers with it.
struct JiraRefusal {
    HttpResponse response;
};

// Jira's usual error body: {"errorMessages": [...], "errors": {field: message}}.
HttpResponse jiraErrors(int status, const QStringList& messages, const QJsonObject& errors = {});
// Throws a JiraRefusal with one of Jira's error messages.
[[noreturn]] void refuse(int status, const QString& message);

// What a handler behind the API gateway gets: the signed-in account, the
// site the path names and the site's address on the gateway.
struct GatewayCall {
    const HttpRequest& request;
    const RouteParams& params;
    AtlassianUser account;
    AtlassianSite site;
    QString apiBase;  // <sandbox>/ex/jira/<cloudId>

    QString query(const QString& name) const;
};
using GatewayHandler = std::function<HttpResponse(SandboxContext&, const GatewayCall&)>;

// The gateway's 401 for a missing, expired or foreign access token.
HttpResponse gatewayUnauthorized();
// A route under /ex/jira/{cloudId}/: checks the token, then the site.
RouteHandler gatewayRoute(SandboxContext& context, GatewayHandler handler);

// The body as a JSON object; a 400 refusal when it is not one.
QJsonObject jiraBody(const HttpRequest& request);
// A whole number query parameter; `fallback` when missing, a 400 refusal when not a number.
qint64 numberParameter(const GatewayCall& call, const QString& name, qint64 fallback);

// Presentation as Jira writes these objects, with addresses on the gateway.
QJsonObject avatarUrls(const QString& sandboxBase, const QString& kind, const QString& id,
                       const QStringList& sizes = {"48x48", "24x24", "16x16", "32x32"});
QJsonObject userJson(SandboxContext& context, const QString& apiBase, const AtlassianUser& user);
QJsonObject projectJson(SandboxContext& context, const QString& apiBase, const JiraProject& project);
QJsonObject issueTypeJson(SandboxContext& context, const QString& apiBase, const JiraIssueType& type);
QJsonObject priorityJson(SandboxContext& context, const QString& apiBase, const JiraPriority& priority);
// Jira's UserDetails, as authors appear: a User without "locale".
QJsonObject userDetailsJson(SandboxContext& context, const QString& apiBase, const AtlassianUser& user);
// StatusDetails with its StatusCategory.
QJsonObject statusJson(SandboxContext& context, const QString& apiBase, const JiraStatus& status);
// Jira's own time format: milliseconds and an offset without a colon (2024-05-01T12:00:00.000+0000).
QString jiraTime(const QDateTime& time);

// One page of `values`: {"maxResults", "startAt", ...} members are the caller's.
QJsonArray pageOf(const QJsonArray& values, qint64 startAt, qint64 maxResults);

}  // namespace quibbet::sandbox
