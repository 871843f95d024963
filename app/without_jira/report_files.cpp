/*
 * Turns the attachment names of a report into the files that go out, with one loop that the other
 * two functions reuse. A name that is not plain costs only that entry, while a refused file throws
 * and no list is returned at all.
 */
#include "report_files.h"

#include "attachments/sendable_file.h"
#include "attachments/user_directory.h"
#include "core/logging.h"
#include "core/safe_names.h"

namespace quibbet {

QList<ReportFile> reportFiles(const QString& workspaceFolder, const QStringList& fileNames) {
    QList<ReportFile> files;
    for (const QString& name : fileNames) {
        if (!isPlainFileName(name)) {
            qCWarning(lcWithoutJira).noquote() << "Left out an attachment that is not a file name:" << name;
            continue;
        }
        const SendableFile sendable = sendableFile(workspaceFolder + QLatin1Char('/') + name);
        if (sendable.refused()) {
            throw AttachmentRefused(sendable.refusal);
        }
        // The name stays the report's own even when another file is sent; the board publisher
        // matches on it to skip files already uploaded.
        files.append({name, sendable.path});
    }
    return files;
}

QCoro::Task<QList<ReportFile>> reportFiles(QStringList fileNames) {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    co_return reportFiles(folder, fileNames);
}

QStringList reportFilePaths(const QString& workspaceFolder, const QStringList& fileNames) {
    QStringList paths;
    for (const ReportFile& file : reportFiles(workspaceFolder, fileNames)) {
        paths.append(file.path);
    }
    return paths;
}

}  // namespace quibbet
