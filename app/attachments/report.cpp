/*
 * Keeps the attachment list and marker notes of one report, and makes, restores and deletes the
 * backups of its edits. Notes are stored by attachment name but passed in and out by position, so
 * they stay with their attachment when positions shift. Methods that change the list then renew
 * the file hold, so the store knows the current files. The folder work runs in coroutines that
 * first wait for the workspace folder; since the report can change or go away meanwhile, they copy
 * the list or guard the report with a QPointer.
 */
#include "report.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "core/file_io.h"
#include "core/logging.h"
#include "core/safe_names.h"
#include "file_intake.h"
#include "user_directory.h"

namespace quibbet {
namespace {

// The base of an attachment's file name, without its extension.
QString baseOf(const QString& fileName) {
    // Cuts the folder and the last extension only: "a/12.v2.png" gives "12.v2".
    return QFileInfo(fileName).completeBaseName();
}

// Copies `from` over `to` when `from` exists, else removes `to`.
void mirror(const QString& from, const QString& to) {
    // Absence is copied too: without a source the target must go, or a stale backup would later be
    // restored as if it were current.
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

Report::Report(QObject* parent) : QObject(parent) {
    holdFiles();
}

// Compares names, not pointers, so another object with the same name is found as well.
int Report::indexOf(const Attachment& attachment) const {
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        if (m_attachments.at(i)->name() == attachment.name()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void Report::add(AttachmentPtr attachment) {
    addQuietly(std::move(attachment));
    // The list is copied now and sent from the event loop, so two quick calls announce two lists,
    // each as it stood after its own add. With `this` as context, the call is dropped if the
    // report is destroyed first.
    const QList<AttachmentPtr> snapshot = m_attachments;
    QMetaObject::invokeMethod(
        this, [this, snapshot] { Q_EMIT changes(snapshot); }, Qt::QueuedConnection);
}

void Report::addQuietly(AttachmentPtr attachment) {
    if (!attachment) {
        return;
    }
    m_attachments.append(std::move(attachment));
    holdFiles();
}

void Report::prepend(const QList<AttachmentPtr>& attachments, const MarkerNotes& notesByPosition) {
    // Keys are positions in the list passed in, so they are turned into names before the lists are
    // joined. Notes already here need no shifting: with two attachments put in front, a note at
    // position 0 is reported at position 2.
    for (auto it = notesByPosition.cbegin(); it != notesByPosition.cend(); ++it) {
        if (it.key() >= 0 && it.key() < attachments.size() && !it.value().isEmpty()) {
            m_notes.insert(attachments.at(it.key())->name(), it.value());
        }
    }
    m_attachments = attachments + m_attachments;
    holdFiles();
    Q_EMIT notesChanged();
}

void Report::setAttachments(const QList<AttachmentPtr>& attachments) {
    m_attachments = attachments;
    m_notes.clear();
    holdFiles();
    Q_EMIT notesChanged();
}

void Report::removeAt(int position) {
    if (position < 0 || position >= m_attachments.size()) {
        return;
    }
    const AttachmentPtr removed = m_attachments.takeAt(position);
    const bool hadNotes = m_notes.remove(removed->name()) > 0;
    // Runs after the list has shrunk, so the renewed hold no longer names the removed file.
    holdFiles();
    if (hadNotes) {
        Q_EMIT notesChanged();
    }
}

QStringList Report::getFilePaths() const {
    QStringList paths;
    for (const AttachmentPtr& attachment : m_attachments) {
        paths.append(attachment->provideFilePath());
    }
    return paths;
}

QMap<int, QString> Report::notesOf(const Attachment& attachment) const {
    return m_notes.value(attachment.name());
}

void Report::setNotesOf(const Attachment& attachment, const QMap<int, QString>& notes) {
    if (indexOf(attachment) < 0) {
        // Notes of an attachment no longer in this report have nowhere to go.
        qCWarning(lcCore).noquote() << "Marker notes for an attachment not in the report:" << attachment.name();
        return;
    }
    // An empty map is removed rather than stored, so a name in m_notes means there are notes;
    // clearNotes() and removeAt() rely on that to decide whether to signal.
    if (notes.isEmpty()) {
        m_notes.remove(attachment.name());
    } else {
        m_notes.insert(attachment.name(), notes);
    }
    Q_EMIT notesChanged();
}

MarkerNotes Report::markerNotes() const {
    MarkerNotes byPosition;
    // Attachments without notes leave a gap in the keys: if only the third has notes, the result
    // has the single key 2.
    for (qsizetype i = 0; i < m_attachments.size(); ++i) {
        const auto notes = m_notes.constFind(m_attachments.at(i)->name());
        if (notes != m_notes.cend() && !notes->isEmpty()) {
            byPosition.insert(static_cast<int>(i), *notes);
        }
    }
    return byPosition;
}

// Replaces all notes, so the attachments must be in place before this is called; positions are
// looked up in the current list.
void Report::setMarkerNotes(const MarkerNotes& notesByPosition) {
    m_notes.clear();
    for (auto it = notesByPosition.cbegin(); it != notesByPosition.cend(); ++it) {
        if (it.key() < 0 || it.key() >= m_attachments.size()) {
            qCWarning(lcCore) << "Dropped the marker notes of attachment" << it.key()
                              << "which the report does not have";
            continue;
        }
        if (!it.value().isEmpty()) {
            m_notes.insert(m_attachments.at(it.key())->name(), it.value());
        }
    }
    Q_EMIT notesChanged();
}

void Report::clearNotes() {
    if (!m_notes.isEmpty()) {
        m_notes.clear();
        Q_EMIT notesChanged();
    }
}

void Report::setDraftName(std::optional<QString> name) {
    m_draftName = std::move(name);
    // An emptied hold makes holdFiles() take a new one under the new owner; update() would have
    // kept the old owner.
    m_hold = FileHold();  // the owner changes with the draft
    holdFiles();
}

void Report::setState(State state) {
    if (state != m_state) {
        m_state = state;
        Q_EMIT stateChanged(state);
    }
}

void Report::setCapturedApplication(std::optional<WindowApplication> application) {
    m_capturedApplication = std::move(application);
}

// Must follow each change to m_attachments or m_draftName. Without a draft name the owner is plain
// "report".
void Report::holdFiles() {
    if (m_hold.isEmpty()) {
        m_hold = ReportStore::instance().hold(
            m_draftName ? ReportStore::draftOwner(*m_draftName) : QStringLiteral("report"), getFilePaths());
    } else {
        m_hold.update(getFilePaths());
    }
}

QCoro::Task<void> Report::createAttachments(QList<std::optional<QString>> fileNames) {
    QPointer<Report> self(this);
    const QString folder = co_await UserDirectory::getWorkspaceDirectory();
    // The one suspension is above, so a single check is enough: the loop runs through without
    // giving the report a chance to be destroyed, and add() queues its signal.
    if (!self) {
        co_return;
    }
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
        // Lower case lets "JPG" and "jpg" take the same branch.
        const QString extension = info.suffix().toLower();
        const QString name = info.completeBaseName();
        const QString path = folder + QLatin1Char('/') + fileName;
        if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
            extension == QLatin1String("png")) {
            // A missing file has size 0 and so goes on to readWholeFile(), where the failure
            // surfaces. A picture of exactly the limit is still opened as a picture.
            if (QFileInfo(path).size() > intake::kMaxPictureFileBytes) {
                // Too big to hold as a picture (an older version let it in):
                // it stays in the report as a file.
                qCWarning(lcCore).noquote() << "A draft's picture is too large to open:" << fileName;
                add(std::make_shared<FilePreview>(name, extension));
            } else {
                add(std::make_shared<ScreenshotEditor>(name, readWholeFile(path)));
            }
        } else if (extension == QLatin1String("mov") || extension == QLatin1String("mp4") ||
                   extension == QLatin1String("gif")) {
            add(std::make_shared<VideoPlayer>(name, extension));
        } else {
            add(std::make_shared<FilePreview>(name, extension));
        }
    }
}

QCoro::Task<void> Report::backupAllEdits() {
    // Copied before the wait; nothing after it touches the report, so no QPointer is needed here.
    const QList<AttachmentPtr> attachments = m_attachments;
    const QString workspace = co_await UserDirectory::getWorkspaceDirectory();
    const QString folder = workspace + QLatin1Char('/');
    for (const AttachmentPtr& attachment : attachments) {
        // For "12.png" the pairs are 12_edited.png with 12_edited.bak.png, and 12.json with
        // 12.bak.json. An error stops the loop and leaves earlier attachments backed up.
        const QString base = folder + baseOf(attachment->provideFilePath());
        mirror(base + QStringLiteral("_edited.png"), base + QStringLiteral("_edited.bak.png"));
        mirror(base + QStringLiteral(".json"), base + QStringLiteral(".bak.json"));
    }
}

// Needs an earlier backupAllEdits() whose backups still exist: mirror() takes a missing backup to
// mean there were no edits, and deletes the edited image and editor state.
QCoro::Task<void> Report::restoreAllEditsFromBackup() {
    QPointer<Report> self(this);
    const QList<AttachmentPtr> attachments = m_attachments;
    const QString workspace = co_await UserDirectory::getWorkspaceDirectory();
    const QString folder = workspace + QLatin1Char('/');
    for (const AttachmentPtr& attachment : attachments) {
        const QString base = folder + baseOf(attachment->provideFilePath());
        mirror(base + QStringLiteral("_edited.bak.png"), base + QStringLiteral("_edited.png"));
        mirror(base + QStringLiteral(".bak.json"), base + QStringLiteral(".json"));
    }
    // The files are restored even when the report is gone; only the signals need it alive.
    if (self) {
        Q_EMIT thumbnailChanged();
        Q_EMIT notesChanged();
    }
}

QCoro::Task<void> Report::clearAllBackups() {
    const QList<AttachmentPtr> attachments = m_attachments;
    const QString workspace = co_await UserDirectory::getWorkspaceDirectory();
    const QString folder = workspace + QLatin1Char('/');
    for (const AttachmentPtr& attachment : attachments) {
        const QString base = folder + baseOf(attachment->provideFilePath());
        removeIfThere(base + QStringLiteral("_edited.bak.png"));
        removeIfThere(base + QStringLiteral(".bak.json"));
    }
}

}  // namespace quibbet
