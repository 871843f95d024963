/*
 * Saves a report as a draft, and checks that the Quibbet app is on for a Jira project, telling the
 * user how it went. A save opens the dashboard and raises the toast only once the file is written.
 * The project check awaits the selected workspace first, because the app's property is read per
 * site and project. Both take the calling screen as a QPointer, since it may be destroyed while
 * they await.
 */
#include "jira_functions.h"

#include <QCoreApplication>
#include <QWidget>

#include "attachments/file_manager.h"
#include "core/detached_task.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "jira/atlassian_manager.h"
#include "ui/dialogs.h"
#include "ui/toast_host.h"

namespace quibbet {
namespace {

// JiraFunctions is no QObject, so the translation context is passed by name; renaming it would
// orphan strings translated under it.
QString tr(const char* text) {
    return QCoreApplication::translate("JiraFunctions", text);
}

}  // namespace

QCoro::Task<bool> JiraFunctions::saveToDrafts(QPointer<QWidget> callingScreen, Draft draft,
                                              std::optional<QString> name) {
    const std::optional<QString> failure =
        co_await FileManager::writeDraft(std::move(draft), std::move(name));
    // A value is the reason for the failure; an empty optional means the draft was written.
    if (failure) {
        // Nothing is opened: the report stays on screen, one click from saving again.
        if (callingScreen) {
            // Detached, so the caller gets its answer without waiting for the dialog.
            runDetached(ui::Dialogs::showMessage(callingScreen, tr("Draft could not be saved: ") + *failure,
                                                 QString()),
                        QStringLiteral("The save failure dialog failed:"), lcJiraReporting());
        }
        co_return false;
    }
    if (Navigator* navigator = navigatorKey().currentState()) {
        navigator->pushNamed(routes::kDashboard);
    }
    draftSaved();
    co_return true;
}

void JiraFunctions::draftSaved() {
    ui::showToast(tr("Draft saved"), ui::kDefaultToastDuration, ui::ToastStyle::Confirmation);
}

QCoro::Task<bool> JiraFunctions::isEnableOnForge(QPointer<QWidget> callingScreen, QString projectId) {
    AtlassianManager& jira = AtlassianManager::instance();
    const std::optional<JiraWorkspace> site = co_await jira.selectedWorkspace();
    // Without a selected workspace nothing is fetched and this fallback decides.
    JiraProperty property = JiraProperty::fallback();
    if (site) {
        property = co_await jira.fetchForgeApp(site->id, projectId);
    }
    if (property.appEnabled()) {
        co_return true;
    }
    if (callingScreen) {
        co_await ui::Dialogs::showMessage(
            callingScreen, tr("Jira Connection Error"),
            tr("To publish tickets, the Quibbet app must be enabled in your Jira instance. Please contact "
               "your "
               "Jira Administrator to enable it in the App Management settings."));
    }
    co_return false;
}

}  // namespace quibbet
