/*
 * Answers the two calls on an issue's comments, adding one and listing them, and writes a comment
 * as JSON for both. Each handler runs inside gatewayRoute(), which has already settled the account
 * and the site, and first finds the issue through requireIssue(). Errors tied to the comment field
 * are returned as responses, while the others are thrown with refuse() and turned into an answer
 * by gatewayRoute(). The comments themselves live in the store behind `context.atlassian`.
 */
#include "jira_comment_routes.h"

#include <algorithm>

#include "adf.h"
#include "jira_common.h"
#include "jira_issue_routes.h"

namespace quibbet::sandbox {

namespace {

// getComments' default page, which is also as many as one page holds.
constexpr qint64 kMaxComments = 5000;

// Looks only within the site the path names. refuse() throws, so the dereference below is reached
// only with an issue in hand.
JiraIssue requireIssue(SandboxContext& context, const GatewayCall& call) {
    const std::optional<JiraIssue> issue =
        context.atlassian.issue(call.site.id, call.params.value("issueIdOrKey"));
    if (!issue) {
        refuse(404, "Issue does not exist or you do not have permission to see it.");
    }
    return *issue;
}

bool expandsProperties(const GatewayCall& call) {
    return listParameter(call, "expand").contains("properties");
}

HttpResponse addComment(SandboxContext& context, const GatewayCall& call) {
    // The JSON is parsed before the issue is looked up, so a malformed body gives a 400 even when
    // the issue does not exist.
    const QJsonObject request = jiraBody(call.request);
    const JiraIssue issue = requireIssue(context, call);
    const QJsonValue body = request.value("body");
    if (body.isUndefined() || body.isNull()) {
        // Returned rather than thrown with refuse(), which fills only "errorMessages" and could
        // not name the field "comment".
        return jiraErrors(400, {}, {{"comment", "Comment body can not be empty!"}});
    }
    if (!adf::isDocument(body)) {
        return jiraErrors(
            400, {},
            {{"comment",
              "Operation value must be an Atlassian Document (see the Atlassian Document Format)"}});
    }
    if (const std::optional<QString> problem = adf::problem(body)) {
        return jiraErrors(400, {}, {{"comment", QString("Invalid Atlassian Document: " + *problem)}});
    }
    // Unlike a description, a comment must say something.
    if (adf::plainText(body).trimmed().isEmpty()) {
        return jiraErrors(400, {}, {{"comment", "Comment body can not be empty!"}});
    }
    const QJsonValue visibility = request.value("visibility");
    // An explicit null counts as no restriction. A real one is refused rather than ignored, so a
    // client is not told its comment was restricted when it was not.
    if (!visibility.isUndefined() && !visibility.isNull()) {
        refuse(400, "The sandbox has no groups or roles to restrict a comment to.");
    }
    const QJsonObject properties = entityProperties(request.value("properties"));
    // The first step that changes the store; the checks above have passed by now, so a refused
    // comment leaves nothing behind. The author is the signed-in account, not something the body
    // can choose.
    const JiraComment comment =
        context.atlassian.addComment(issue.id, body.toObject(), call.account.accountId, properties);
    return HttpResponse::json(201, commentJson(context, call, comment, expandsProperties(call)));
}

HttpResponse getComments(SandboxContext& context, const GatewayCall& call) {
    const JiraIssue issue = requireIssue(context, call);
    const qint64 startAt = numberParameter(call, "startAt", 0);
    // The lowered value is also the one reported: a request for 6000 is answered with "maxResults"
    // 5000.
    const qint64 maxResults = qMin(numberParameter(call, "maxResults", kMaxComments), kMaxComments);
    // A "+" sent unencoded arrives as a space.
    const QString orderBy = call.query("orderBy").trimmed();
    if (!orderBy.isEmpty() && orderBy != "created" && orderBy != "+created" && orderBy != "-created") {
        refuse(400, "The orderBy value '" + orderBy + "' is invalid: use created, +created or -created.");
    }
    QList<JiraComment> comments = context.atlassian.comments(issue.id);
    // Reversed before the page is cut, so the first page of "-created" starts at the far end of
    // the list. The other accepted values, and none at all, keep the store's order.
    if (orderBy == "-created") {
        std::reverse(comments.begin(), comments.end());
    }
    QJsonArray all;
    for (const JiraComment& comment : comments) {
        all.append(commentJson(context, call, comment, expandsProperties(call)));
    }
    // "total" counts all the issue's comments, not those on the page, so a client can tell when to
    // stop. A startAt beyond the end gives an empty page and the same total.
    return HttpResponse::json(200, QJsonObject{{"comments", pageOf(all, startAt, maxResults)},
                                               {"maxResults", maxResults},
                                               {"total", all.size()},
                                               {"startAt", startAt}});
}

}  // namespace

QJsonObject commentJson(SandboxContext& context, const GatewayCall& call, const JiraComment& comment,
                        bool withProperties) {
    // An author the store does not know is shown as the calling account, so the member is always
    // filled.
    const QJsonObject author = userDetailsJson(
        context, call.apiBase, context.atlassian.user(comment.authorId).value_or(call.account));
    QJsonObject json{
        {"self", QString(call.apiBase + "/rest/api/3/issue/" + comment.issueId + "/comment/" + comment.id)},
        {"id", comment.id},
        {"author", author},
        {"body", comment.body},
        {"updateAuthor", author},
        {"created", jiraTime(comment.created)},
        {"updated", jiraTime(comment.updated)},
        // Jira Cloud sends it for every comment made outside Jira Service Management.
        {"jsdPublic", true}};
    // When expanded, a comment without properties shows an empty array; otherwise the member is
    // missing altogether.
    if (withProperties) {
        QJsonArray properties;
        for (auto property = comment.properties.begin(); property != comment.properties.end(); ++property) {
            properties.append(QJsonObject{{"key", property.key()}, {"value", property.value()}});
        }
        json.insert("properties", properties);
    }
    return json;
}

void registerJiraCommentRoutes(Router& router, SandboxContext& context) {
    // The names in braces are keys the handlers depend on: gatewayRoute() reads "cloudId" and
    // requireIssue() reads "issueIdOrKey". Renaming one here alone would make its lookup fail.
    const QString path = "/ex/jira/{cloudId}/rest/api/3/issue/{issueIdOrKey}/comment";
    router.add("POST", path, gatewayRoute(context, addComment));
    router.add("GET", path, gatewayRoute(context, getComments));
}

}  // namespace quibbet::sandbox
