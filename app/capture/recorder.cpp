#include "recorder.h"

#include <QFile>

#include "attachments/user_directory.h"
#include "core/file_io.h"

namespace quibbet {

QCoro::Task<QString> Recorder::localPath() {
    return UserDirectory::getWorkspaceDirectory();
}

QCoro::Task<QString> Recorder::localFileForCapture() {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    QString path = folder + QStringLiteral("/captured.png");
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw FileError(QStringLiteral("Cannot remove ") + path);
    }
    co_return path;
}

}  // namespace quibbet
