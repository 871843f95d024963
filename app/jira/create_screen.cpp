/*
 * Turns Jira's description of a create screen into typed fields and decides which JSON values each
 * field may carry in a create request. Reading a field derives its kind from the schema first,
 * then its usable options, and both steer every later check. A default value is first cut down to
 * the request's shape and then checked like any other value, so one the screen no longer offers
 * comes out as null. The remaining functions tell empty values apart and convert dates and
 * multi-line texts to and from Jira's forms. Nothing here talks to Jira or keeps state between
 * calls.
 */
#include "create_screen.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include "core/json.h"

namespace quibbet {
namespace {

const QString kCustomPrefix = QStringLiteral("com.atlassian.jira.plugin.system.customfieldtypes:");

// Shortens Jira's own custom types, so the prefix followed by "textarea" gives "textarea". A type
// from elsewhere keeps its whole text, and a system field, which has no "custom" member, gives the
// empty text.
QString customKind(const QJsonObject& schema) {
    const QString custom = schema.value(QStringLiteral("custom")).toString();
    return custom.startsWith(kCustomPrefix) ? custom.mid(kCustomPrefix.size()) : custom;
}

// An allowed value: options carry "value", components and versions "name".
FieldOption optionOf(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    FieldOption option;
    option.id = object.value(QStringLiteral("id")).toString();
    option.name = object.contains(QStringLiteral("value")) ? object.value(QStringLiteral("value")).toString()
                                                           : object.value(QStringLiteral("name")).toString();
    // An option without a label is shown by its id rather than as a blank entry.
    if (option.name.isEmpty()) {
        option.name = option.id;
    }
    // Children are read by the same function; the recursion ends at an option without a "children"
    // array. A child without an id is dropped because a request could not name it.
    for (const QJsonValue& child : object.value(QStringLiteral("children")).toArray()) {
        const FieldOption read = optionOf(child);
        if (!read.id.isEmpty()) {
            option.children.append(read);
        }
    }
    return option;
}

// Gives the empty text when the value is no object or its id is missing or not a string; callers
// take that as "no option".
QString idOf(const QJsonValue& value) {
    return value.toObject().value(QStringLiteral("id")).toString();
}

// The pointer leads into the caller's list, so it is good only while that list lives unchanged.
const FieldOption* findOption(const QList<FieldOption>& options, const QString& id) {
    for (const FieldOption& option : options) {
        if (option.id == id) {
            return &option;
        }
    }
    return nullptr;
}

bool isAccount(const QJsonValue& value) {
    const QJsonValue id = value.toObject().value(QStringLiteral("accountId"));
    return id.isString() && !id.toString().isEmpty();
}

// A value as Jira shows it (a whole option, a user) in the shape it takes.
QJsonValue requestShape(FieldKind kind, const QJsonValue& value) {
    // Only the identifying members survive: {"id": "10201", "value": "EU"} becomes {"id":
    // "10201"}. A single value without an id becomes null, whereas a list loses just its unusable
    // entries and may end up as an empty array.
    switch (kind) {
        case FieldKind::Select:
            return idOf(value).isEmpty() ? QJsonValue() : QJsonValue(QJsonObject{{"id", idOf(value)}});
        case FieldKind::Cascading: {
            if (idOf(value).isEmpty()) {
                return {};
            }
            QJsonObject shaped{{"id", idOf(value)}};
            // The "child" member is left out entirely when there is no child id, because accepts()
            // takes a missing child but not a null one.
            const QString child = idOf(value.toObject().value(QStringLiteral("child")));
            if (!child.isEmpty()) {
                shaped.insert(QStringLiteral("child"), QJsonObject{{"id", child}});
            }
            return shaped;
        }
        case FieldKind::MultiSelect: {
            QJsonArray ids;
            for (const QJsonValue& item : value.toArray()) {
                if (!idOf(item).isEmpty()) {
                    ids.append(QJsonObject{{"id", idOf(item)}});
                }
            }
            return ids;
        }
        case FieldKind::User:
            return isAccount(value) ? QJsonValue(QJsonObject{{"accountId", value["accountId"]}})
                                    : QJsonValue();
        case FieldKind::MultiUser: {
            QJsonArray users;
            for (const QJsonValue& item : value.toArray()) {
                if (isAccount(item)) {
                    users.append(QJsonObject{{"accountId", item["accountId"]}});
                }
            }
            return users;
        }
        default:
            // Texts, numbers, dates, documents, addresses and labels are shown and sent in the
            // same shape; accepts() does the judging.
            return value;
    }
}

}  // namespace

// The schema's "type" decides first; "custom", "system" and "items" refine it. A string with
// custom type "textarea" becomes Paragraphs, one with no custom type or "textfield" becomes Text,
// and a string of another custom type is Unsupported. The system fields "environment" and
// "description" also call themselves strings, so they are picked out by name before the plain text
// case.
FieldKind fieldKindOf(const QJsonObject& schema) {
    const QString type = schema.value(QStringLiteral("type")).toString();
    const QString items = schema.value(QStringLiteral("items")).toString();
    const QString system = schema.value(QStringLiteral("system")).toString();
    const QString custom = customKind(schema);
    if (type == QLatin1String("string")) {
        if (custom == QLatin1String("textarea") || system == QLatin1String("environment") ||
            system == QLatin1String("description")) {
            return FieldKind::Paragraphs;
        }
        if (custom == QLatin1String("url")) {
            return FieldKind::Url;
        }
        // Other string kinds (read-only texts, add-on pickers) take a text too;
        // those that do not say so in Jira's answer and are shown there.
        return custom.isEmpty() || custom == QLatin1String("textfield") ? FieldKind::Text
                                                                        : FieldKind::Unsupported;
    }
    if (type == QLatin1String("number")) {
        return FieldKind::Number;
    }
    if (type == QLatin1String("date")) {
        return FieldKind::Date;
    }
    if (type == QLatin1String("datetime")) {
        return FieldKind::DateTime;
    }
    if (type == QLatin1String("option")) {
        return FieldKind::Select;
    }
    if (type == QLatin1String("option-with-child")) {
        return FieldKind::Cascading;
    }
    if (type == QLatin1String("user")) {
        return FieldKind::User;
    }
    // An array of other items, such as strings that are not labels, leaves this block without a
    // match and ends as Unsupported.
    if (type == QLatin1String("array")) {
        if (items == QLatin1String("option") || items == QLatin1String("component") ||
            items == QLatin1String("version")) {
            return FieldKind::MultiSelect;
        }
        if (items == QLatin1String("user")) {
            return FieldKind::MultiUser;
        }
        if (items == QLatin1String("string") &&
            (custom == QLatin1String("labels") || system == QLatin1String("labels"))) {
            return FieldKind::Labels;
        }
    }
    if (type == QLatin1String("component") || type == QLatin1String("version")) {
        return FieldKind::Select;  // a single component or version
    }
    return FieldKind::Unsupported;
}

CreateScreenField CreateScreenField::fromJson(const QJsonObject& o) {
    CreateScreenField field;
    field.key = json::optionalString(o, QStringLiteral("fieldId"))
                    .value_or(json::optionalString(o, QStringLiteral("key")).value_or(QString()));
    if (field.key.isEmpty()) {
        throw JsonReadError(QStringLiteral("member \"fieldId\": expected a text"));
    }
    // A field without a name is shown under its key; only a missing key is an error.
    field.name = json::optionalString(o, QStringLiteral("name")).value_or(field.key);
    field.required = o.value(QStringLiteral("required")).toBool();
    field.hasDefaultValue = o.value(QStringLiteral("hasDefaultValue")).toBool();
    // Stays undefined when Jira sent no default, which defaultRequestValue() tests for.
    field.defaultValue = o.value(QStringLiteral("defaultValue"));
    field.schema = o.value(QStringLiteral("schema")).toObject();
    field.kind = fieldKindOf(field.schema);
    field.allowedValues = o.value(QStringLiteral("allowedValues")).toArray();
    for (const QJsonValue& value : field.allowedValues) {
        const FieldOption option = optionOf(value);
        // Values without an id stay in allowedValues but never become options, since accepts()
        // compares ids.
        if (!option.id.isEmpty()) {
            field.options.append(option);
        }
    }
    // A select Jira gives no choices for cannot be set.
    if ((field.kind == FieldKind::Select || field.kind == FieldKind::Cascading ||
         field.kind == FieldKind::MultiSelect) &&
        field.options.isEmpty()) {
        // Has to come after the loop, as it depends on the usable options: a list whose entries
        // all lack an id ends here too. From then on accepts() refuses every value and
        // defaultRequestValue() gives null.
        field.kind = FieldKind::Unsupported;
    }
    return field;
}

QJsonValue CreateScreenField::defaultRequestValue() const {
    if (defaultValue.isUndefined() || defaultValue.isNull() || kind == FieldKind::Unsupported) {
        return {};
    }
    const QJsonValue shaped = requestShape(kind, defaultValue);
    // With options "1" and "2", a default of {"id": "7"} is shaped without trouble but refused
    // here, giving null. One such entry in a multi-select default discards the whole default, not
    // just that entry.
    return accepts(shaped) ? shaped : QJsonValue();
}

// Expects the request's shape and checks the form only: an empty text or an empty list passes, and
// whether a required field is filled is a question for isEmptyFieldValue(). Members beyond those
// tested here are not looked at.
bool CreateScreenField::accepts(const QJsonValue& value) const {
    switch (kind) {
        case FieldKind::Text:
            return value.isString();
        case FieldKind::Paragraphs:
            return value.isObject() && value[QStringLiteral("type")] == QLatin1String("doc");
        case FieldKind::Number:
            return value.isDouble();
        case FieldKind::Date:
            // Parsing also checks the calendar, so "2026-02-30" is refused.
            return value.isString() && QDate::fromString(value.toString(), Qt::ISODate).isValid();
        case FieldKind::DateTime: {
            // Matches what jiraDateTimeText() writes, offset without a colon included. The pattern
            // alone would let 30 February through, so the captured date is parsed as well.
            static const QRegularExpression shape(
                QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}[+-]\\d{4}$"));
            const QRegularExpressionMatch match = shape.match(value.toString());
            return value.isString() && match.hasMatch() &&
                   QDate::fromString(match.captured(1), Qt::ISODate).isValid();
        }
        case FieldKind::Select:
            return findOption(options, idOf(value)) != nullptr;
        case FieldKind::Cascading: {
            const FieldOption* parent = findOption(options, idOf(value));
            const QJsonValue child = value.toObject().value(QStringLiteral("child"));
            // The child is looked up among this parent's own children, so a child belonging to
            // another parent is refused. Leaving the child out is allowed.
            return parent && (child.isUndefined() || findOption(parent->children, idOf(child)));
        }
        case FieldKind::MultiSelect: {
            // Needed because toArray() turns anything else into an empty array, and the loop would
            // then accept it.
            if (!value.isArray()) {
                return false;
            }
            for (const QJsonValue& item : value.toArray()) {
                if (!findOption(options, idOf(item))) {
                    return false;
                }
            }
            return true;
        }
        case FieldKind::User:
            return isAccount(value);
        case FieldKind::MultiUser: {
            if (!value.isArray()) {
                return false;
            }
            for (const QJsonValue& item : value.toArray()) {
                if (!isAccount(item)) {
                    return false;
                }
            }
            return true;
        }
        case FieldKind::Url: {
            // A text without a scheme still parses as a valid relative address, hence the scheme
            // test; the host test turns away forms such as "mailto:".
            const QUrl url(value.toString(), QUrl::StrictMode);
            return value.isString() && url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty();
        }
        case FieldKind::Labels: {
            if (!value.isArray()) {
                return false;
            }
            for (const QJsonValue& item : value.toArray()) {
                if (!item.isString() || item.toString().isEmpty() ||
                    item.toString().contains(QLatin1Char(' '))) {
                    return false;
                }
            }
            return true;
        }
        case FieldKind::Unsupported:
            return false;
    }
    return false;
}

bool isOwnFormField(const CreateScreenField& field) {
    static const QSet<QString> own{
        QStringLiteral("project"),     QStringLiteral("issuetype"), QStringLiteral("summary"),
        QStringLiteral("description"), QStringLiteral("labels"),    QStringLiteral("assignee"),
        QStringLiteral("priority"),    QStringLiteral("reporter"),  QStringLiteral("attachment")};
    // System fields have fixed keys. Custom fields have numbered keys that differ from site to
    // site, which is why the sprint below is recognised by its schema type instead.
    if (own.contains(field.key)) {
        return true;
    }
    // The sprint is a custom field of Jira Software's; the sprint selector sets it.
    return field.schema.value(QStringLiteral("custom")).toString() ==
           QLatin1String("com.pyxis.greenhopper.jira:gh-sprint");
}

bool isEmptyFieldValue(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull()) {
        return true;
    }
    if (value.isString()) {
        return value.toString().trimmed().isEmpty();
    }
    if (value.isArray()) {
        return value.toArray().isEmpty();
    }
    // Comes before the plain object test because a document always has members: one holding
    // nothing but blank paragraphs is empty all the same. Numbers and booleans reach the end and
    // count as filled, 0 and false included.
    if (value.isObject() && value[QStringLiteral("type")] == QLatin1String("doc")) {
        return paragraphsText(value).trimmed().isEmpty();
    }
    return value.isObject() && value.toObject().isEmpty();
}

QString jiraDateTimeText(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // The sign is taken off first so that the division and the remainder both stay positive. An
    // offset of -12600 seconds gives 210 minutes, then 3 and 30, written "-0330"; 3600 seconds
    // gives "+0100".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QJsonObject paragraphsDocument(const QString& text) {
    QJsonArray paragraphs;
    // The empty text still splits into one empty line, so the document has at least one paragraph.
    // "a\n\nb" gives three, the middle one without "content", and paragraphsText() turns them back
    // into the same text.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QJsonObject paragraph{{"type", "paragraph"}};
        if (!line.isEmpty()) {
            paragraph.insert(QStringLiteral("content"),
                             QJsonArray{QJsonObject{{"type", "text"}, {"text", line}}});
        }
        paragraphs.append(paragraph);
    }
    return {{"type", "doc"}, {"version", 1}, {"content", paragraphs}};
}

QString paragraphsText(const QJsonValue& document) {
    QStringList lines;
    // Reads just the direct children of each top-level block: a node without "text" adds nothing,
    // and a block without text nodes gives an empty line. A value that is no document gives the
    // empty text.
    for (const QJsonValue& paragraph : document[QStringLiteral("content")].toArray()) {
        QString line;
        for (const QJsonValue& node : paragraph[QStringLiteral("content")].toArray()) {
            line += node[QStringLiteral("text")].toString();
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace quibbet
