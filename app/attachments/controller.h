#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <memory>

#include "attachment.h"
#include "report.h"

namespace quibbet {

// The report being composed, as the rest of the program reaches it: the one
// process-wide accessor of the current `Report`, and a relay of its signals
// that stays connected when a report is handed over and a fresh one begins.
class Controller : public QObject {
    Q_OBJECT
public:
    static Controller& instance();
    // The report being composed; never null.
    static Report& current() { return *instance().m_report; }
    // The report being composed, for whoever keeps it past a hand-over (a
    // publication, a discarded report that may come back).
    std::shared_ptr<Report> share() const { return m_report; }

    void notifyEditingDone() { m_report->notifyEditingDone(); }

    // The report being composed was handed over (saved, published,
    // discarded): a fresh, empty report takes its place. Whoever took the
    // report keeps it and its files; nothing is deleted here.
    void letGo();
    // Lets go of `report` only while it is still the one being composed: a
    // report the user began meanwhile stays.
    void letGo(const Report& report);
    // A fresh report, for tests that begin from nothing.
    void reset() { letGo(); }

Q_SIGNALS:
    void changes(const QList<quibbet::AttachmentPtr>& snapshot);
    void notesChanged();
    void thumbnailChanged();
    void editingDone();
    // A fresh report took the place of the one handed over.
    void reportReplaced();
    // A big file offered to the report is being copied in: `name` is its own
    // file name. May be sent from the copying thread; receivers get it queued.
    void intakeProgress(const QString& name, qint64 copied, qint64 total);
    // The copy of `name` is over, whether it was taken in or not.
    void intakeEnded(const QString& name);

private:
    Controller();
    void relay();

    std::shared_ptr<Report> m_report;
    QList<QMetaObject::Connection> m_relays;
};

}  // namespace quibbet
