/*
 * Builds the field list of a create screen as JSON, one object per field. field() lays down the
 * members the fields share, and createScreenFields() then adds or overwrites what is special to
 * one of them, such as allowed values or a default. createIssue() reads the "key" of these objects
 * to decide which fields a request may set, so adding or dropping a field here also changes what
 * creation accepts.
 */
#include "jira_create_screen.h"

#include <QJsonObject>

#include "jira_common.h"

namespace quibbet::sandbox {

namespace {

QJsonObject field(const QString& key, const QString& name, bool required, const QJsonObject& schema,
                  const QStringList& operations) {
    // The key goes out twice, as "key" and as "fieldId". "hasDefaultValue" starts as false; a
    // caller that knows better replaces it with insert().
    return {{"required", required},
            {"schema", schema},
            {"name", name},
            {"key", key},
            {"fieldId", key},
            {"hasDefaultValue", false},
            {"operations", QJsonArray::fromStringList(operations)}};
}

QJsonObject system(const QString& type, const QString& id) {
    return {{"type", type}, {"system", id}};
}

}  // namespace

QJsonArray createScreenFields(SandboxContext& context, const QString& apiBase, const JiraProject& project,
                              const JiraIssueType& type) {
    QJsonArray fields;
    fields.append(field("summary", "Summary", true, system("string", "summary"), {"set"}));
    QJsonObject issueType = field("issuetype", "Issue Type", true, system("issuetype", "issuetype"), {});
    // Offers just the type the screen was asked for, not the other issue types.
    issueType.insert("allowedValues", QJsonArray{issueTypeJson(context, apiBase, type)});
    fields.append(issueType);
    QJsonObject projectField = field("project", "Project", true, system("project", "project"), {"set"});
    projectField.insert("allowedValues", QJsonArray{projectJson(context, apiBase, project)});
    fields.append(projectField);
    fields.append(field("description", "Description", false, system("string", "description"), {"set"}));
    QJsonObject labels =
        field("labels", "Labels", false, {{"type", "array"}, {"items", "string"}, {"system", "labels"}},
              {"add", "set", "remove"});
    // Ends in "query=" so that a client can append the typed text.
    labels.insert("autoCompleteUrl", QString(apiBase + "/rest/api/1.0/labels/suggest?query="));
    fields.append(labels);
    QJsonObject assignee = field("assignee", "Assignee", false, system("user", "assignee"), {"set"});
    assignee.insert(
        "autoCompleteUrl",
        QString(apiBase + "/rest/api/3/user/assignable/search?project=" + project.id + "&query="));
    fields.append(assignee);
    // Jira lists the reporter as required but fills it in with the caller.
    QJsonObject reporter = field("reporter", "Reporter", true, system("user", "reporter"), {"set"});
    reporter.insert("hasDefaultValue", true);
    fields.append(reporter);
    // Without this setting the field is missing from the list, and createIssue() refuses a request
    // that sends a priority.
    if (project.priorityField) {
        QJsonObject priority = field("priority", "Priority", false, system("priority", "priority"), {"set"});
        QJsonArray allowed;
        for (const JiraPriority& value : context.atlassian.priorities()) {
            allowed.append(priorityJson(context, apiBase, value));
            if (value.name == "Medium") {
                priority.insert("defaultValue", priorityJson(context, apiBase, value));
            }
        }
        // Has to follow the loop, which sets "defaultValue" only if it meets a priority named
        // "Medium".
        priority.insert("hasDefaultValue", priority.contains("defaultValue"));
        priority.insert("allowedValues", allowed);
        fields.append(priority);
    }
    return fields;
}

}  // namespace quibbet::sandbox
