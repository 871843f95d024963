/*
 * Holds what the Jira handlers share: the wrapper that admits a call, the way to refuse one,
 * readers for bodies and parameters, and writers for the JSON objects Jira shows. gatewayRoute()
 * checks the token and the site, packs both into a GatewayCall and runs the handler. A refuse()
 * anywhere below that handler unwinds to the wrapper, which sends the response it carries. The
 * writers take the gateway address for "self" links and use the sandbox's own base address for
 * pictures.
 */
#include "jira_common.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include "atlassian_oauth.h"

namespace quibbet::sandbox {

// Both members are written even when empty, so a client can read either one without checking that
// it exists.
HttpResponse jiraErrors(int status, const QStringList& messages, const QJsonObject& errors) {
    return HttpResponse::json(
        status, QJsonObject{{"errorMessages", QJsonArray::fromStringList(messages)}, {"errors", errors}});
}

void refuse(int status, const QString& message) {
    // Only gatewayRoute() catches this here, so code that may refuse has to run inside a handler
    // wrapped by it.
    throw JiraRefusal{jiraErrors(status, {message})};
}

QString GatewayCall::query(const QString& name) const {
    // The query is parsed anew on each call. A missing field comes back as a null text, which
    // numberParameter() relies on to choose its fallback.
    return FormFields(request.query).value(name);
}

HttpResponse gatewayUnauthorized() {
    // The gateway's own error shape, with "code" and "message", differs from the one jiraErrors()
    // builds for Jira itself.
    return HttpResponse::json(401,
                              QJsonObject{{"code", 401}, {"message", "Unauthorized; scope does not match"}});
}

RouteHandler gatewayRoute(SandboxContext& context, GatewayHandler handler) {
    // The context is captured by reference and must outlive the route; the handler is copied into
    // it.
    return [&context, handler](const HttpRequest& request, const RouteParams& params) {
        // The token comes first, so a caller without a valid one gets a 401 whether or not the
        // site exists.
        const std::optional<AtlassianUser> account = atlassianAccount(context, request);
        if (!account) {
            return gatewayUnauthorized();
        }
        const std::optional<AtlassianSite> site = context.atlassian.site(params.value("cloudId"));
        if (!site) {
            return jiraErrors(404, {"Site not found"});
        }
        // The call refers to `request` and `params` without copying them, so a handler must not
        // keep it beyond its return. Account and site are copies.
        const GatewayCall call{request, params, *account, *site,
                               context.baseUrl.toString() + "/ex/jira/" + site->id};
        try {
            // Only a JiraRefusal becomes an answer here; other exceptions pass through to whoever
            // called the route.
            return handler(context, call);
        } catch (const JiraRefusal& refusal) {
            return refusal.response;
        }
    };
}

QJsonObject jiraBody(const HttpRequest& request) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // An empty body is a parse error too, so a call that needs a body gets a 400 here. Valid JSON
    // of another kind, such as an array, is caught by the next check.
    if (error.error != QJsonParseError::NoError) {
        refuse(400, "Unexpected character in the JSON body: " + error.errorString());
    }
    if (!document.isObject()) {
        refuse(400, "The request body must be a JSON object.");
    }
    return document.object();
}

qint64 numberParameter(const GatewayCall& call, const QString& name, qint64 fallback) {
    const QString text = call.query(name);
    if (text.isNull()) {
        return fallback;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong() also reports failure for a number too large for 64 bits. Negative values are
    // refused as well, so a startAt read here can serve as an index in pageOf().
    if (!ok || value < 0) {
        refuse(400, "The value '" + text + "' is invalid for the parameter '" + name + "'.");
    }
    return value;
}

QJsonObject avatarUrls(const QString& sandboxBase, const QString& kind, const QString& id,
                       const QStringList& sizes) {
    // Served by the sandbox itself (GET /avatars/...), so a client can show them offline.
    const QHash<QString, QString> names{
        {"16x16", "xsmall"}, {"24x24", "small"}, {"32x32", "medium"}, {"48x48", "large"}};
    QJsonObject urls;
    for (const QString& size : sizes) {
        // The id is percent-encoded to stay one path segment: size "48x48" of user "a:b" gives
        // "/avatars/user/a%3Ab?size=large". A size missing from the table above would leave the
        // name after "size=" empty.
        urls.insert(size,
                    QString(sandboxBase + "/avatars/" + kind + "/" +
                            QString::fromLatin1(QUrl::toPercentEncoding(id)) + "?size=" + names.value(size)));
    }
    return urls;
}

QJsonObject userJson(SandboxContext& context, const QString& apiBase, const AtlassianUser& user) {
    // The account id is encoded inside the "self" address but written as it is in "accountId",
    // which is the form clients compare.
    QJsonObject json{
        {"self", QString(apiBase + "/rest/api/3/user?accountId=" +
                         QString::fromLatin1(QUrl::toPercentEncoding(user.accountId)))},
        {"accountId", user.accountId},
        {"accountType", "atlassian"},
        {"avatarUrls", avatarUrls(context.baseUrl.toString(), "user", user.accountId, user.avatarSizes)},
        {"displayName", user.displayName},
        {"active", true}};
    // Hidden by privacy settings: the members are missing, not null.
    if (user.email) {
        json.insert("emailAddress", *user.email);
    }
    if (user.timeZone) {
        json.insert("timeZone", *user.timeZone);
    }
    if (user.locale) {
        json.insert("locale", *user.locale);
    }
    return json;
}

QJsonObject projectJson(SandboxContext& context, const QString& apiBase, const JiraProject& project) {
    QJsonObject json{{"expand", "description,lead,issueTypes,url,projectKeys,permissions,insight"},
                     {"self", QString(apiBase + "/rest/api/3/project/" + project.id)},
                     {"id", project.id},
                     {"name", project.name},
                     {"avatarUrls", avatarUrls(context.baseUrl.toString(), "project", project.id)},
                     {"projectTypeKey", "software"},
                     {"simplified", false},
                     {"style", "classic"},
                     {"isPrivate", false},
                     {"properties", QJsonObject()}};
    // A project whose key is not shown lacks the member entirely, so clients have to fall back on
    // "id".
    if (project.keyShown) {
        json.insert("key", project.key);
    }
    return json;
}

QJsonObject issueTypeJson(SandboxContext& context, const QString& apiBase, const JiraIssueType& type) {
    return {{"self", QString(apiBase + "/rest/api/3/issuetype/" + type.id)},
            {"id", type.id},
            {"description", type.description},
            {"iconUrl", QString(context.baseUrl.toString() + "/avatars/issuetype/" +
                                QString::number(type.avatarId) + "?size=medium")},
            {"name", type.name},
            {"untranslatedName", type.name},
            {"subtask", type.hierarchyLevel < 0},
            {"avatarId", type.avatarId},
            {"hierarchyLevel", type.hierarchyLevel}};
}

QJsonObject priorityJson(SandboxContext& context, const QString& apiBase, const JiraPriority& priority) {
    return {{"self", QString(apiBase + "/rest/api/3/priority/" + priority.id)},
            {"statusColor", priority.statusColor},
            {"description", priority.description},
            {"iconUrl", QString(context.baseUrl.toString() + "/avatars/priority/" + priority.id)},
            {"name", priority.name},
            {"id", priority.id}};
}

QJsonObject userDetailsJson(SandboxContext& context, const QString& apiBase, const AtlassianUser& user) {
    // Built from userJson() so the two forms stay alike; removing a "locale" that was never set
    // does nothing.
    QJsonObject json = userJson(context, apiBase, user);
    json.remove("locale");
    return json;
}

QJsonObject statusJson(SandboxContext& context, const QString& apiBase, const JiraStatus& status) {
    // The category is a full object with its own "self" address, nested in the status below.
    const QJsonObject category{
        {"self", QString(apiBase + "/rest/api/3/statuscategory/" + QString::number(status.categoryId))},
        {"id", status.categoryId},
        {"key", status.categoryKey},
        {"colorName", status.categoryColor},
        {"name", status.categoryName}};
    return {{"self", QString(apiBase + "/rest/api/3/status/" + status.id)},
            {"description", status.description},
            {"iconUrl", QString(context.baseUrl.toString() + "/avatars/status/" + status.id)},
            {"name", status.name},
            {"id", status.id},
            {"statusCategory", category}};
}

QString jiraTime(const QDateTime& time) {
    // The offset is fixed text, so the time must be converted to UTC first: 14:00 at +02:00 is
    // written as 12:00:00.000+0000.
    return time.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + "+0000";
}

QJsonArray pageOf(const QJsonArray& values, qint64 startAt, qint64 maxResults) {
    QJsonArray page;
    // The page ends at whichever limit comes first: with 5 values, startAt 4 and maxResults 3 give
    // just the last one. A start past the end, or a maxResults of 0, gives an empty page.
    for (qint64 i = startAt; i < values.size() && i < startAt + maxResults; ++i) {
        page.append(values[i]);
    }
    return page;
}

}  // namespace quibbet::sandbox
