/*
 * Turns the store's projects, issue types, priorities, users, labels and project properties into
 * the JSON answers Jira gives to GET requests. Handlers check the parameters they need and leave
 * through refuse() on a bad one, so the code after a check may rely on it. The list handlers copy
 * the store's matching entries into a QJsonArray, and the paged ones cut their page from it with
 * pageOf() only at the end, so that totals and last-page flags count every match. The handlers
 * keep nothing between calls; gatewayRoute() ties each to the shared context.
 */
#include "jira_read_routes.h"

#include <QJsonDocument>

#include "jira_common.h"
#include "jira_create_screen.h"

namespace quibbet::sandbox {

namespace {

// Finds a project on the call's own site or ends the request with a 404. refuse() does not come
// back, which is what makes the dereference below valid and lets callers use the result unchecked.
JiraProject requireProject(SandboxContext& context, const GatewayCall& call, const QString& idOrKey) {
    const std::optional<JiraProject> project = context.atlassian.project(call.site.id, idOrKey);
    if (!project) {
        refuse(404, "No project could be found with key '" + idOrKey + "'.");
    }
    return *project;
}

HttpResponse myself(SandboxContext& context, const GatewayCall& call) {
    QJsonObject json = userJson(context, call.apiBase, call.account);
    // Groups and roles stay in their collapsed form: a size of 1 beside an empty items list, with
    // expand naming the two. The size is a constant, not the length of items.
    json.insert("groups", QJsonObject{{"size", 1}, {"items", QJsonArray()}});
    json.insert("applicationRoles", QJsonObject{{"size", 1}, {"items", QJsonArray()}});
    json.insert("expand", "groups,applicationRoles");
    return HttpResponse::json(200, json);
}

HttpResponse searchProjects(SandboxContext& context, const GatewayCall& call) {
    const qint64 startAt = numberParameter(call, "startAt", 0);
    // A larger page is cut to 100 rather than refused, unlike in createMeta(). The answer and its
    // links then carry the capped number, so maxResults=500 comes back as 100.
    const qint64 maxResults = qMin<qint64>(numberParameter(call, "maxResults", 50), 100);
    const QString text = call.query("query");
    QJsonArray all;
    for (const JiraProject& project : context.atlassian.projects(call.site.id)) {
        // An empty query keeps every project. The key is compared only when keyShown is set, so a
        // project with a hidden key can be found by its name alone.
        if (text.isEmpty() || project.name.contains(text, Qt::CaseInsensitive) ||
            (project.keyShown && project.key.contains(text, Qt::CaseInsensitive))) {
            all.append(projectJson(context, call.apiBase, project));
        }
    }
    const auto address = [&](qint64 start) -> QString {
        return call.apiBase + "/rest/api/3/project/search?maxResults=" + QString::number(maxResults) +
               "&startAt=" + QString::number(start);
    };
    // With 120 matches and pages of 50, startAt=50 reaches 100 and gets a nextPage starting there;
    // startAt=100 reaches 150 and is the last page, without a nextPage.
    const bool last = startAt + maxResults >= all.size();
    QJsonObject page{{"self", address(startAt)}, {"maxResults", maxResults},
                     {"startAt", startAt},       {"total", all.size()},
                     {"isLast", last},           {"values", pageOf(all, startAt, maxResults)}};
    if (!last) {
        page.insert("nextPage", address(startAt + maxResults));
    }
    return HttpResponse::json(200, page);
}

// The project only has to exist: the types come from one list for the whole store, narrowed by
// level but not by project.
HttpResponse projectIssueTypes(SandboxContext& context, const GatewayCall& call) {
    const QString projectId = call.query("projectId");
    if (projectId.isEmpty()) {
        refuse(400, "The projectId parameter is required.");
    }
    const std::optional<JiraProject> project = context.atlassian.project(call.site.id, projectId);
    // The same lookup serves requireProject(), which also hands it keys, so the id is compared
    // again to turn away a project that was found by its key.
    if (!project || project->id != projectId) {
        refuse(404, "No project could be found with id '" + projectId + "'.");
    }
    // isNull() tells a missing level from one that is present but empty: the first lists all
    // types, the second fails toInt() and gets the 400. A level of 0 therefore still filters.
    const bool filtered = !call.query("level").isNull();
    bool ok = true;
    const int level = filtered ? call.query("level").toInt(&ok) : 0;
    if (!ok) {
        refuse(400, "The value '" + call.query("level") + "' is invalid for the parameter 'level'.");
    }
    QJsonArray types;
    for (const JiraIssueType& type : context.atlassian.issueTypes()) {
        if (!filtered || type.hierarchyLevel == level) {
            types.append(issueTypeJson(context, call.apiBase, type));
        }
    }
    return HttpResponse::json(200, types);
}

HttpResponse createMeta(SandboxContext& context, const GatewayCall& call) {
    const JiraProject project = requireProject(context, call, call.params.value("projectIdOrKey"));
    const QString typeId = call.params.value("issueTypeId");
    std::optional<JiraIssueType> type;
    // The type is looked up by id alone, whatever the project. The optional stays empty when no id
    // fits, so the 404 below has to come before *type is used.
    for (const JiraIssueType& candidate : context.atlassian.issueTypes()) {
        if (candidate.id == typeId) {
            type = candidate;
        }
    }
    if (!type) {
        refuse(404, "The issue type with id '" + typeId + "' does not exist.");
    }
    const qint64 startAt = numberParameter(call, "startAt", 0);
    const qint64 maxResults = numberParameter(call, "maxResults", 50);
    // Too large a page is an error here, not a silent cap: 200 passes, 201 gets the 400.
    if (maxResults > 200) {
        refuse(400, "Parameter 'maxResults' must not exceed the limit '200'");
    }
    const QJsonArray fields = createScreenFields(context, call.apiBase, project, *type);
    return HttpResponse::json(200, QJsonObject{{"startAt", startAt},
                                               {"maxResults", maxResults},
                                               {"total", fields.size()},
                                               {"fields", pageOf(fields, startAt, maxResults)}});
}

HttpResponse priorities(SandboxContext& context, const GatewayCall& call) {
    QJsonArray list;
    for (const JiraPriority& priority : context.atlassian.priorities()) {
        list.append(priorityJson(context, call.apiBase, priority));
    }
    return HttpResponse::json(200, list);
}

HttpResponse assignableUsers(SandboxContext& context, const GatewayCall& call) {
    const QString projectIdOrKey = call.query("project");
    if (projectIdOrKey.isEmpty()) {
        refuse(400, "One of the following query parameters must be provided: issueKey, issueId, project.");
    }
    // Called for its 404 only. The project does not narrow the users, so everyone in the store
    // counts as assignable.
    requireProject(context, call, projectIdOrKey);
    const qint64 startAt = numberParameter(call, "startAt", 0);
    const qint64 maxResults = numberParameter(call, "maxResults", 50);
    const QString text = call.query("query");
    QJsonArray users;
    for (const AtlassianUser& user : context.atlassian.users()) {
        // The name may contain the text anywhere, but the e-mail address must start with it. A
        // user without an address is compared as an empty string, which starts with no non-empty
        // text.
        if (text.isEmpty() || user.displayName.contains(text, Qt::CaseInsensitive) ||
            user.email.value_or(QString()).startsWith(text, Qt::CaseInsensitive)) {
            users.append(userJson(context, call.apiBase, user));
        }
    }
    return HttpResponse::json(200, pageOf(users, startAt, maxResults));
}

// Users whose display name (any word of it) or e-mail address starts with the query.
HttpResponse searchUsers(SandboxContext& context, const GatewayCall& call) {
    const QString text = call.query("query");
    const QString accountId = call.query("accountId");
    // Only null counts as missing: an empty but non-null query passes and, without an accountId,
    // matches everyone below.
    if (text.isNull() && accountId.isNull() && call.query("property").isNull()) {
        refuse(400, "One of 'query', 'accountId' or 'property' must be provided.");
    }
    const qint64 startAt = numberParameter(call, "startAt", 0);
    const qint64 maxResults = numberParameter(call, "maxResults", 50);
    QJsonArray users;
    for (const AtlassianUser& user : context.atlassian.users()) {
        // An accountId has to match exactly; without one, an empty text lets everyone in and a
        // non-empty one starts from false. The tests below can only add matches, so when both
        // parameters are given either one is enough.
        bool matches = !accountId.isNull() ? user.accountId == accountId : text.isEmpty();
        const QStringList words = user.displayName.split(' ', Qt::SkipEmptyParts);
        for (const QString& word : words) {
            matches = matches || (!text.isEmpty() && word.startsWith(text, Qt::CaseInsensitive));
        }
        // The whole name is tried besides its words for the sake of a text with a space: "mary a"
        // starts "Mary Ann Lee" but none of its words.
        matches = matches ||
                  (!text.isEmpty() && (user.displayName.startsWith(text, Qt::CaseInsensitive) ||
                                       user.email.value_or(QString()).startsWith(text, Qt::CaseInsensitive)));
        if (matches) {
            users.append(userJson(context, call.apiBase, user));
        }
    }
    return HttpResponse::json(200, pageOf(users, startAt, maxResults));
}

HttpResponse labels(SandboxContext& context, const GatewayCall& call) {
    const qint64 startAt = numberParameter(call, "startAt", 0);
    // The default page is 1000 here instead of 50, and a larger value is neither capped nor
    // refused in this handler.
    const qint64 maxResults = numberParameter(call, "maxResults", 1000);
    const QJsonArray all = QJsonArray::fromStringList(context.atlassian.labels());
    return HttpResponse::json(200, QJsonObject{{"maxResults", maxResults},
                                               {"startAt", startAt},
                                               {"total", all.size()},
                                               {"isLast", startAt + maxResults >= all.size()},
                                               {"values", pageOf(all, startAt, maxResults)}});
}

HttpResponse projectProperty(SandboxContext& context, const GatewayCall& call) {
    const JiraProject project = requireProject(context, call, call.params.value("projectIdOrKey"));
    const QString key = call.params.value("propertyKey");
    // Looked up by the project's id, so a path that names the project by its key reaches the same
    // value.
    const std::optional<QString> value = context.atlassian.projectProperty(project.id, key);
    if (!value) {
        refuse(404, "The property with key '" + key + "' does not exist.");
    }
    // Any JSON value, texts included: wrapped, since a document holds only objects and lists.
    const QJsonValue parsed = QJsonDocument::fromJson("[" + value->toUtf8() + "]").array().first();
    return HttpResponse::json(200, QJsonObject{{"key", key}, {"value", parsed}});
}

HttpResponse attachmentMeta(SandboxContext& context, const GatewayCall&) {
    // Both settings are read at each call, so a change in the context shows in the next answer.
    return HttpResponse::json(200, QJsonObject{{"enabled", context.attachmentsEnabled},
                                               {"uploadLimit", context.attachmentUploadLimit}});
}

}  // namespace

void registerJiraReadRoutes(Router& router, SandboxContext& context) {
    // The names in braces below are the ones handlers read from call.params, such as "issueTypeId"
    // in createMeta(); rename a placeholder in both places.
    const QString api = "/ex/jira/{cloudId}/rest/api/3/";
    router.add("GET", api + "myself", gatewayRoute(context, myself));
    router.add("GET", api + "project/search", gatewayRoute(context, searchProjects));
    router.add("GET", api + "issuetype/project", gatewayRoute(context, projectIssueTypes));
    router.add("GET", api + "issue/createmeta/{projectIdOrKey}/issuetypes/{issueTypeId}",
               gatewayRoute(context, createMeta));
    router.add("GET", api + "priority", gatewayRoute(context, priorities));
    router.add("GET", api + "user/assignable/search", gatewayRoute(context, assignableUsers));
    router.add("GET", api + "user/search", gatewayRoute(context, searchUsers));
    router.add("GET", api + "label", gatewayRoute(context, labels));
    router.add("GET", api + "attachment/meta", gatewayRoute(context, attachmentMeta));
    router.add("GET", api + "project/{projectIdOrKey}/properties/{propertyKey}",
               gatewayRoute(context, projectProperty));
}

}  // namespace quibbet::sandbox
