#include "dashboard_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "attachments/controller.h"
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

QCoro::Task<QStringList> DashboardFiles::getUsedAttachments() {
    const QString folder = co_await UserDirectory::getDraftsDirectory();
    QStringList names;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (!entry.filePath().endsWith(QLatin1String(".json"))) {
            continue;
        }
        try {
            const Draft draft = Draft::fromJson(json::parseObject(readWholeFile(entry.filePath())));
            for (const QString& fileName : draft.attachments) {
                addNeeded(fileName, names);
            }
        } catch (const std::exception&) {
            // An unreadable draft needs nothing.
        }
    }
    co_return names;
}

QCoro::Task<void> DashboardFiles::clearUnusedFiles() {
    QStringList used = co_await getUsedAttachments();
    for (const WithoutJiraLoadedDraft& draft : WithoutJiraDraftManager::listDrafts()) {
        for (const QString& fileName : draft.details.attachments) {
            addNeeded(fileName, used);
        }
    }
    for (const AttachmentPtr& attachment : Controller::instance().controllers) {
        addNeeded(attachment->provideFilePath(), used);
    }
    const QSet<QString> keep(used.begin(), used.end());
    const QStringList all = co_await getAllAttachments();
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    for (const QString& name : all) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!keep.contains(name) && QFileInfo(path).isFile()) {
            QFile::remove(path);
        }
    }
}

}  // namespace quibbet
