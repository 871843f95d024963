/*
 * Builds the report folders, each inside the one before: user, workspace, drafts. No path is kept
 * between calls, so the result follows the sign-in address and selected workspace at the time of
 * the call.
 */
#include "user_directory.h"

#include <QStandardPaths>

#include "core/file_io.h"
#include "core/logging.h"
#include "core/safe_names.h"
#include "persistence/session_manager_wrapper.h"

namespace quibbet {

QString UserDirectory::getUserDirectory() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return ensureFolder(
        joinPath({documents, QStringLiteral("quibbet"), safeFolderName(Session::signInEmail())}));
}

QCoro::Task<QString> UserDirectory::getWorkspaceDirectory() {
    QString workspace = QStringLiteral("default");
    try {
        const std::optional<JiraWorkspace> selected = co_await SessionManagerWrapper().selectedWorkspace();
        // No selection or an empty id keeps "default", the same folder as when reading the session
        // throws.
        if (selected && !selected->id.isEmpty()) {
            workspace = safeFolderName(selected->id);
        }
    } catch (const std::exception& error) {
        // Without a readable session site the reports stay in "default".
        qCWarning(lcCore) << "Session site unreadable, using the default workspace folder:" << error.what();
    }
    // Outside the try block, so an exception from creating the folder reaches the caller instead
    // of falling back to "default".
    QString folder = ensureFolder(getUserDirectory() + QLatin1Char('/') + workspace);
    co_return folder;
}

QCoro::Task<QString> UserDirectory::getDraftsDirectory() {
    const QString workspace = co_await getWorkspaceDirectory();
    QString folder = ensureFolder(workspace + QStringLiteral("/drafts"));
    co_return folder;
}

}  // namespace quibbet
