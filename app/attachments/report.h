#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>

#include "attachment.h"
#include "core/platform_services.h"
#include "core/records/draft.h"
#include "report_store.h"

namespace quibbet {

// One report being made: its attachments in the order added, the marker notes
// of its screenshots keyed by the attachment they belong to, the draft it was
// opened from, and where it stands. While it lives it holds its files (and the
// backups of a reopened draft's edits) in the report store, so no clean-up
// takes them; whoever keeps the report (a publication, a discarded report
// waiting for Undo) keeps its files.
class Report : public QObject {
    Q_OBJECT
public:
    enum class State { Editing, Saved, Publishing, Published };

    explicit Report(QObject* parent = nullptr);

    const QList<AttachmentPtr>& attachments() const { return m_attachments; }
    bool isEmpty() const { return m_attachments.isEmpty(); }
    int size() const { return static_cast<int>(m_attachments.size()); }
    // The position of an attachment of this report (names are unique in the
    // workspace folder), or -1.
    int indexOf(const Attachment& attachment) const;

    // Appends and announces the new list on `changes` after this returns.
    void add(AttachmentPtr attachment);
    // Appends without announcing (several files taken in at once; the screen
    // that shows them is opened afterwards).
    void addQuietly(AttachmentPtr attachment);
    // Puts attachments back in front of the ones there now (Undo of a
    // discard), with their notes.
    void prepend(const QList<AttachmentPtr>& attachments, const MarkerNotes& notesByPosition);
    // Starts the report over with these attachments and no notes.
    void setAttachments(const QList<AttachmentPtr>& attachments);
    // Removes the attachment at `position` and its notes.
    void removeAt(int position);
    QStringList getFilePaths() const;

    // Marker number -> note of one attachment.
    QMap<int, QString> notesOf(const Attachment& attachment) const;
    void setNotesOf(const Attachment& attachment, const QMap<int, QString>& notes);
    // The notes by attachment position, as drafts store them and the forms
    // list them.
    MarkerNotes markerNotes() const;
    // Takes a draft's notes: each position names the attachment there now;
    // notes of a position without an attachment are dropped.
    void setMarkerNotes(const MarkerNotes& notesByPosition);
    void clearNotes();

    std::optional<QString> draftName() const { return m_draftName; }
    // The draft this report was opened from; its files are held under that
    // draft's name, so nothing resumes or deletes what is open on screen.
    void setDraftName(std::optional<QString> name);

    State state() const { return m_state; }
    void setState(State state);

    // The application under the centre of the latest region captured for
    // this report, for its environment; nothing when the window system could
    // not tell, or nothing was captured.
    const std::optional<WindowApplication>& capturedApplication() const { return m_capturedApplication; }
    void setCapturedApplication(std::optional<WindowApplication> application);

    // An edited image was written: thumbnails are stale.
    void notifyThumbnailChanged() { Q_EMIT thumbnailChanged(); }
    void notifyEditingDone() { Q_EMIT editingDone(); }

    // Rebuilds attachments from a draft's file names (absent entries are
    // skipped), each appended with add(). Throws at the first file that cannot
    // be read; those appended before it stay.
    QCoro::Task<void> createAttachments(QList<std::optional<QString>> fileNames);

    // Backups of each screenshot's edited image and editor state, so leaving a
    // reopened draft can roll the edits back. File errors reach the caller.
    QCoro::Task<void> backupAllEdits();
    QCoro::Task<void> restoreAllEditsFromBackup();
    QCoro::Task<void> clearAllBackups();

Q_SIGNALS:
    void changes(const QList<quibbet::AttachmentPtr>& snapshot);
    void notesChanged();
    void thumbnailChanged();
    void editingDone();
    void stateChanged(quibbet::Report::State state);

private:
    void holdFiles();

    QList<AttachmentPtr> m_attachments;
    // Attachment name (unique in the workspace folder) -> marker -> note.
    QHash<QString, QMap<int, QString>> m_notes;
    std::optional<QString> m_draftName;
    State m_state = State::Editing;
    std::optional<WindowApplication> m_capturedApplication;
    FileHold m_hold;
};

}  // namespace quibbet
