#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

#include "draft.h"

namespace quibbet {

// A report made without Jira, as the without-Jira form produces it.
struct IssueDetails {
    QString project;
    QString type;
    QString email;
    QString title;
    QString description;
    QString expectedResult;
    QString actualResult;
    QStringList attachments;
    std::optional<QString> annotationNotes;
    // The "Environment" text; nothing when the user removed it (or the draft
    // is older than the section).
    std::optional<QString> environment;
    bool operator==(const IssueDetails&) const = default;
};

// A without-Jira draft read back from disk.
struct WithoutJiraLoadedDraft {
    QString id;
    IssueDetails details;
    QDateTime createdAt;
};

// The "Annotation notes" of a report made without Jira: "Attachment p" lines,
// each followed by "  m. note" lines.
QString withoutJiraAnnotationNotesText(const MarkerNotes& notes);

}  // namespace quibbet

Q_DECLARE_METATYPE(quibbet::WithoutJiraLoadedDraft)
