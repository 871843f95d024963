#pragma once

#include <QCoroTask>
#include <QSet>
#include <QStringList>
#include <optional>

namespace quibbet {

// The report screen's housekeeping of the workspace folder: after a Jira draft
// is saved or a report published, files nothing needs any more go.
class DashboardFiles {
public:
    // Names of every entry directly inside the workspace folder.
    static QCoro::Task<QStringList> getAllAttachments();
    // Workspace files the Jira drafts still need.
    static QCoro::Task<QStringList> getUsedAttachments();
    // What the Jira and without-Jira drafts reference, or none when a draft
    // cannot be read (the log says which).
    static std::optional<QStringList> draftReferences(const QString& draftsFolder);
    // Lets the report store read the drafts; done at start-up.
    static void registerDraftReader();
    // Deletes every workspace file that no draft, no live report, no backup
    // and no running publication uses (the report store decides). Folders
    // stay; failures are ignored.
    static QCoro::Task<void> clearUnusedFiles();
};

}  // namespace quibbet
