#include "dashboard_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "attachments/report_store.h"
#include "attachments/user_directory.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/logging.h"
#include "core/records/draft.h"
#include "core/safe_names.h"
#include "without_jira/without_jira_draft_manager.h"

namespace quibbet {
namespace {

// A screenshot file also needs its edited image and editor state. Names that
// are not plain file names (a crafted draft) are left out with a log line.
void addNeeded(const QString& fileName, QStringList& names) {
    if (!isPlainFileName(fileName)) {
        qCWarning(lcCore).noquote() << "Ignored a draft attachment that is not a file name:" << fileName;
        return;
    }
    const QFileInfo info(fileName);
    if (info.suffix() == QLatin1String("png")) {  // exactly "png", as the editor writes it
        names.append(info.completeBaseName() + QStringLiteral("_edited.png"));
        names.append(info.completeBaseName() + QStringLiteral(".json"));
    }
    names.append(fileName);
}

}  // namespace

QCoro::Task<QStringList> DashboardFiles::getAllAttachments() {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    co_return names;
}

namespace {

// What the Jira drafts need, and the drafts that could not be read: those
// may need anything.
struct UsedFiles {
    QStringList names;
    QStringList unreadable;
};

UsedFiles readJiraDrafts(const QString& folder) {
    UsedFiles used;
    if (QFileInfo(folder).exists() && !QDir(folder).isReadable()) {
        used.unreadable.append(folder);
        return used;
    }
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (!entry.filePath().endsWith(QLatin1String(".json"))) {
            continue;
        }
        try {
            const Draft draft = Draft::fromJson(json::parseObject(readWholeFile(entry.filePath())));
            for (const QString& fileName : draft.attachments) {
                addNeeded(fileName, used.names);
            }
        } catch (const std::exception& error) {
            used.unreadable.append(entry.fileName() + QStringLiteral(" (") + QString::fromUtf8(error.what()) +
                                   QLatin1Char(')'));
        }
    }
    return used;
}

// The without-Jira drafts, listed readable ones only: a draft file the list
// leaves out is one that could not be read.
std::optional<QList<WithoutJiraLoadedDraft>> readWithoutJiraDrafts(QStringList& unreadable) {
    const QString folder = WithoutJiraDraftManager::draftsFolder();
    const QList<WithoutJiraLoadedDraft> drafts = WithoutJiraDraftManager::listDrafts();
    QSet<QString> listed;
    for (const WithoutJiraLoadedDraft& draft : drafts) {
        listed.insert(draft.id);
    }
    QStringList unlisted;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (entry.filePath().endsWith(QLatin1String(".json")) && !listed.contains(entry.completeBaseName())) {
            unlisted.append(entry.fileName());
        }
    }
    if (!QDir(folder).isReadable()) {
        unreadable.append(folder);
        return std::nullopt;
    }
    if (!unlisted.isEmpty()) {
        unreadable.append(unlisted.join(QStringLiteral(", ")) + QStringLiteral(" (a without-Jira draft)"));
        return std::nullopt;
    }
    return drafts;
}

}  // namespace

QCoro::Task<QStringList> DashboardFiles::getUsedAttachments() {
    const QString folder = co_await UserDirectory::getDraftsDirectory();
    co_return readJiraDrafts(folder).names;
}

std::optional<QStringList> DashboardFiles::draftReferences(const QString& draftsFolder) {
    UsedFiles used = readJiraDrafts(draftsFolder);
    const std::optional<QList<WithoutJiraLoadedDraft>> withoutJira = readWithoutJiraDrafts(used.unreadable);
    if (!used.unreadable.isEmpty()) {
        // An unreadable draft may list any file: deleting on a guess could
        // take a screenshot that draft still needs.
        qCWarning(lcCore).noquote() << "Skipped clearing unused report files: a draft cannot be read:"
                                    << used.unreadable.join(QStringLiteral(", "));
        return std::nullopt;
    }
    for (const WithoutJiraLoadedDraft& draft : *withoutJira) {
        for (const QString& fileName : draft.details.attachments) {
            addNeeded(fileName, used.names);
        }
    }
    return used.names;
}

void DashboardFiles::registerDraftReader() {
    ReportStore::instance().setDraftReferences([](const QString& workspace) {
        return draftReferences(workspace + QStringLiteral("/drafts"));
    });
}

QCoro::Task<void> DashboardFiles::clearUnusedFiles() {
    registerDraftReader();
    QCoro::Task<void> clearing = ReportStore::instance().clearUnusedFiles();
    co_await clearing;
}

}  // namespace quibbet
