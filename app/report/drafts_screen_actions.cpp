/*
 * Carries out the screen's draft actions, mostly as coroutines that hand the work to shared
 * helpers and then bring the list up to date. The screen can be destroyed while one of them is
 * suspended, so those that use it after a co_await hold a QPointer and test it first. A Jira
 * delete removes the file, reloads the groups, announces the new count and redraws; the delete
 * without Jira does its work in one go.
 */
#include <QFile>

#include "attachments/controller.h"
#include "attachments/file_manager.h"
#include "attachments/report_store.h"
#include "attachments/user_directory.h"
#include "core/app_events.h"
#include "core/detached_task.h"
#include "core/event_bus.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "core/safe_names.h"
#include "drafts_screen.h"
#include "jira/atlassian_manager.h"
#include "jira_reporting/jira_functions.h"
#include "jira_reporting/publishing_feedback.h"
#include "ui/dialogs.h"
#include "without_jira/without_jira_draft_manager.h"

// What the entries' menus do: open a draft, delete it, publish it.
namespace quibbet {

QCoro::Task<bool> DraftsScreen::isEnableOnForge(QPointer<QWidget> parent, QString projectId) {
    // One rule and one message for the form and the drafts list.
    QCoro::Task<bool> checking = JiraFunctions::isEnableOnForge(parent, projectId);
    co_return co_await checking;
}

QCoro::Task<void> DraftsScreen::editDraft(LoadedDrafts draft) {
    QPointer<DraftsScreen> self(this);
    // The callback lets the helper ask whether this screen still exists.
    QCoro::Task<void> opening =
        PublishingFeedback::openDraftForEditing(std::move(draft), [self] { return !self.isNull(); });
    co_await opening;
}

QCoro::Task<void> DraftsScreen::onDeleteDraft(LoadedDrafts draft) {
    QPointer<DraftsScreen> self(this);
    QCoro::Task<QString> folderOf = UserDirectory::getDraftsDirectory();
    const QString folder = co_await folderOf;
    const QString path = folder + QLatin1Char('/') + draft.name + QStringLiteral(".json");
    qCDebug(lcUi).noquote() << QStringLiteral("File path: ") + path;
    // The name becomes part of a path, so one that is not a plain file name never reaches exists()
    // or remove().
    if (isPlainFileName(draft.name + QStringLiteral(".json")) && QFile::exists(path)) {
        QFile::remove(path);
        // Detached, so the list does not wait for the attachments to go.
        runDetached(ReportStore::instance().deleteUnlessHeld(draft.draft.attachments),
                    QStringLiteral("Deleting a draft's files"), lcUi());
        qCDebug(lcUi).noquote() << QStringLiteral("File deleted.");
        if (self) {
            // Drawn once, below, with the new count: hundreds of entries are
            // not made twice.
            QCoro::Task<void> loading = initBackground();
            co_await loading;
        }
    } else {
        qCDebug(lcUi).noquote() << QStringLiteral("File does not exist.");
    }
    // Counted afresh from the folder, and announced even when the screen is gone or no file was
    // found: listOfDrafts is static and needs no screen.
    QCoro::Task<QStringList> listing = listOfDrafts();
    const QStringList remaining = co_await listing;
    eventBus().send(DraftsCountEvent{static_cast<int>(remaining.size())});
    if (self) {
        redraw();
    }
}

QCoro::Task<void> DraftsScreen::publishToJira(LoadedDrafts draft, QString projectId) {
    // One path for the list and for "Retry" on a failure notice. The screen is
    // gone once the issue is on its way (a fresh report screen replaced it).
    QCoro::Task<void> publishing =
        PublishingFeedback::publishDraft(std::move(draft), std::move(projectId), this);
    co_await publishing;
}

QCoro::Task<void> DraftsScreen::editWithoutJiraDraft(WithoutJiraLoadedDraft draft) {
    QPointer<DraftsScreen> self(this);
    Controller& controller = Controller::instance();
    // The report is taken after letGo, and the shared_ptr keeps it alive across the co_await
    // below.
    controller.letGo();
    const std::shared_ptr<Report> report = controller.share();
    if (!draft.details.attachments.isEmpty()) {
        QList<std::optional<QString>> names;
        for (const QString& name : draft.details.attachments) {
            names.append(name);
        }
        // A std::exception here is only logged, and the dashboard still opens with the draft.
        try {
            QCoro::Task<void> creating = report->createAttachments(names);
            co_await creating;
        } catch (const std::exception&) {
            qCWarning(lcUi).noquote() << "Error while creating attachments for without-jira draft";
        }
    } else {
        qCDebug(lcUi).noquote() << "No attachments";
    }
    if (self) {
        if (Navigator* navigator = navigatorKey().currentState()) {
            navigator->pushNamed(routes::kDashboard, QVariant::fromValue(draft));
        }
    }
}

void DraftsScreen::deleteWithoutJiraDraft(const WithoutJiraLoadedDraft& draft) {
    // The id is used before the list is replaced, since the reference may point into that list.
    WithoutJiraDraftManager::deleteDraft(draft.id);
    m_withoutJiraDrafts = WithoutJiraDraftManager::listDrafts();
    redraw();
}

}  // namespace quibbet
