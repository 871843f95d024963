#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>

#include "attachment.h"
#include "core/records/draft.h"

namespace quibbet {

// A boolean whose listeners are called, synchronously, only when it changes:
// raising a raised signal calls nobody, so every consumer lowers it again.
class ObservableBool : public QObject {
    Q_OBJECT
public:
    bool value() const { return m_value; }
    void set(bool value);

Q_SIGNALS:
    void changed(bool value);

private:
    bool m_value = false;
};

// The one attachment set of the report being composed, and the marker notes
// of its screenshots.
class Controller : public QObject {
    Q_OBJECT
public:
    static Controller& instance();

    // In the order added; an attachment's position is its key in `descriptions`.
    QList<AttachmentPtr> controllers;
    // Attachment position -> marker number -> note.
    MarkerNotes descriptions;
    ObservableBool thumbnailChanged;
    ObservableBool descriptionAdded;

    // Appends and announces the new list on `changes`, after this returns.
    void add(AttachmentPtr attachment);
    // Removes the attachment at `position`; the notes of the attachments after
    // it move up with them, and its own notes go.
    void removeAt(int position);
    QStringList getFilePaths() const;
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

    // The report being composed was handed over (saved, published,
    // discarded): a fresh, empty report takes its place. Whoever took the
    // report keeps its files (ReportStore); nothing is deleted here.
    void letGo();

    // Empties everything (tests, and leaving the report).
    void reset();

Q_SIGNALS:
    void changes(const QList<quibbet::AttachmentPtr>& snapshot);
    void editingDone();

private:
    Controller() = default;
};

}  // namespace quibbet
