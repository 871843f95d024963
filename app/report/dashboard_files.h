#pragma once

#include <QCoroTask>
#include <QSet>
#include <QStringList>

namespace quibbet {

// The report screen's housekeeping of the workspace folder: after a Jira draft
// is saved or a report published, files nothing needs any more go.
class DashboardFiles {
public:
    // Names of every entry directly inside the workspace folder.
    static QCoro::Task<QStringList> getAllAttachments();
    // Workspace files the Jira drafts still need.
    static QCoro::Task<QStringList> getUsedAttachments();
    // Deletes every workspace file that no Jira draft, no without-Jira draft
    // and no attachment of the current report uses. Folders stay; failures are
    // ignored. When any draft cannot be read, nothing is deleted (and the log
    // says which draft).
    static QCoro::Task<void> clearUnusedFiles();
};

}  // namespace quibbet
