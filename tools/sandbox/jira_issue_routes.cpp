/*
 * Answers the sandbox's Jira requests to create an issue, read one and attach files to it. Each
 * handler gets the store through the context and the site, account and path parameters through the
 * call, checks the request, and then reads or changes the store. Failures leave in two ways:
 * refuse() ends a request on the spot, while createIssue() collects field errors so that one
 * answer can name several. entityProperties(), listParameter() and issueJson() stand outside the
 * unnamed namespace, so code elsewhere can parse and show issues the same way.
 */
#include "jira_issue_routes.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include "adf.h"
#include "jira_comment_routes.h"
#include "jira_common.h"
#include "jira_create_screen.h"
#include "jira_field_checks.h"
#include "multipart.h"
#include "uploaded_files.h"

namespace quibbet::sandbox {

namespace {

// Compared with ">", so 255 units pass and 256 are refused.
constexpr qsizetype kMaxSummaryLength = 255;

// A reference such as {"id": "10000"} or {"key": "WEB"}: the first of `members` that is a text.
QString reference(const QJsonValue& value, const QStringList& members) {
    // The order of `members` is the order of preference: with {"id", "key"} a text id is used and
    // the key is not looked at, even if the id turns out to be unknown.
    for (const QString& member : members) {
        if (value.toObject().value(member).isString()) {
            return value.toObject().value(member).toString();
        }
    }
    // Empty stands for "nothing usable", which is also the result when the value is not an object.
    return QString();
}

std::optional<JiraIssueType> findIssueType(SandboxContext& context, const QJsonValue& value) {
    for (const JiraIssueType& type : context.atlassian.issueTypes()) {
        // A missing reference is compared as an empty text, so this relies on no issue type having
        // an empty id or name.
        if (type.id == reference(value, {"id"}) || type.name == reference(value, {"name"})) {
            return type;
        }
    }
    return std::nullopt;
}

std::optional<QString> summaryProblem(const QJsonValue& summary) {
    // Missing, null and blank share one message, so this comes before the type test, which would
    // otherwise report a missing summary as a value of the wrong type.
    if (summary.isUndefined() || summary.isNull() ||
        (summary.isString() && summary.toString().trimmed().isEmpty())) {
        return "You must specify a summary of the issue.";
    }
    if (!summary.isString()) {
        return "Operation value must be a string";
    }
    if (summary.toString().contains('\n') || summary.toString().contains('\r')) {
        return "The summary is invalid because it contains newline characters.";
    }
    if (summary.toString().size() > kMaxSummaryLength) {  // UTF-16 units, as Jira's Java counts
        return "Summary must be less than 255 characters.";
    }
    return std::nullopt;
}

std::optional<QString> labelsProblem(const QJsonValue& labels) {
    // null is refused here as well, unlike for the description; an empty list passes.
    if (!labels.isArray()) {
        return "Operation value must be an array of labels";
    }
    for (const QJsonValue& label : labels.toArray()) {
        const QString text = label.toString();
        if (!label.isString() || text.isEmpty()) {
            return "Labels must be non-empty texts.";
        }
        // A label made of blanks is not empty, so it passes the test above and is caught here.
        if (text.contains(QRegularExpression("\\s"))) {
            return "The label '" + text + "' contains spaces which is invalid.";
        }
        if (text.size() > 255) {
            return "The label '" + text + "' exceeds the 255 character limit.";
        }
    }
    return std::nullopt;
}

// assignee and reporter: {"id": accountId} (or "accountId"); null unassigns an issue.
bool validUser(SandboxContext& context, const QJsonValue& value, bool nullAllowed) {
    if (value.isNull()) {
        return nullAllowed;
    }
    if (!value.isObject()) {
        return false;
    }
    const QJsonObject object = value.toObject();
    // "id" comes before "accountId" here, while isUser() in the field checks prefers "accountId".
    const QJsonValue id = object.contains("id") ? object.value("id") : object.value("accountId");
    // An object with neither member gives an undefined value, which is not null, so {} is refused
    // even where null is allowed.
    if (id.isNull()) {
        return nullAllowed;  // {"id": null} unassigns too
    }
    return id.isString() && context.atlassian.user(id.toString()).has_value();
}

HttpResponse createIssue(SandboxContext& context, const GatewayCall& call) {
    const QJsonObject body = jiraBody(call.request);
    if (!body.value("fields").isObject()) {
        refuse(400, "The request must have a \"fields\" object.");
    }
    // Runs before the fields are looked at: a bad property ends the request with its own message,
    // and no field errors are reported with it.
    const QJsonObject properties = entityProperties(body.value("properties"));
    const QJsonObject fields = body.value("fields").toObject();
    QJsonObject errors;
    const std::optional<JiraProject> project =
        context.atlassian.project(call.site.id, reference(fields.value("project"), {"id", "key"}));
    if (!project) {
        errors.insert("project", "Specify a valid project ID or key");
    }
    const std::optional<JiraIssueType> type = findIssueType(context, fields.value("issuetype"));
    if (!type) {
        errors.insert("issuetype",
                      fields.contains("issuetype") ? "Specify a valid issue type" : "Specify an issue type");
    }
    // The screen depends on both project and type, so without either the remaining checks cannot
    // run. If both are wrong, the answer names both.
    if (!project || !type) {
        return jiraErrors(400, {}, errors);
    }

    QSet<QString> onScreen;
    for (const QJsonValue& field : createScreenFields(context, call.apiBase, *project, *type)) {
        onScreen << field["key"].toString();
    }
    // Goes by the key alone, so a field that is not on the screen is refused even with a null
    // value. Severity, for example, is accepted for the company's Bug but not for its other types.
    for (const QString& key : fields.keys()) {
        if (!onScreen.contains(key)) {
            errors.insert(key, QString("Field '" + key +
                                       "' cannot be set. It is not on the appropriate screen, or unknown."));
        }
    }
    // Called whether or not a summary was sent, because a missing one is an error. The
    // description, labels and people may be left out.
    if (const std::optional<QString> problem = summaryProblem(fields.value("summary"))) {
        errors.insert("summary", *problem);
    }
    const QJsonValue description = fields.value("description");
    if (!description.isUndefined() && !description.isNull()) {
        if (!adf::isDocument(description)) {
            errors.insert("description",
                          "Operation value must be an Atlassian Document (see the Atlassian Document "
                          "Format)");
        } else if (const std::optional<QString> problem = adf::problem(description)) {
            errors.insert("description", QString("Invalid Atlassian Document: " + *problem));
        }
    }
    if (fields.contains("labels")) {
        if (const std::optional<QString> problem = labelsProblem(fields.value("labels"))) {
            errors.insert("labels", *problem);
        }
    }
    const QJsonArray screen = createScreenFields(context, call.apiBase, *project, *type);
    const QJsonObject screenProblems = screenFieldProblems(context, screen, fields);
    for (auto problem = screenProblems.begin(); problem != screenProblems.end(); ++problem) {
        // A message already stored for the key stays; the screen's checks fill in the others.
        if (!errors.contains(problem.key())) {
            errors.insert(problem.key(), problem.value());
        }
    }
    // The flag says whether null is accepted: an issue may have no assignee, but a reporter that
    // is sent must be a user in the store.
    for (const auto& [member, nullAllowed] : {std::pair{"assignee", true}, std::pair{"reporter", false}}) {
        if (fields.contains(member) && !validUser(context, fields.value(member), nullAllowed)) {
            errors.insert(QString::fromLatin1(member),
                          QString("Specify a valid value for " + QString::fromLatin1(member)));
        }
    }
    // Nothing has been stored up to this point, so a refused request leaves no issue behind.
    if (!errors.isEmpty()) {
        return jiraErrors(400, {}, errors);
    }

    const JiraIssue issue =
        context.atlassian.createIssue(call.site.id, *project, fields, call.account.accountId, properties);
    return HttpResponse::json(201,
                              QJsonObject{{"id", issue.id},
                                          {"key", issue.key},
                                          {"self", QString(call.apiBase + "/rest/api/3/issue/" + issue.id)}});
}

QJsonObject attachmentJson(SandboxContext& context, const GatewayCall& call,
                           const JiraAttachment& attachment) {
    const QString api = call.apiBase + "/rest/api/3/attachment/";
    QJsonObject json{{"self", QString(api + attachment.id)},
                     {"id", attachment.id},
                     {"filename", attachment.filename},
                     {"author", userDetailsJson(context, call.apiBase, call.account)},
                     {"created", jiraTime(attachment.created)},
                     {"size", attachment.size},
                     {"mimeType", attachment.mimeType},
                     {"content", QString(api + "content/" + attachment.id)}};
    // Clients can take the presence of "thumbnail" as the sign of an image; other types have no
    // such member.
    if (attachment.mimeType.startsWith("image/")) {
        json.insert("thumbnail", QString(api + "thumbnail/" + attachment.id));
    }
    return json;
}

HttpResponse addAttachments(SandboxContext& context, const GatewayCall& call) {
    // Jira's XSRF filter runs before anything else looks at the request.
    const QByteArray token = call.request.header("x-atlassian-token").trimmed().toLower();
    // The header was trimmed and lowercased above, so " No-Check " passes too. A missing header
    // does not.
    if (token != "no-check" && token != "nocheck") {
        return HttpResponse::json(403, QJsonObject{{"message", "XSRF check failed"}});
    }
    const std::optional<JiraIssue> issue =
        context.atlassian.issue(call.site.id, call.params.value("issueIdOrKey"));
    // The code below dereferences the issue, so it relies on refuse() not returning. The same goes
    // for the parts and the stored name further down.
    if (!issue) {
        refuse(404, "Issue does not exist or you do not have permission to see it.");
    }
    const QByteArray contentType = call.request.header("content-type");
    // Tested apart from the parsing so that a wrong content type gives 415 and a broken body 400.
    if (!isMultipartFormData(contentType)) {
        refuse(415, "Attachments must be sent as multipart/form-data.");
    }
    const std::optional<QList<MultipartPart>> parts = parseMultipart(contentType, call.request.body);
    if (!parts) {
        refuse(400, "Malformed multipart/form-data body.");
    }
    QList<MultipartPart> files;
    for (const MultipartPart& part : *parts) {
        // Parts with another name or without a file name are passed over silently; the request
        // fails only if no file part is left.
        if (part.name == "file" && part.hasFilename) {
            files << part;
        }
    }
    if (files.isEmpty()) {
        refuse(400, "No file was attached: the multipart part must be named \"file\" and have a file name.");
    }
    const QDir folder(context.dataDir + "/jira-attachments/" + issue->id);
    // A copy that grows with each stored file. `issue` was read before the loop and does not
    // change, so without the addition below a second file of the same name in one request would
    // not be seen as taken.
    QStringList taken = issue->attachments;
    QJsonArray answer;
    for (const MultipartPart& part : files) {
        UploadProblem problem;
        const std::optional<QString> name = storeUpload(folder, part, taken, &problem);
        if (!name) {
            refuse(problem.status, problem.message);
        }
        taken << *name;
        // A part without a type is stored as plain bytes, and so gets no thumbnail link even if it
        // holds an image.
        const QString mimeType = part.contentType.isEmpty() ? QString("application/octet-stream")
                                                            : QString::fromUtf8(part.contentType);
        const JiraAttachment attachment = context.atlassian.addAttachment(
            issue->id, *name, mimeType, part.data.size(), call.account.accountId);
        // Each file gets one entry, in the order of the parts, and the answer is a list even for a
        // single file.
        answer.append(attachmentJson(context, call, attachment));
    }
    return HttpResponse::json(200, answer);
}

HttpResponse getIssue(SandboxContext& context, const GatewayCall& call) {
    const std::optional<JiraIssue> issue =
        context.atlassian.issue(call.site.id, call.params.value("issueIdOrKey"));
    if (!issue) {
        refuse(404, "Issue does not exist or you do not have permission to see it.");
    }
    // Unlike the search, reading one issue gives every field by default.
    QStringList fields = listParameter(call, "fields");
    if (fields.isEmpty()) {
        fields << "*all";
    }
    const QStringList properties = listParameter(call, "properties");
    // An absent or blank "properties" parameter becomes nullopt, which makes issueJson() leave the
    // member out. An empty list would give an empty object instead.
    return HttpResponse::json(
        200, issueJson(context, call, *issue, fields,
                       properties.isEmpty() ? std::nullopt : std::optional<QStringList>(properties)));
}

}  // namespace

constexpr qsizetype kMaxPropertyKeyLength = 255;
// Measured on the value's compact JSON in UTF-8 bytes, so quotes and escapes count, and a letter
// such as é counts as two.
constexpr qsizetype kMaxPropertyValueLength = 32768;

QJsonObject entityProperties(const QJsonValue& list) {
    QJsonObject properties;
    // A request without properties is fine, but an explicit null is not a list and is refused.
    if (list.isUndefined()) {
        return properties;
    }
    if (!list.isArray()) {
        refuse(400, "\"properties\" must be a list of entity properties.");
    }
    for (const QJsonValue& entry : list.toArray()) {
        const QJsonObject property = entry.toObject();
        const QJsonValue key = property.value("key");
        const QStringList members = property.keys();
        const bool onlyKnownMembers =
            std::all_of(members.cbegin(), members.cend(),
                        [](const QString& member) { return member == "key" || member == "value"; });
        // An entry that is not an object reads as an empty one. A null value is allowed, because
        // contains() asks whether the member is there and not what it holds.
        if (!entry.isObject() || !onlyKnownMembers || !property.contains("value")) {
            refuse(400, "Every property needs a \"key\" and a \"value\", and nothing else.");
        }
        if (!key.isString() || key.toString().isEmpty() || key.toString().size() > kMaxPropertyKeyLength) {
            refuse(400, "The property key must be a text of 1 to 255 characters.");
        }
        // A QJsonDocument holds an array or an object, not a bare value, so the value is wrapped
        // in an array. The two brackets are taken off again below: "ab" becomes ["ab"], 6 bytes,
        // and counts as 4.
        const QByteArray value =
            QJsonDocument(QJsonArray{property.value("value")}).toJson(QJsonDocument::Compact);
        if (value.size() - 2 > kMaxPropertyValueLength) {
            refuse(400, "The property value exceeds 32768 characters.");
        }
        // If a key is listed twice, the later value replaces the earlier one.
        properties.insert(key.toString(), property.value("value"));
    }
    return properties;
}

QStringList listParameter(const GatewayCall& call, const QString& name) {
    QStringList list;
    // Repeated parameters and comma lists can be mixed: fields=summary,status&fields=comment gives
    // summary, status, comment. Blank items are dropped and duplicates stay.
    for (const QString& value : FormFields(call.request.query).values(name)) {
        for (const QString& item : value.split(',')) {
            if (!item.trimmed().isEmpty()) {
                list << item.trimmed();
            }
        }
    }
    return list;
}

QJsonObject issueJson(SandboxContext& context, const GatewayCall& call, const JiraIssue& issue,
                      const QStringList& fields, const std::optional<QStringList>& properties) {
    // Both wildcards give the same result here: every stored field and all the computed ones
    // below.
    const bool all = fields.contains("*all") || fields.contains("*navigable");
    QJsonObject shown;
    // Stored fields go in first, so a computed one below replaces a stored value of the same name.
    // Names the issue does not have are ignored.
    for (auto field = issue.fields.begin(); field != issue.fields.end(); ++field) {
        if (all || fields.contains(field.key())) {
            shown.insert(field.key(), field.value());
        }
    }
    if (all || fields.contains("attachment")) {
        QJsonArray attachments;
        for (const JiraAttachment& attachment : context.atlassian.attachments(issue.id)) {
            attachments.append(attachmentJson(context, call, attachment));
        }
        shown.insert("attachment", attachments);
    }
    // A time that was never set is left out, even when it is asked for by name.
    if ((all || fields.contains("created")) && issue.created.isValid()) {
        shown.insert("created", jiraTime(issue.created));
    }
    if ((all || fields.contains("updated")) && issue.updated.isValid()) {
        shown.insert("updated", jiraTime(issue.updated));
    }
    if (all || fields.contains("status")) {
        shown.insert("status", statusJson(context, call.apiBase, AtlassianStore::status(issue.statusId)));
    }
    if (all || fields.contains("comment")) {
        // The comment field is a page of every comment, as Jira shows it within an issue.
        QJsonArray comments;
        for (const JiraComment& comment : context.atlassian.comments(issue.id)) {
            comments.append(commentJson(context, call, comment, false));
        }
        // The page is complete, so both counts equal the number of comments: three comments give
        // maxResults 3, total 3 and startAt 0.
        shown.insert(
            "comment",
            QJsonObject{{"comments", comments},
                        {"self", QString(call.apiBase + "/rest/api/3/issue/" + issue.id + "/comment")},
                        {"maxResults", comments.size()},
                        {"total", comments.size()},
                        {"startAt", 0}});
    }
    QJsonObject json{
        {"expand", "renderedFields,names,schema,operations,editmeta,changelog,versionedRepresentations"},
        {"id", issue.id},
        {"self", QString(call.apiBase + "/rest/api/3/issue/" + issue.id)},
        {"key", issue.key}};
    // If none of the requested names exists, the answer has no "fields" member at all rather than
    // an empty one.
    if (!shown.isEmpty()) {
        json.insert("fields", shown);
    }
    // A list was given, so the member appears even if none of its keys is found, and is then {}.
    if (properties) {
        // Only the properties asked for, and only those the issue has.
        QJsonObject values;
        for (const QString& key : *properties) {
            if (issue.properties.contains(key)) {
                values.insert(key, issue.properties.value(key));
            }
        }
        json.insert("properties", values);
    }
    return json;
}

// The handlers look up "issueIdOrKey" in the call's parameters by name, so the placeholder in
// these paths must keep the same spelling.
void registerJiraIssueRoutes(Router& router, SandboxContext& context) {
    const QString api = "/ex/jira/{cloudId}/rest/api/3/";
    router.add("POST", api + "issue", gatewayRoute(context, createIssue));
    router.add("GET", api + "issue/{issueIdOrKey}", gatewayRoute(context, getIssue));
    router.add("POST", api + "issue/{issueIdOrKey}/attachments", gatewayRoute(context, addAttachments));
}

}  // namespace quibbet::sandbox
