#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/records/issue_details.h"

namespace quibbet {

// How far the board publication of a draft got: the ticket the board created
// for it, and the attachments the board confirmed it holds. Kept in the draft
// itself, so a retry from any screen, or after a restart, finishes that ticket
// instead of creating a second one.
struct BoardProgress {
    std::optional<QString> ticketId;
    QStringList filesOnTicket;  // attachment names, as the draft lists them
    bool operator==(const BoardProgress&) const = default;
};

// Without-Jira drafts: one JSON file per draft in the user's own folder under
// "quibbet_without_jira_drafts". Saves are atomic: an interrupted save leaves
// the previous file as it was. A report on its way out (e-mail, board) is kept
// as a draft too, until it is delivered.
class WithoutJiraDraftManager {
public:
    // The folder, created with its parents.
    static QString draftsFolder();
    // The id a new draft gets: the current time in microseconds.
    static QString newDraftId();
    // Writes the draft (a new id when none is given) and answers the id. A
    // draft saved again keeps its board progress. Throws FileError when the
    // file cannot be written.
    static QString saveDraft(const IssueDetails& details, const std::optional<QString>& id = std::nullopt);
    // Newest first; unreadable files are skipped.
    static QList<WithoutJiraLoadedDraft> listDrafts();
    // The same for the drafts in `folder`. Touches nothing but the disk, so a
    // long list can be read on a worker thread.
    static QList<WithoutJiraLoadedDraft> listDraftsIn(const QString& folder);
    // True when no file of the draft remains.
    static bool deleteDraft(const QString& id);
    static bool exists(const QString& id);
    // One draft file's text; nothing when it is not a draft.
    static std::optional<WithoutJiraLoadedDraft> parseDraft(const QByteArray& text, const QString& id);

    // Read from disk each time; nothing recorded (or no such draft) reads as
    // no progress.
    static BoardProgress boardProgress(const QString& id);
    // Rewrites the draft with `progress`; throws FileError when it cannot be
    // written or the draft is gone (a deleted draft is not brought back).
    static void recordBoardProgress(const QString& id, const BoardProgress& progress);

    // "createdAt" as stored: local time, milliseconds, microseconds when not zero.
    static QString formatCreatedAt(const QDateTime& time, int microsecondsOfMillisecond);
};

}  // namespace quibbet
