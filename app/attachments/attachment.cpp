/*
 * Connects attachments to the panels that show them, through a table of makers keyed by kind, and
 * works out where their content is read from.
 */
#include "attachment.h"

#include <QHash>
#include <QWidget>

#include "file_manager.h"
#include "user_directory.h"

namespace quibbet {
namespace {

// A local static is built on first use, so makers can be registered whatever the order in which
// static objects are set up.
QHash<int, Attachment::PanelMaker>& panelMakers() {
    static QHash<int, Attachment::PanelMaker> makers;
    return makers;
}

}  // namespace

QWidget* Attachment::providePanel(QWidget* parent) const {
    const PanelMaker maker = panelMakers().value(static_cast<int>(kind()));
    if (!maker) {
        return nullptr;
    }
    QWidget* panel = maker(shared_from_this(), parent);
    if (panel) {
        panel->setObjectName(provideFilePath());
    }
    return panel;
}

void Attachment::registerPanelMaker(Kind kind, PanelMaker maker) {
    // A second maker for the same kind replaces the first.
    panelMakers().insert(static_cast<int>(kind), std::move(maker));
}

// Uses the attachment again after the wait, so the caller must keep it alive until the task ends.
QCoro::Task<QByteArray> ScreenshotEditor::getThumbnailImage() const {
    const QByteArray edited = co_await FileManager::getFile(name() + QStringLiteral("_edited.png"));
    co_return edited.isEmpty() ? m_image : edited;
}

QCoro::Task<QString> VideoPlayer::getFilePath() const {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    QString path = folder + QLatin1Char('/') + provideFilePath();
    co_return path;
}

QCoro::Task<QString> FilePreview::getFilePath() const {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    QString path = folder + QLatin1Char('/') + provideFilePath();
    co_return path;
}

}  // namespace quibbet
