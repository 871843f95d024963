#include "report_files.h"

#include "attachments/controller.h"
#include "attachments/sendable_file.h"
#include "attachments/user_directory.h"
#include "core/safe_names.h"
#include "without_jira_log.h"

namespace quibbet {

QStringList reportFilePaths(const QString& workspaceFolder, const QStringList& fileNames) {
    QStringList paths;
    for (const QString& name : fileNames) {
        if (!isPlainFileName(name)) {
            qCWarning(lcWithoutJira).noquote() << "Left out an attachment that is not a file name:" << name;
            continue;
        }
        const SendableFile sendable = sendableFile(workspaceFolder + QLatin1Char('/') + name);
        if (sendable.refused()) {
            throw AttachmentRefused(sendable.refusal);
        }
        paths.append(sendable.path);
    }
    return paths;
}

QCoro::Task<QStringList> reportFilePaths(QStringList fileNames) {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    co_return reportFilePaths(folder, fileNames);
}

void emptyAttachmentSet() {
    Controller& controller = Controller::instance();
    if (controller.controllers.isEmpty()) {
        return;
    }
    controller.controllers.clear();
    Q_EMIT controller.changes({});
}

}  // namespace quibbet
