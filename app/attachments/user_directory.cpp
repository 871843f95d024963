#include "user_directory.h"

#include <QStandardPaths>

#include "core/file_io.h"
#include "core/safe_names.h"
#include "persistence/account_service.h"

namespace quibbet {

QString UserDirectory::getUserDirectory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return ensureFolder(joinPath(
        {documents, QStringLiteral("quibbet"), safeFolderName(AccountService::instance().signInEmail())}));
}

QCoro::Task<QString> UserDirectory::getWorkspaceDirectory() {
    // The session's site is read once a session (AccountService); with none,
    // every report of the user lives in the default folder.
    const QString workspace = co_await AccountService::instance().workspaceFolderName();
    QString folder = ensureFolder(getUserDirectory() + QLatin1Char('/') + safeFolderName(workspace));
    co_return folder;
}

QCoro::Task<QString> UserDirectory::getDraftsDirectory() {
    const QString workspace = co_await getWorkspaceDirectory();
    QString folder = ensureFolder(workspace + QStringLiteral("/drafts"));
    co_return folder;
}

}  // namespace quibbet
