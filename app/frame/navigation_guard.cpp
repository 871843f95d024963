/*
 * Decides whether the report may be left, and on consent undoes its edits and clears its notes.
 */
#include "navigation_guard.h"

#include <QPointer>
#include <QWidget>

#include "attachments/controller.h"
#include "core/logging.h"
#include "ui/dialogs.h"

namespace quibbet {

QCoro::Task<bool> askNavigationGuard(QWidget* parent, bool formHasChanges) {
    // The report being left, even if a fresh one takes its place meanwhile.
    const std::shared_ptr<Report> report = Controller::instance().share();
    if (report->isEmpty() && !formHasChanges) {
        co_return true;
    }
    const bool leave = co_await ui::Dialogs::confirm(
        parent,
        QObject::tr(
            "Moving to other page will delete current progress.\nDo you want to navigate to another page?"),
        QString(), QObject::tr("Yes"), QObject::tr("No"));
    if (!leave) {
        co_return false;
    }
    try {
        // Restoring must come first, since it needs the backups that the next step clears. If it
        // throws, that step is skipped and the backups are not cleared here.
        co_await report->restoreAllEditsFromBackup();
        co_await report->clearAllBackups();
    } catch (const std::exception& error) {
        qCWarning(lcShell) << "Could not roll back the report's edits:" << error.what();
    }
    // Reached after a failed rollback too: a storage error is logged but doesn't hold the user on
    // the screen.
    report->clearNotes();
    co_return true;
}

}  // namespace quibbet
