#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/issue_details.h"

namespace quibbet {

// Without-Jira drafts: one JSON file per draft in the user's own folder under
// "quibbet_without_jira_drafts". Saves are atomic: an interrupted save leaves
// the previous file as it was.
class WithoutJiraDraftManager {
public:
    // The folder, created with its parents.
    static QString draftsFolder();
    // Writes the draft (a new id from the current time when none is given)
    // and answers the id. Throws FileError when the file cannot be written.
    static QString saveDraft(const IssueDetails& details, const std::optional<QString>& id = std::nullopt);
    // Newest first; unreadable files are skipped.
    static QList<WithoutJiraLoadedDraft> listDrafts();
    static void deleteDraft(const QString& id);
    // One draft file's text; nothing when it is not a draft.
    static std::optional<WithoutJiraLoadedDraft> parseDraft(const QByteArray& text, const QString& id);

    // "createdAt" as stored: local time, milliseconds, microseconds when not zero.
    static QString formatCreatedAt(const QDateTime& time, int microsecondsOfMillisecond);
};

}  // namespace quibbet
