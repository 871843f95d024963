/*
 * Checks the values of a create request against the screen from createScreenFields() and gathers
 * one message for each field that fails. screenFieldProblems() walks the screen, deals with empty
 * values first, and passes the rest to itemProblem(), element by element for arrays. itemProblem()
 * chooses its check by the schema type and uses the field's allowed values, the user store or the
 * document checks in adf.h. The fields are only read, and an empty result means that nothing was
 * found against them.
 */
#include "jira_field_checks.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include "adf.h"

namespace quibbet::sandbox {

namespace {

// Checked where they are read by createIssue() itself.
const QSet<QString> kCheckedElsewhere{"summary",  "description", "labels",   "assignee",
                                      "reporter", "project",     "issuetype"};

// Blank text, [] and {} count as empty, but 0 and false do not, so Story points of 0 is a value.
bool isEmptyValue(const QJsonValue& value) {
    return value.isUndefined() || value.isNull() ||
           (value.isString() && value.toString().trimmed().isEmpty()) ||
           (value.isArray() && value.toArray().isEmpty()) || (value.isObject() && value.toObject().isEmpty());
}

// The allowed value a reference such as {"id": "10200"} or {"value": "Major"} names.
std::optional<QJsonObject> allowedEntry(const QJsonArray& allowed, const QJsonValue& reference) {
    const QJsonObject ref = reference.toObject();
    for (const QJsonValue& entry : allowed) {
        const QJsonObject object = entry.toObject();
        // One matching member is enough, and the first entry that matches wins. The isString()
        // tests are needed because two absent members compare equal: without them {"id": "99"}
        // would match an entry that has no "name" either.
        if ((ref.value("id").isString() && object.value("id") == ref.value("id")) ||
            (ref.value("value").isString() && object.value("value") == ref.value("value")) ||
            (ref.value("name").isString() && object.value("name") == ref.value("name"))) {
            return object;
        }
    }
    return std::nullopt;
}

QString referenceText(const QJsonValue& reference) {
    const QJsonObject ref = reference.toObject();
    for (const char* member : {"id", "value", "name"}) {
        if (ref.value(member).isString()) {
            return ref.value(member).toString();
        }
    }
    // Reached when no member is a text, for instance with {"id": 10200}, whose numeric id
    // allowedEntry() does not match either.
    return QStringLiteral("?");
}

bool isUser(SandboxContext& context, const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    // An accountId that is present decides alone, even when it is null; "id" is then not tried.
    const QJsonValue id = object.contains("accountId") ? object.value("accountId") : object.value("id");
    return value.isObject() && id.isString() && context.atlassian.user(id.toString()).has_value();
}

// One value of a field whose schema type (or array item) is `type`; nothing when Jira takes it.
std::optional<QString> itemProblem(SandboxContext& context, const QJsonObject& meta, const QString& type,
                                   const QJsonValue& value) {
    const QString name = meta.value("name").toString();
    // Read from the field rather than the element, so a single element of an array still knows its
    // field's kind, such as ":labels".
    const QString custom = meta.value("schema").toObject().value("custom").toString();
    const QJsonArray allowed = meta.value("allowedValues").toArray();
    if (type == "option" || type == "component" || type == "version" || type == "priority") {
        if (!value.isObject()) {
            return "Specify a valid value for " + name;
        }
        // For Severity, {"id": "99"} is not in the list and gives "Option id '99' is not valid".
        // The priority has a fixed message without the id.
        if (!allowedEntry(allowed, value)) {
            if (type == "priority") {
                return QStringLiteral("Specify a valid 'id' or 'name' for Priority");
            }
            const QString kind = type == "option" ? "Option" : type == "component" ? "Component" : "Version";
            return kind + " id '" + referenceText(value) + "' is not valid";
        }
        return std::nullopt;
    }
    if (type == "option-with-child") {
        const std::optional<QJsonObject> parent =
            value.isObject() ? allowedEntry(allowed, value) : std::nullopt;
        if (!parent) {
            return "Option id '" + referenceText(value) + "' is not valid";
        }
        const QJsonValue child = value.toObject().value("child");
        // The child may be left out, but if given it must belong to the chosen parent. {"id":
        // "10300", "child": {"id": "10311"}} pairs Desktop with Android and is refused, as 10311
        // stands under Mobile.
        if (!child.isUndefined() && !child.isNull() &&
            !allowedEntry(parent->value("children").toArray(), child)) {
            return "Option id '" + referenceText(child) + "' is not a child of option '" +
                   parent->value("value").toString() + "'";
        }
        return std::nullopt;
    }
    if (type == "user") {
        return isUser(context, value) ? std::nullopt
                                      : std::optional<QString>("Specify a valid value for " + name);
    }
    if (type == "date") {
        // The length test refuses text that goes on after the date, such as 2024-05-01T10:00,
        // whose beginning alone can parse as a date.
        if (!value.isString() || !QDate::fromString(value.toString(), Qt::ISODate).isValid() ||
            value.toString().size() != 10) {
            return "Error parsing date string: " + value.toVariant().toString();
        }
        return std::nullopt;
    }
    if (type == "datetime") {
        if (!value.isString() || !QDateTime::fromString(value.toString(), Qt::ISODateWithMs).isValid()) {
            return "Error parsing date string: " + value.toVariant().toString();
        }
        return std::nullopt;
    }
    if (type == "number") {
        // A number sent as text, such as "5", is refused.
        return value.isDouble() ? std::nullopt : std::optional<QString>("Operation value must be a number");
    }
    if (type == "string") {
        // Has to come before the text test below: the schema calls a textarea a string, yet its
        // value is a document object.
        if (custom.endsWith(":textarea")) {
            if (!adf::isDocument(value)) {
                return QStringLiteral(
                    "Operation value must be an Atlassian Document (see the Atlassian Document Format)");
            }
            if (const std::optional<QString> problem = adf::problem(value)) {
                return "Invalid Atlassian Document: " + *problem;
            }
            return std::nullopt;
        }
        if (!value.isString()) {
            return QStringLiteral("Operation value must be a string");
        }
        if (custom.endsWith(":url")) {
            const QUrl url(value.toString(), QUrl::StrictMode);
            if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https") ||
                url.host().isEmpty()) {
                return "Not a valid URL: " + value.toString();
            }
        }
        if (custom.endsWith(":labels") && value.toString().contains(QRegularExpression("\\s"))) {
            return "The label '" + value.toString() + "' contains spaces which is invalid.";
        }
        return std::nullopt;
    }
    return std::nullopt;  // kinds the sandbox does not model are taken as given
}

}  // namespace

QJsonObject screenFieldProblems(SandboxContext& context, const QJsonArray& screen,
                                const QJsonObject& fields) {
    QJsonObject errors;
    for (const QJsonValue& entry : screen) {
        const QJsonObject meta = entry.toObject();
        const QString key = meta.value("key").toString();
        // The schema of the description is a string without a custom kind, so itemProblem() would
        // refuse the document object that createIssue() demands.
        if (kCheckedElsewhere.contains(key)) {
            continue;
        }
        const QJsonValue value = fields.value(key);
        // A key missing from the request reads as undefined and lands here too. An empty value
        // that is not required is accepted without a look at its type, so "" passes for Story
        // points.
        if (isEmptyValue(value)) {
            if (meta.value("required").toBool() && !meta.value("hasDefaultValue").toBool()) {
                errors.insert(key, QString(meta.value("name").toString() + " is required."));
            }
            continue;
        }
        const QJsonObject schema = meta.value("schema").toObject();
        const QString type = schema.value("type").toString();
        std::optional<QString> problem;
        if (type == "array") {
            if (!value.isArray()) {
                problem = QStringLiteral("Operation value must be an array");
            } else {
                // Stops at the first bad element, since a field has room for one message. For
                // Tags, ["ok", "two words"] passes "ok" and reports "two words".
                for (const QJsonValue& item : value.toArray()) {
                    problem = itemProblem(context, meta, schema.value("items").toString(), item);
                    if (problem) {
                        break;
                    }
                }
            }
        } else {
            problem = itemProblem(context, meta, type, value);
        }
        if (problem) {
            errors.insert(key, *problem);
        }
    }
    return errors;
}

}  // namespace quibbet::sandbox
