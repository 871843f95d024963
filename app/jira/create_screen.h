#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace quibbet {

// How the form lets the user set a field of Jira's create screen, from the
// field's schema. Values are kept the way the create request carries them.
enum class FieldKind {
    Text,         // a string:                        "text"
    Paragraphs,   // a multi-line text Jira keeps as a document: ADF
    Number,       //                                  3.5
    Date,         //                                  "2026-12-24"
    DateTime,     //                                  "2026-12-15T09:30:00.000+0100"
    Select,       // one of the allowed values:      {"id": "10201"}
    MultiSelect,  // some of them (check boxes, components, versions): [{"id": ...}]
    Cascading,    // a value and one of its children: {"id": p, "child": {"id": c}}
    User,         //                                 {"accountId": "..."}
    MultiUser,    //                                 [{"accountId": "..."}]
    Url,          // an address with its scheme:      "https://..."
    Labels,       // words without spaces:           ["eu", "web"]
    Unsupported,  // shown, never set
};

// One allowed value of a select, component or version field.
struct FieldOption {
    QString id;
    QString name;  // "value" for options, "name" for components and versions
    QList<FieldOption> children;
};

// One field of the create screen of a project and issue type.
struct CreateScreenField {
    QString key;
    QString name;
    bool required = false;
    bool hasDefaultValue = false;
    QJsonValue defaultValue;
    QJsonObject schema;
    FieldKind kind = FieldKind::Unsupported;
    QList<FieldOption> options;
    QJsonArray allowedValues;  // as Jira sent them (the priorities are read from these)

    // Throws JsonReadError naming the member when the field has no key or name.
    static CreateScreenField fromJson(const QJsonObject& object);

    // Required, and Jira fills in nothing of its own: the user must.
    bool mustBeFilled() const { return required && !hasDefaultValue; }
    // The default value in the shape the create request takes, or undefined.
    QJsonValue defaultRequestValue() const;
    // Whether `value` is a value of this field's kind that the screen allows
    // (an option that is still offered, a date Jira reads, ...).
    bool accepts(const QJsonValue& value) const;
};

FieldKind fieldKindOf(const QJsonObject& schema);

// The fields the form has controls of its own for (project, type, summary,
// description, labels, assignee, priority, sprint) and those Jira or the
// upload fill in (reporter, attachments): not among the extra fields.
bool isOwnFormField(const CreateScreenField& field);

// A value that says nothing: undefined, null, an empty text, list or document.
bool isEmptyFieldValue(const QJsonValue& value);

// The text the date-time field sends: Jira's "yyyy-MM-ddTHH:mm:ss.SSS+hhmm".
QString jiraDateTimeText(const class QDateTime& time);
// A multi-line text as a document: one paragraph a line, empty lines kept as
// empty paragraphs (Jira refuses empty text nodes).
QJsonObject paragraphsDocument(const QString& text);
// The text of such a document, its paragraphs one a line.
QString paragraphsText(const QJsonValue& document);

}  // namespace quibbet
