#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <optional>

#include "attachments/controller.h"
#include "attachments/report_store.h"
#include "core/records/draft.h"

namespace quibbet {

// The route argument of "dashboard" that brings back a discarded new report:
// its form values, sprint and marker notes (the attachments are already back
// in the attachment set).
struct RestoredReport {
    Draft draft;
};

// A report the user discarded, kept for a few seconds so that "Undo" can
// bring it back. The files of a new report are deleted only when that time
// ends: a program that quits before then deletes nothing, since a leftover
// file is harmless and a deleted one is not.
class DiscardedReport : public QObject {
    Q_OBJECT
public:
    static std::chrono::milliseconds undoTime();
    static void setUndoTime(std::chrono::milliseconds time);

    // Takes the report out of the attachment set, opens a fresh report screen
    // and offers "Undo" in a toast. `draft` holds the form as it was;
    // `draftName` names the draft being edited, whose files are never deleted.
    static DiscardedReport* discard(Draft draft, std::optional<QString> draftName);
    // Every discarded report still waiting for its time to end.
    static QList<DiscardedReport*> waiting();
    // The attachment files these reports hold back from any clean-up.
    static QStringList heldFiles();

    void undo();

Q_SIGNALS:
    // The report came back (`undone`) or its time ended and its files went.
    void finished(bool undone);

private:
    DiscardedReport(Draft draft, std::optional<QString> draftName, QList<AttachmentPtr> attachments,
                    QObject* parent);
    void expire();
    void offerUndo();

    Draft m_draft;
    std::optional<QString> m_draftName;
    QList<AttachmentPtr> m_attachments;
    FileHold m_hold;
    QTimer m_timer;
};

}  // namespace quibbet

Q_DECLARE_METATYPE(quibbet::RestoredReport)
