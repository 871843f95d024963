#include "attachment.h"

#include "file_manager.h"
#include "user_directory.h"

namespace quibbet {

QCoro::Task<QByteArray> ScreenshotEditor::getThumbnailImage() const {
    const QByteArray edited = co_await FileManager::getFile(name() + QStringLiteral("_edited.png"));
    co_return edited.isEmpty() ? m_image : edited;
}

QCoro::Task<QString> VideoPlayer::getFilePath() const {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    QString path = folder + QLatin1Char('/') + provideFilePath();
    co_return path;
}

}  // namespace quibbet
