#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace quibbet {

// Marker notes: attachment position (0-based) -> marker number -> note.
using MarkerNotes = QMap<int, QMap<int, QString>>;

// One paragraph of an Atlassian Document Format description.
struct IssueDescriptionContent {
    QString type = QStringLiteral("paragraph");
    QList<QJsonObject> content;  // the text nodes

    // One text node holding `text` (possibly empty).
    static IssueDescriptionContent fromText(const QString& text);
    // The text of its first text node.
    QString text() const;
    bool operator==(const IssueDescriptionContent&) const = default;
};

struct IssueDescription {
    QString type = QStringLiteral("doc");
    int version = 1;
    QList<IssueDescriptionContent> content;

    static IssueDescription fromText(const QString& text) {
        return {QStringLiteral("doc"), 1, {IssueDescriptionContent::fromText(text)}};
    }
    // The document as Jira takes it (a description, a comment's body).
    QByteArray toJson() const;
    bool operator==(const IssueDescription&) const = default;
};

// The fields of a Jira issue: the body of create-issue and the heart of a draft.
struct IssueFields {
    QString projectId;
    QString summary;
    QString issueTypeId;
    IssueDescription description;
    QStringList labels;
    // Absent when the issue type has no priority field.
    std::optional<QString> priorityId;
    // Absent: no "assignee" member; present but empty: {"id": null}, unassigned.
    std::optional<std::optional<QString>> assigneeId;
    // The other fields of the project's create screen the user filled in, by
    // field id, each value as the create request carries it. Not part of
    // this record's own JSON: drafts keep it beside it, the create body in it.
    QJsonObject extra;
    // The report's "Environment" text as the form holds it; nothing when the
    // user removed it (or the draft is older than the section). Not part of
    // this record's own JSON either: drafts keep it beside it, and the form
    // puts it where the create request takes it.
    std::optional<QString> environment;

    static IssueFields fromJson(const QJsonObject& object);
    QByteArray toJson() const;
    // The "fields" of the create request: these members and the extra ones.
    QByteArray requestJson() const;
    bool operator==(const IssueFields&) const = default;
};

// {"fields": ...}
struct Issue {
    IssueFields issueFields;
    QByteArray toJson() const;
};

// The sprint members a draft keeps.
struct Sprint {
    qint64 id = 0;
    QString self;
    QString state;
    QString name;

    static Sprint fromJson(const QJsonObject& object);
    QByteArray toJson() const;
    bool operator==(const Sprint&) const = default;
};

// A report on its way to Jira, kept in its draft until it is wholly there:
// once the issue exists its id and key are here, and every file already
// attached is listed, so a retry finishes the same issue.
struct Publication {
    QString siteId;
    std::optional<QString> issueId;
    std::optional<QString> issueKey;
    // Attachment names already in the issue, and those that no longer exist
    // on disk (given up, so a retry does not wait for them).
    QStringList uploaded;
    QStringList missing;
    bool sprintMoved = false;
    // Why the last attempt stopped; none while it runs.
    std::optional<QString> error;
    // Made when the report is first handed over; the issue carries it as a
    // property, so an issue whose creation answer was lost can be found.
    std::optional<QString> reportId;
    // When the creation was last asked for (ISO 8601), written before the
    // request goes: with it and no issue id, Jira may hold the issue already.
    std::optional<QString> createSentAt;
    // What Jira said of fields when it refused to create the issue, by
    // field id, so the form opened from the draft shows it on the fields.
    QJsonObject fieldErrors;
    // Added to an existing issue: the comment once it exists, and when it
    // was last asked for (a lost answer may have left one behind).
    std::optional<QString> commentId;
    std::optional<QString> commentSentAt;

    static Publication fromJson(const QJsonObject& object);
    QByteArray toJson() const;
    bool operator==(const Publication&) const = default;
};

// The existing issue a report is added to as a comment, instead of making
// an issue of its own.
struct IssueTarget {
    QString id;
    QString key;
    QString summary;

    static IssueTarget fromJson(const QJsonObject& object);
    QByteArray toJson() const;
    bool operator==(const IssueTarget&) const = default;
};

// An unfinished Jira report kept on disk.
struct Draft {
    bool publishable = false;
    IssueFields issueFields;
    QStringList attachments;
    std::optional<MarkerNotes> oneTwoThreeEntries;
    std::optional<Sprint> sprint;
    // Only while the report is being published (written last, and only then).
    std::optional<Publication> publishing;
    // Set when the report goes to an existing issue; absent from older drafts.
    std::optional<IssueTarget> addTo;

    // Throws JsonReadError when the file does not have the draft's shape.
    static Draft fromJson(const QJsonObject& object);
    QByteArray toJson() const;
    bool operator==(const Draft&) const = default;
};

// A draft read from disk: `name` is its file name without ".json".
struct LoadedDrafts {
    QString name;
    Draft draft;
};

// The "Annotation notes" of a Jira report: "Attachment p" lines, each followed
// by " m.note" lines, positions and markers in numeric order.
QString annotationNotesText(const std::optional<MarkerNotes>& notes);

}  // namespace quibbet

Q_DECLARE_METATYPE(quibbet::LoadedDrafts)
