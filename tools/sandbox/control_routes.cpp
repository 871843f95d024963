#include "control_routes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include "atlassian_oauth.h"
#include "auth_tokens.h"

namespace quibbet::sandbox {

namespace {

// The body as an object, or the 400 answer to give.
std::optional<QJsonObject> bodyObject(const HttpRequest& request, HttpResponse* refusal) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &error);
    // Malformed text and a valid array get the same answer. The refusal is written only on this
    // path, so callers may read it only when nothing is returned.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *refusal = HttpResponse::error(400, "The body must be a JSON object");
        return std::nullopt;
    }
    return document.object();
}

HttpResponse ok() {
    return HttpResponse::json(200, QJsonObject());
}

// The injection is parsed completely before it is queued, so a refused request leaves the queue as
// it was.
HttpResponse inject(InjectionQueue& injections, const HttpRequest& request) {
    HttpResponse refusal;
    const std::optional<QJsonObject> body = bodyObject(request, &refusal);
    if (!body) {
        return refusal;
    }
    QString error;
    const std::optional<Injection> injection = Injection::fromJson(*body, &error);
    if (!injection) {
        return HttpResponse::error(400, error);
    }
    injections.add(*injection);
    return ok();
}

HttpResponse configure(SandboxContext& context, const HttpRequest& request) {
    HttpResponse refusal;
    const std::optional<QJsonObject> body = bodyObject(request, &refusal);
    if (!body) {
        return refusal;
    }
    const QJsonValue lifetime = body->value("tokenLifetimeSeconds");
    const QJsonValue atlassianLifetime = body->value("atlassianTokenLifetimeSeconds");
    const QJsonValue version = body->value("appVersion");
    const QJsonValue uploadLimit = body->value("attachmentUploadLimit");
    const QJsonValue attachmentsEnabled = body->value("attachmentsEnabled");
    auto wholeOrMissing = [](const QJsonValue& value) {
        return value.isUndefined() || (value.isDouble() && value.toDouble() == double(value.toInteger()));
    };
    if (!wholeOrMissing(lifetime) || !wholeOrMissing(atlassianLifetime) || !wholeOrMissing(uploadLimit) ||
        !(version.isUndefined() || version.isString()) ||
        !(attachmentsEnabled.isUndefined() || attachmentsEnabled.isBool())) {
        return HttpResponse::error(
            400,
            "\"tokenLifetimeSeconds\", \"atlassianTokenLifetimeSeconds\" and \"attachmentUploadLimit\" must "
            "be whole numbers, \"appVersion\" a text, \"attachmentsEnabled\" true or false");
    }
    if (!uploadLimit.isUndefined()) {
        context.attachmentUploadLimit = uploadLimit.toInteger();
    }
    if (!attachmentsEnabled.isUndefined()) {
        context.attachmentsEnabled = attachmentsEnabled.toBool();
    }
    if (!lifetime.isUndefined()) {
        context.tokenLifetimeSeconds = lifetime.toInteger();
    }
    if (!atlassianLifetime.isUndefined()) {
        context.atlassianTokenLifetimeSeconds = atlassianLifetime.toInteger();
    }
    if (!version.isUndefined()) {
        context.appVersion = version.toString();
    }
    return ok();
}

HttpResponse lastCode(SandboxContext& context, const HttpRequest& request) {
    // Full decoding turns "%40" back into "@", so the text can match the address the code was
    // saved under. A plus sign stays a plus sign and does not become a space.
    const QString email = QUrlQuery(QString::fromUtf8(request.query))
                              .queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded);
    const std::optional<QString> code = context.store.lastSignInCode(email);
    if (!code) {
        return HttpResponse::error(404, "No sign-in code for " + email);
    }
    return HttpResponse::json(200, QJsonObject{{"code", *code}});
}

HttpResponse issueTokens(SandboxContext& context, const HttpRequest& request) {
    HttpResponse refusal;
    const std::optional<QJsonObject> body = bodyObject(request, &refusal);
    if (!body) {
        return refusal;
    }
    const std::optional<Customer> customer = context.store.customerByEmail(body->value("email").toString());
    if (!customer) {
        return HttpResponse::error(404, "No account for this e-mail address");
    }
    // The token pair is the whole answer here, not wrapped in "auth_data" as the backend's sign-in
    // routes do.
    return HttpResponse::json(200, issueAuthData(context, *customer));
}

// Atlassian tokens for the signed-in Atlassian user without the browser;
// the body, when given, may name the "scope".
HttpResponse issueAtlassianTokensNow(SandboxContext& context, const HttpRequest& request) {
    QJsonObject body;
    // A body of nothing but white space counts as none, and the default scope applies; anything
    // else must be a JSON object.
    if (!request.body.trimmed().isEmpty()) {
        HttpResponse refusal;
        const std::optional<QJsonObject> parsed = bodyObject(request, &refusal);
        if (!parsed) {
            return refusal;
        }
        body = *parsed;
    }
    const QJsonValue scope = body.value("scope");
    if (!scope.isUndefined() && !scope.isString()) {
        return HttpResponse::error(400, "\"scope\" must be a text");
    }
    // Built by hand where the login route reads it from an authorization code. The redirect
    // address stays empty because no code is involved.
    const AtlassianGrant grant{context.atlassian.myselfId(),
                               context.oauthClientId,
                               scope.isString() ? scope.toString() : defaultAtlassianScope(),
                               {}};
    const QJsonObject tokens = issueAtlassianTokens(context, grant);
    QJsonObject answer{{"access_token", tokens.value("access_token")}};
    // Left out rather than sent as null when the grant yields no refresh token, so a client can
    // test for its presence.
    if (tokens.contains("refresh_token")) {
        answer.insert("refresh_token", tokens.value("refresh_token"));
    }
    return HttpResponse::json(200, answer);
}

// {"siteId", "projects": [{"id", "key", "name", "priorityField", "verUrl"}]}: projects added to a
// site; "verUrl", when present, is stored as the property's value exactly as given.
HttpResponse addJiraProjects(SandboxContext& context, const HttpRequest& request) {
    HttpResponse refusal;
    const std::optional<QJsonObject> body = bodyObject(request, &refusal);
    if (!body) {
        return refusal;
    }
    const QString siteId = body->value("siteId").toString();
    if (!context.atlassian.site(siteId) || !body->value("projects").isArray()) {
        return HttpResponse::error(400, "\"siteId\" must name a site and \"projects\" be a list");
    }
    for (const QJsonValue& entry : body->value("projects").toArray()) {
        // An entry that is not an object becomes an empty one and is refused by the check on "id"
        // and "name".
        const QJsonObject project = entry.toObject();
        if (!project.value("id").isString() || !project.value("name").isString()) {
            return HttpResponse::error(400, "Every project needs an \"id\" and a \"name\"");
        }
        std::optional<QString> verUrl;
        // Asks for presence, not for a value, so an explicit null is stored as the text null,
        // while a missing member stores no property at all.
        if (project.contains("verUrl")) {
            // A JSON document holds an array or an object at the top, so a bare value is wrapped
            // in an array and the brackets are cut off again. The text "x" gives ["x"], five
            // bytes, and the three from index 1 are "x" with its quotes. The compact form matters:
            // added line breaks would end up in the stored value.
            const QByteArray wrapped =
                QJsonDocument(QJsonArray{project.value("verUrl")}).toJson(QJsonDocument::Compact);
            verUrl = QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
        }
        // A project sent without "key" is stored with an empty key and marked so that answers
        // leave the key out, which lets a test try that case.
        context.atlassian.addProject(
            {project.value("id").toString(), siteId, project.value("key").toString(), project.contains("key"),
             project.value("name").toString(), project.value("priorityField").toBool()},
            verUrl);
    }
    return ok();
}

QJsonObject issueState(SandboxContext& context, const JiraIssue& issue) {
    QJsonArray comments;
    for (const JiraComment& comment : context.atlassian.comments(issue.id)) {
        comments.append(QJsonObject{{"id", comment.id},
                                    {"authorId", comment.authorId},
                                    {"body", comment.body},
                                    {"properties", comment.properties},
                                    {"created", isoText(comment.created)}});
    }
    const JiraStatus status = AtlassianStore::status(issue.statusId);
    return {
        {"id", issue.id},
        {"key", issue.key},
        {"projectId", issue.projectId},
        {"fields", issue.fields},
        {"attachments", QJsonArray::fromStringList(issue.attachments)},
        {"sprintId", issue.sprintId ? QJsonValue(*issue.sprintId) : QJsonValue()},
        {"properties", issue.properties},
        {"status", QJsonObject{{"id", status.id}, {"name", status.name}, {"category", status.categoryKey}}},
        {"updated", isoText(issue.updated)},
        {"comments", comments}};
}

// {"issues": those made through the API, in the order made, "seededIssues": the examples}, each
// with its comments: apart, so that a test counts and finds what it made.
HttpResponse atlassianState(SandboxContext& context) {
    QJsonArray issues;
    QJsonArray seeded;
    for (const JiraIssue& issue : context.atlassian.allIssues()) {
        (issue.seeded ? seeded : issues).append(issueState(context, issue));
    }
    return HttpResponse::json(200, QJsonObject{{"issues", issues}, {"seededIssues", seeded}});
}

}  // namespace

// The handlers keep plain pointers to all three objects, which must therefore outlive the router.
void registerControlRoutes(Router& router, SandboxContext& context, InjectionQueue& injections,
                           RequestLog& log) {
    SandboxContext* c = &context;
    InjectionQueue* q = &injections;
    RequestLog* l = &log;
    router.add("POST", "/__control/inject",
               [q](const HttpRequest& r, const RouteParams&) { return inject(*q, r); });
    router.add("POST", "/__control/clear-injections", [q](const HttpRequest&, const RouteParams&) {
        q->clear();
        return ok();
    });
    // Reading leaves the log as it is; a test that wants a fresh start has to clear it through the
    // route below.
    router.add("GET", "/__control/requests",
               [l](const HttpRequest&, const RouteParams&) { return HttpResponse::json(200, l->entries()); });
    router.add("POST", "/__control/clear-requests", [l](const HttpRequest&, const RouteParams&) {
        l->clear();
        return ok();
    });
    router.add("POST", "/__control/config",
               [c](const HttpRequest& r, const RouteParams&) { return configure(*c, r); });
    router.add("GET", "/__control/last-code",
               [c](const HttpRequest& r, const RouteParams&) { return lastCode(*c, r); });
    router.add("POST", "/__control/issue-tokens",
               [c](const HttpRequest& r, const RouteParams&) { return issueTokens(*c, r); });
    router.add("POST", "/__control/issue-atlassian-tokens",
               [c](const HttpRequest& r, const RouteParams&) { return issueAtlassianTokensNow(*c, r); });
    router.add("POST", "/__control/jira-projects",
               [c](const HttpRequest& r, const RouteParams&) { return addJiraProjects(*c, r); });
    router.add("GET", "/__control/atlassian-state",
               [c](const HttpRequest&, const RouteParams&) { return atlassianState(*c); });
}

}  // namespace quibbet::sandbox
