/*
 * Builds, as JSON, the list of fields a sandbox Jira project offers when an issue of a given type
 * is created. Small helpers make one schema, option or field object each, and createScreenFields()
 * strings them together: system fields first, then a priority where the project has one, then the
 * company's extra fields for a Bug in project 10003. createIssue() refuses keys that are not in
 * the list and checks values against it through screenFieldProblems(), so a changed schema or
 * allowed value here also changes which requests are accepted. Nothing is kept between calls.
 */
#include "jira_create_screen.h"

#include <QJsonObject>

#include "jira_common.h"

namespace quibbet::sandbox {

namespace {

// Counts the whole Bug screen, system fields included, not what companyFields() returns. It holds
// for a project with a priority field; without one the screen comes to 59.
constexpr int kCompanyScreenSize = 60;
// The colon at the end matters: itemProblem() recognises a kind by endings such as ":textarea" and
// ":url".
const QString kCustom = QStringLiteral("com.atlassian.jira.plugin.system.customfieldtypes:");

// hasDefaultValue starts as false, and createScreenFields() overwrites it for the reporter and the
// priority. A required field that keeps false must be filled in by the request.
QJsonObject field(const QString& key, const QString& name, bool required, const QJsonObject& schema,
                  const QStringList& operations) {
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

QJsonObject systemArray(const QString& items, const QString& id) {
    return {{"type", "array"}, {"items", items}, {"system", id}};
}

// `items` is the type of one element, which screenFieldProblems() passes to itemProblem() for each
// element of an array. Left empty, as for Severity, it stays out of the schema.
QJsonObject custom(const QString& type, const QString& kind, int id, const QString& items = {}) {
    QJsonObject schema{{"type", type}, {"custom", QString(kCustom + kind)}, {"customId", id}};
    if (!items.isEmpty()) {
        schema.insert("items", items);
    }
    return schema;
}

QJsonObject option(const QString& apiBase, const QString& id, const QString& value,
                   const QJsonArray& children = {}) {
    QJsonObject json{
        {"self", QString(apiBase + "/rest/api/3/customFieldOption/" + id)}, {"value", value}, {"id", id}};
    // itemProblem() reads a missing "children" as an empty list, so a child sent under such an
    // option is refused.
    if (!children.isEmpty()) {
        json.insert("children", children);
    }
    return json;
}

// Takes the field by value, so the insert changes a copy and the call can be nested inside
// append().
QJsonObject withAllowed(QJsonObject field, const QJsonArray& allowed) {
    field.insert("allowedValues", allowed);
    return field;
}

// The fields a company's bug screen adds after the system ones: required
// components, a severity, the customers affected and a due date, then
// optional ones of every kind, padded with text fields so the screen takes
// more than one page.
QJsonArray companyFields(const QString& apiBase, const JiraProject& project) {
    // `set` goes to the fields that hold one value, `editable` to the arrays, whose elements can
    // also be added and removed one by one.
    const QStringList set{"set"};
    const QStringList editable{"add", "set", "remove"};
    QJsonArray fields;
    QJsonArray components;
    const QList<QPair<QString, QString>> componentNames{
        {"10100", "Checkout"}, {"10101", "Payments"}, {"10102", "Search"}};
    for (const auto& [id, name] : componentNames) {
        components.append(QJsonObject{
            {"self", QString(apiBase + "/rest/api/3/component/" + id)}, {"id", id}, {"name", name}});
    }
    fields.append(
        withAllowed(field("components", "Components", true, systemArray("component", "components"), editable),
                    components));
    fields.append(
        withAllowed(field("customfield_10040", "Severity", true, custom("option", "select", 10040), set),
                    {option(apiBase, "10200", "Critical"), option(apiBase, "10201", "Major"),
                     option(apiBase, "10202", "Minor")}));
    QJsonObject customers = field("customfield_10041", "Affected customers", true,
                                  custom("array", "multiuserpicker", 10041, "user"), editable);
    // Users are not listed as allowedValues. A client searches for them at this address, and
    // isUser() looks each one up in the store.
    customers.insert("autoCompleteUrl",
                     QString(apiBase + "/rest/api/1.0/users/picker?fieldName=customfield_10041&query="));
    fields.append(customers);
    fields.append(field("duedate", "Due date", true, system("date", "duedate"), set));
    // allowedEntry() searches one level at a time, so 10301 (Linux) is accepted as a child of
    // 10300 (Desktop) but not as a platform of its own.
    fields.append(
        withAllowed(field("customfield_10042", "Platform", false,
                          custom("option-with-child", "cascadingselect", 10042), set),
                    {option(apiBase, "10300", "Desktop",
                            {option(apiBase, "10301", "Linux"), option(apiBase, "10302", "macOS"),
                             option(apiBase, "10303", "Windows")}),
                     option(apiBase, "10310", "Mobile",
                            {option(apiBase, "10311", "Android"), option(apiBase, "10312", "iOS")})}));
    fields.append(field("customfield_10043", "Story points", false, custom("number", "float", 10043), set));
    fields.append(field("customfield_10044", "Support ticket", false, custom("string", "url", 10044), set));
    QJsonArray versions;
    const QList<QPair<QString, QString>> versionNames{{"10400", "1.0"}, {"10401", "1.1"}};
    for (const auto& [id, name] : versionNames) {
        // Version 1.0 is the released one and 1.1 is still open. projectId is a number here while
        // the other ids are texts, so the project id has to be numeric: toLongLong() gives 0 for
        // anything else.
        versions.append(QJsonObject{{"self", QString(apiBase + "/rest/api/3/version/" + id)},
                                    {"id", id},
                                    {"name", name},
                                    {"archived", false},
                                    {"released", id == "10400"},
                                    {"projectId", project.id.toLongLong()}});
    }
    fields.append(withAllowed(
        field("versions", "Affects versions", false, systemArray("version", "versions"), editable),
        versions));
    fields.append(
        field("customfield_10045", "Steps to reproduce", false, custom("string", "textarea", 10045), set));
    fields.append(
        field("customfield_10046", "Found in build", false, custom("string", "textfield", 10046), set));
    fields.append(withAllowed(field("customfield_10047", "Browsers", false,
                                    custom("array", "multicheckboxes", 10047, "option"), editable),
                              {option(apiBase, "10500", "Chrome"), option(apiBase, "10501", "Firefox"),
                               option(apiBase, "10502", "Safari")}));
    fields.append(
        field("customfield_10048", "First seen", false, custom("datetime", "datetime", 10048), set));
    fields.append(field("customfield_10049", "Reviewer", false, custom("user", "userpicker", 10049), set));
    fields.append(
        field("customfield_10050", "Tags", false, custom("array", "labels", 10050, "string"), editable));
    // Kinds a client may not know how to set.
    fields.append(field("customfield_10051", "Team", false,
                        {{"type", "team"},
                         {"custom", "com.atlassian.jira.plugin.system.customfieldtypes:atlassian-team"},
                         {"customId", 10051}},
                        set));
    // itemProblem() has no case for "issuelink", nor for "team" above, so a value of either kind
    // is accepted whatever its form.
    fields.append(field("parent", "Parent", false, system("issuelink", "parent"), set));
    // The 8 places left free are the seven system fields and the priority that
    // createScreenFields() has already put in front. Sixteen fields stand here by now, so the loop
    // adds 36, from customfield_10100 "Internal note 1" to customfield_10135 "Internal note 36". A
    // field added above takes the place of one note and the total stays the same.
    for (int id = 10100; fields.size() < kCompanyScreenSize - 8; ++id) {
        const QString key = "customfield_" + QString::number(id);
        fields.append(field(key, "Internal note " + QString::number(id - 10099), false,
                            custom("string", "textfield", id), set));
    }
    return fields;
}

}  // namespace

// Both the short priority list and the long Bug screen hang on this id, so the store has to give
// the company's project the same one.
bool isCompanyProject(const JiraProject& project) {
    return project.id == QLatin1String("10003");
}

// createScreenFields() walks the store's priorities and keeps those whose id is listed here. The
// order shown is therefore the store's, and an id the store lacks is not offered.
QStringList allowedPriorityIds(SandboxContext& context, const JiraProject& project) {
    if (isCompanyProject(project)) {
        return {"2", "3", "4"};  // the company's scheme: High, Medium, Low
    }
    QStringList ids;
    for (const JiraPriority& priority : context.atlassian.priorities()) {
        ids << priority.id;
    }
    return ids;
}

QJsonArray createScreenFields(SandboxContext& context, const QString& apiBase, const JiraProject& project,
                              const JiraIssueType& type) {
    QJsonArray fields;
    fields.append(field("summary", "Summary", true, system("string", "summary"), {"set"}));
    QJsonObject issueType = field("issuetype", "Issue Type", true, system("issuetype", "issuetype"), {});
    // Lists just the type the screen was asked for, so a screen built for one type does not serve
    // another.
    issueType.insert("allowedValues", QJsonArray{issueTypeJson(context, apiBase, type)});
    fields.append(issueType);
    QJsonObject projectField = field("project", "Project", true, system("project", "project"), {"set"});
    projectField.insert("allowedValues", QJsonArray{projectJson(context, apiBase, project)});
    fields.append(projectField);
    fields.append(field("description", "Description", false, system("string", "description"), {"set"}));
    QJsonObject labels =
        field("labels", "Labels", false, {{"type", "array"}, {"items", "string"}, {"system", "labels"}},
              {"add", "set", "remove"});
    labels.insert("autoCompleteUrl", QString(apiBase + "/rest/api/1.0/labels/suggest?query="));
    fields.append(labels);
    QJsonObject assignee = field("assignee", "Assignee", false, system("user", "assignee"), {"set"});
    assignee.insert(
        "autoCompleteUrl",
        QString(apiBase + "/rest/api/3/user/assignable/search?project=" + project.id + "&query="));
    fields.append(assignee);
    // Jira lists the reporter as required but fills it in with the caller.
    QJsonObject reporter = field("reporter", "Reporter", true, system("user", "reporter"), {"set"});
    // Tells a client that the field may be left out although it is required. createIssue() agrees:
    // it checks a reporter only when one is sent.
    reporter.insert("hasDefaultValue", true);
    fields.append(reporter);
    // Without this the key is missing from the screen, and createIssue() refuses a request that
    // sets a priority.
    if (project.priorityField) {
        QJsonObject priority = field("priority", "Priority", false, system("priority", "priority"), {"set"});
        QJsonArray allowed;
        const QStringList allowedIds = allowedPriorityIds(context, project);
        for (const JiraPriority& value : context.atlassian.priorities()) {
            if (!allowedIds.contains(value.id)) {
                continue;
            }
            allowed.append(priorityJson(context, apiBase, value));
            // Stands after the filter, so the default is always one of the allowed values.
            if (value.name == "Medium") {
                priority.insert("defaultValue", priorityJson(context, apiBase, value));
            }
        }
        // Derived from the value itself so that the two agree: a list without a Medium gives false
        // and no defaultValue.
        priority.insert("hasDefaultValue", priority.contains("defaultValue"));
        priority.insert("allowedValues", allowed);
        fields.append(priority);
    }
    // Other issue types of the company's project end with the fields above.
    if (isCompanyProject(project) && type.name == QLatin1String("Bug")) {
        for (const QJsonValue& extra : companyFields(apiBase, project)) {
            fields.append(extra);
        }
    }
    return fields;
}

}  // namespace quibbet::sandbox
