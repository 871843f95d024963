// What the settings screen's buttons and drop-down do.
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <typeinfo>

#include "auth_screen_parts.h"
#include "backend/quibbet_api_managers.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "jira/atlassian_manager.h"
#include "jira/auth_manager.h"
#include "jira/jira_services.h"
#include "settings.h"
#include "ui/dialogs.h"
#include "ui/notice_bar.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

// Converts to the QPointer<QWidget> that isStillShown() takes. It guards notices and navigation,
// while writing members after a wait needs just the null check on the pointer.
bool shown(const QPointer<Settings>& screen) {
    return auth::isStillShown(QPointer<QWidget>(screen.data()));
}

// "Delete account" with "Cancel" and a red "Delete"; true only for "Delete".
QCoro::Task<bool> confirmDeletion(QWidget* parent) {
    // The dialog gets the screen as its parent and may vanish with it during the wait, so after
    // the wait only the result is used.
    QPointer<ui::AppDialog> dialog = new ui::AppDialog(
        parent, QObject::tr("Delete account"),
        QObject::tr("This will permanently remove your account.\nThis action cannot be undone."),
        QObject::tr("Delete"), QObject::tr("Cancel"));
    dialog->setObjectName(QStringLiteral("deleteAccountDialog"));
    dialog->setConfirmDestructive();
    QCoro::Task<int> running = ui::Dialogs::run(dialog.data());
    const int result = co_await running;
    co_return result == QDialog::Accepted;
}

}  // namespace

// The picked site becomes the selection only if its projects can be read and there is at least
// one. Otherwise the selection is cleared, not set back to the earlier site. Nothing is stored
// until saveWorkspace() runs.
QCoro::Task<void> Settings::chooseWorkspace(int index) {
    if (index < 0 || index >= m_sites.size()) {
        co_return;
    }
    QPointer<Settings> self(this);
    // Copied before the wait, because loadWorkspaces() may replace m_sites meanwhile and the index
    // could then mean another site.
    const JiraWorkspace site = m_sites[index];
    setBusy(tr("Checking projects..."));
    // Stays without a value if the read throws, so a failed check and an empty project list take
    // the same branch below.
    std::optional<QList<JiraProject>> projects;
    try {
        ReadProjectsService service;
        const QString cloudId = site.id;
        projects = co_await service.getProjects(cloudId);
    } catch (const std::exception& error) {
        qCDebug(lcAuthScreens).noquote() << "Project check failed: " + auth::errorText(error);
    }
    if (!self) {
        co_return;
    }
    self->clearBusy();
    if (projects && !projects->isEmpty()) {
        self->m_selected = site;
    } else {
        self->m_selected.reset();
        if (shown(self)) {
            ui::NoticeBar::showOn(self, tr("This workspace has no projects and cannot be selected."));
        }
    }
    // Also corrects the drop-down, which already shows the picked entry: after a refusal its index
    // goes back to -1.
    self->refresh();
}

// The order matters: the site is stored, then the Jira user is fetched for it, and only then are
// the addresses read again for the card. An exception in the first two steps skips the rest,
// including the move to the dashboard.
QCoro::Task<void> Settings::saveWorkspace() {
    if (!m_selected) {
        co_return;
    }
    QPointer<Settings> self(this);
    const JiraWorkspace site = *m_selected;
    setBusy(tr("Updating workspace..."));
    try {
        co_await AtlassianManager::instance().setSelectedWorkspace(site);
        const QString cloudId = site.id;
        co_await AtlassianManager::instance().fetchCurrentJiraUserData(cloudId);
        if (self) {
            // Balances the decrement in loadDone() at the end of loadEmails(). With one start load
            // still open the count goes 1, 2, 1; without this line it would reach 0 too early.
            self->m_pendingLoads += 1;
            co_await self->loadEmails();
        }
        if (shown(self)) {
            if (Navigator* navigator = auth::navigatorFor(self)) {
                navigator->pushReplacementNamed(routes::kDashboard);
            }
        }
    } catch (const std::exception& error) {
        const QString text = auth::errorText(error);
        qCDebug(lcAuthScreens).noquote() << "Save changes failed: " + text;
        // C++ keeps no stack trace; the failure's type is what is left of it.
        qCDebug(lcAuthScreens).noquote() << QString::fromLatin1(typeid(error).name());
        if (shown(self)) {
            ui::NoticeBar::showOn(self, tr("Failed to save changes. ") + text);
        }
    }
    // Checked once more because the navigation above may have removed the screen. Both outcomes
    // pass here, so the overlay also goes after a failure.
    if (self) {
        self->clearBusy();
    }
}

QCoro::Task<void> Settings::logoutFromJira() {
    QPointer<Settings> self(this);
    try {
        co_await AtlassianManager::instance().logoutFromJira();
    } catch (const std::exception&) {
        co_return;  // printed by the sign-out; the screen stays
    }
    if (shown(self)) {
        self->replaceEverythingWith(routes::kJiraLoginChoice);
    }
}

QCoro::Task<void> Settings::logout() {
    QPointer<Settings> self(this);
    try {
        co_await AuthManager::instance().logout();
    } catch (const std::exception& error) {
        qCDebug(lcAuthScreens).noquote() << "Log out failed: " + auth::errorText(error);
        co_return;
    }
    if (shown(self)) {
        // The welcome screen finds no session and goes on to the landing screen.
        self->replaceEverythingWith(routes::kWelcome);
    }
}

// The account is deleted on the backend first, while the session still exists. Drafts and session
// are touched only after that succeeded, so a cancelled or failed deletion leaves both as they
// were.
QCoro::Task<void> Settings::deleteAccount() {
    QPointer<Settings> self(this);
    const bool confirmed = co_await confirmDeletion(this);
    if (!confirmed || !self) {
        co_return;
    }
    try {
        QuibbetAuthApiManager api;
        co_await api.deleteAccount();
    } catch (const std::exception& error) {
        qCDebug(lcAuthScreens).noquote() << "Delete account failed: " + auth::errorText(error);
        if (shown(self)) {
            ui::NoticeBar::showOn(self, tr("Failed to delete account."));
        }
        co_return;
    }
    AuthManager::instance().deleteDraftDirectories();
    try {
        // A failed sign-out is only logged: the account is already gone, so the user still goes on
        // to the welcome screen.
        co_await AuthManager::instance().logout();
    } catch (const std::exception& error) {
        qCDebug(lcAuthScreens).noquote() << "Log out failed: " + auth::errorText(error);
    }
    if (shown(self)) {
        self->replaceEverythingWith(routes::kWelcome);
    }
}

}  // namespace quibbet
