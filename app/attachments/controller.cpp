#include "controller.h"

#include <QFile>
#include <QFileInfo>

#include "core/file_io.h"
#include "core/logging.h"
#include "core/safe_names.h"
#include "user_directory.h"

namespace quibbet {
namespace {

// The base of an attachment's file name, without its extension.
QString baseOf(const QString& fileName) {
    return QFileInfo(fileName).completeBaseName();
}

// Copies `from` over `to` when `from` exists, else removes `to`.
void mirror(const QString& from, const QString& to) {
    if (QFile::exists(from)) {
        writeFileAtomically(to, readWholeFile(from));
    } else if (QFile::exists(to) && !QFile::remove(to)) {
        throw FileError(QStringLiteral("Cannot remove %1").arg(to));
    }
}

void removeIfThere(const QString& path) {
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw FileError(QStringLiteral("Cannot remove %1").arg(path));
    }
}

}  // namespace

void ObservableBool::set(bool value) {
    if (value != m_value) {
        m_value = value;
        Q_EMIT changed(value);
    }
}

Controller& Controller::instance() {
    static Controller* controller = new Controller();  // lives as long as the process
    return *controller;
}

void Controller::add(AttachmentPtr attachment) {
    controllers.append(std::move(attachment));
    const QList<AttachmentPtr> snapshot = controllers;
    QMetaObject::invokeMethod(
        this, [this, snapshot] { Q_EMIT changes(snapshot); }, Qt::QueuedConnection);
}

void Controller::removeAt(int position) {
    if (position < 0 || position >= controllers.size()) {
        return;
    }
    controllers.removeAt(position);
    MarkerNotes rekeyed;
    for (auto it = descriptions.begin(); it != descriptions.end(); ++it) {
        if (it.key() < position) {
            rekeyed.insert(it.key(), it.value());
        } else if (it.key() > position) {
            rekeyed.insert(it.key() - 1, it.value());
        }
    }
    descriptions = rekeyed;
}

QStringList Controller::getFilePaths() const {
    QStringList paths;
    for (const AttachmentPtr& attachment : controllers) {
        paths.append(attachment->provideFilePath());
    }
    return paths;
}

QCoro::Task<void> Controller::createAttachments(QList<std::optional<QString>> fileNames) {
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    for (const std::optional<QString>& entry : fileNames) {
        if (!entry) {
            continue;
        }
        const QString fileName = *entry;
        if (!isPlainFileName(fileName)) {
            qCWarning(lcCore).noquote() << "Skipped a draft attachment that is not a file name:" << fileName;
            continue;
        }
        const QFileInfo info(fileName);
        const QString extension = info.suffix().toLower();
        const QString name = info.completeBaseName();
        const QString path = folder + QLatin1Char('/') + fileName;
        if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
            extension == QLatin1String("png")) {
            add(std::make_shared<ScreenshotEditor>(name, readWholeFile(path)));
        } else if (extension == QLatin1String("mov") || extension == QLatin1String("mp4") ||
                   extension == QLatin1String("gif")) {
            add(std::make_shared<VideoPlayer>(name, extension));
        } else {
            add(std::make_shared<FilePreview>(name, extension, readWholeFile(path)));
        }
    }
}

QCoro::Task<void> Controller::backupAllEdits() {
    const QString workspace = co_await UserDirectory::getWorkspaceDirectory();
    const QString folder = workspace + QLatin1Char('/');
    for (const AttachmentPtr& attachment : QList<AttachmentPtr>(controllers)) {
        const QString base = folder + baseOf(attachment->provideFilePath());
        mirror(base + QStringLiteral("_edited.png"), base + QStringLiteral("_edited.bak.png"));
        mirror(base + QStringLiteral(".json"), base + QStringLiteral(".bak.json"));
    }
}

QCoro::Task<void> Controller::restoreAllEditsFromBackup() {
    const QString workspace = co_await UserDirectory::getWorkspaceDirectory();
    const QString folder = workspace + QLatin1Char('/');
    for (const AttachmentPtr& attachment : QList<AttachmentPtr>(controllers)) {
        const QString base = folder + baseOf(attachment->provideFilePath());
        mirror(base + QStringLiteral("_edited.bak.png"), base + QStringLiteral("_edited.png"));
        mirror(base + QStringLiteral(".bak.json"), base + QStringLiteral(".json"));
    }
    thumbnailChanged.set(true);
    descriptionAdded.set(true);
}

QCoro::Task<void> Controller::clearAllBackups() {
    const QString workspace = co_await UserDirectory::getWorkspaceDirectory();
    const QString folder = workspace + QLatin1Char('/');
    for (const AttachmentPtr& attachment : QList<AttachmentPtr>(controllers)) {
        const QString base = folder + baseOf(attachment->provideFilePath());
        removeIfThere(base + QStringLiteral("_edited.bak.png"));
        removeIfThere(base + QStringLiteral(".bak.json"));
    }
}

void Controller::letGo() {
    controllers.clear();
    descriptions.clear();
}

void Controller::reset() {
    controllers.clear();
    descriptions.clear();
    thumbnailChanged.set(false);
    descriptionAdded.set(false);
}

}  // namespace quibbet
