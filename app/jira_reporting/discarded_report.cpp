#include "discarded_report.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "attachments/file_manager.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "jira_functions.h"
#include "ui/toast_host.h"

namespace quibbet {
namespace {

// Created on first use and returned by reference, so the setter writes the same value the getter
// reads. A change reaches later discards only: a timer already running keeps its interval.
std::chrono::milliseconds& configuredUndoTime() {
    static std::chrono::milliseconds time{6000};
    return time;
}

// An entry turns null when its report is destroyed without undo() or expire(), for example with
// the application object that is its parent, so whoever reads the list must skip nulls.
QList<QPointer<DiscardedReport>>& live() {
    static QList<QPointer<DiscardedReport>> reports;
    return reports;
}

void openReport(const QVariant& argument) {
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamedAndRemoveUntil(routes::kDashboard, argument, nullptr);
    }
}

// "Report discarded" and its "Undo", in the look of the plain toasts.
QWidget* undoToast(DiscardedReport* report) {
    auto* toast = new QFrame;
    toast->setObjectName(QStringLiteral("undoToast"));
    toast->setStyleSheet(QStringLiteral(
        "#undoToast { background: rgba(0, 0, 0, 87%); border-radius: 10px; }"
        " QLabel { color: white; font-size: 15px; }"
        " QPushButton { color: white; font-size: 15px; font-weight: bold; background: transparent;"
        " border: 1px solid white; border-radius: 6px; padding: 4px 14px; }"
        " QPushButton:focus { border-width: 2px; }"));
    auto* row = new QHBoxLayout(toast);
    row->setContentsMargins(18, 8, 10, 8);
    row->setSpacing(16);
    auto* text = new QLabel(QObject::tr("Report discarded"), toast);
    row->addWidget(text);
    auto* undo = new QPushButton(QObject::tr("Undo"), toast);
    undo->setAccessibleName(undo->text());
    undo->setCursor(Qt::PointingHandCursor);
    undo->setAutoDefault(true);  // Return presses it, as Space does
    // The toast may still be there when the report is gone, so the button keeps a guarded pointer
    // and dismisses the toast either way.
    QPointer<DiscardedReport> alive(report);
    QObject::connect(undo, &QPushButton::clicked, toast, [alive] {
        if (alive) {
            alive->undo();
        }
        if (ui::ToastHost* host = ui::ToastHost::current()) {
            host->dismiss();
        }
    });
    row->addWidget(undo);
    toast->adjustSize();
    toast->setFixedSize(toast->sizeHint());
    return toast;
}

}  // namespace

std::chrono::milliseconds DiscardedReport::undoTime() {
    return configuredUndoTime();
}

void DiscardedReport::setUndoTime(std::chrono::milliseconds time) {
    configuredUndoTime() = time;
}

DiscardedReport::DiscardedReport(Draft draft, std::optional<QString> draftName,
                                 QList<AttachmentPtr> attachments, QObject* parent)
    : QObject(parent),
      m_draft(std::move(draft)),
      m_draftName(std::move(draftName)),
      m_attachments(std::move(attachments)) {
    QStringList names;
    for (const AttachmentPtr& attachment : m_attachments) {
        names.append(attachment->provideFilePath());
    }
    // Taken while the attachment set still has the files, so that discard() can empty the set
    // afterwards without a moment in which nobody claims them.
    m_hold = ReportStore::instance().hold(QStringLiteral("discarded"), names);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DiscardedReport::expire);
}

DiscardedReport* DiscardedReport::discard(Draft draft, std::optional<QString> draftName) {
    Controller& controller = Controller::instance();
    // Owned by the application rather than by a screen, since the screen changes below while the
    // report goes on waiting.
    auto* report = new DiscardedReport(std::move(draft), std::move(draftName),
                                       Controller::current().attachments(), QCoreApplication::instance());
    live().append(report);
    controller.letGo();
    openReport({});
    report->m_timer.start(undoTime());
    report->offerUndo();
    return report;
}

void DiscardedReport::offerUndo() {
    if (ui::ToastHost* host = ui::ToastHost::current()) {
        host->showWidget(undoToast(this), undoTime());
    }
}

QList<DiscardedReport*> DiscardedReport::waiting() {
    QList<DiscardedReport*> reports;
    for (const QPointer<DiscardedReport>& report : live()) {
        if (report) {
            reports.append(report);
        }
    }
    return reports;
}

QStringList DiscardedReport::heldFiles() {
    QStringList names;
    for (DiscardedReport* report : waiting()) {
        for (const AttachmentPtr& attachment : report->m_attachments) {
            names.append(attachment->provideFilePath());
        }
    }
    return names;
}

void DiscardedReport::undo() {
    // A running timer is the sign that the report still waits. deleteLater() leaves the object
    // alive until control is back in the event loop, so without this check a second call could
    // bring the attachments back twice.
    if (!m_timer.isActive()) {
        return;
    }
    m_timer.stop();
    live().removeAll(QPointer<DiscardedReport>(this));
    // Whatever the user began meanwhile stays, after the report that comes back.
    Report& report = Controller::current();
    report.prepend(m_attachments, m_draft.oneTwoThreeEntries.value_or(MarkerNotes{}));
    if (m_draftName) {
        report.setDraftName(m_draftName);
    }
    // Read back after prepend(), because the set now also holds what was begun meanwhile: two
    // returning files and one new one make a draft that lists three.
    m_draft.attachments = report.getFilePaths();
    m_draft.oneTwoThreeEntries = report.markerNotes();
    openReport(m_draftName ? QVariant::fromValue(LoadedDrafts{*m_draftName, m_draft})
                           : QVariant::fromValue(RestoredReport{m_draft}));
    Q_EMIT finished(true);
    deleteLater();
}

void DiscardedReport::expire() {
    live().removeAll(QPointer<DiscardedReport>(this));
    // Let go before the deletion below, which spares held files and would otherwise be stopped by
    // this report's own hold.
    m_hold.release();
    // A draft being edited keeps its files: the draft still lists them.
    if (!m_draftName) {
        QStringList names;
        for (const AttachmentPtr& attachment : m_attachments) {
            names.append(attachment->provideFilePath());
        }
        runDetached(ReportStore::instance().deleteUnlessHeld(names),
                    QStringLiteral("Deleting an attachment failed:"), lcJiraReporting());
    }
    Q_EMIT finished(false);
    deleteLater();
}

}  // namespace quibbet
