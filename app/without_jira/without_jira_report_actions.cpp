/*
 * Carries out the three ways a report can leave the form: the mail composer, a saved draft, and
 * publication to the board. The actions are coroutines over one shared State, which knows the
 * draft that the next report goes into and how to reach the report screen. Saving and publishing
 * write the draft first, then call handOver(), which empties the form, and publishing contacts the
 * board only after that. The mail action hands nothing over and leaves the form filled. Failures
 * are logged with their technical reason and told to the user in plainer words.
 */
#include "without_jira_report_actions.h"

#include <QCoreApplication>
#include <memory>

#include "attachments/report_store.h"
#include "attachments/sendable_file.h"
#include "attachments/user_directory.h"
#include "backend/network_errors.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "email_issue_sender.h"
#include "quibbet_board_publisher.h"
#include "report_files.h"
#include "ui/dialogs.h"
#include "without_jira_draft_manager.h"

namespace quibbet {
namespace {

// Free functions have no tr() of their own; this one looks texts up under a fixed context, which
// translation files must use as well.
QString tr(const char* text) {
    return QCoreApplication::translate("WithoutJiraReportActions", text);
}

// What went wrong with a publication to the board, in the user's words: the
// technical reason (a status code, a host) goes to the log, not to the notice.
// By then the report is in Drafts; `kept` says whether its draft still is.
QString boardFailureText(const std::exception& error, bool kept) {
    const bool uploadFailed = dynamic_cast<const BoardUploadError*>(&error) != nullptr;
    QString text;
    if (uploadFailed) {
        text = tr("its files could not be attached. The ticket is on the board without them.");
    } else if (isNoAnswer(error)) {
        text = tr("no connection to the Quibbet board.");
    } else {
        text = tr("the Quibbet board could not take the report.");
    }
    if (!kept) {
        return text + tr(" Your report is no longer in Drafts.");
    }
    if (uploadFailed) {
        return text +
               tr(" Your report is kept in Drafts; publishing it from there attaches them to that ticket.");
    }
    return text + (isNoAnswer(error)
                       ? tr(" Your report is kept in Drafts; publish it from there when you are online.")
                       : tr(" Your report is kept in Drafts; publish it from there later."));
}

// The wording for the log: the specific message of a network or upload error where there is one,
// otherwise what().
QString failureText(const std::exception& error) {
    if (const auto* network = dynamic_cast<const NetworkException*>(&error)) {
        return network->errorMessage();
    }
    if (const auto* upload = dynamic_cast<const BoardUploadError*>(&error)) {
        return upload->message();
    }
    return QString::fromUtf8(error.what());
}

// The name under which a publication holds its files. It depends on the draft id alone, so two
// screens opened on the same draft arrive at the same name and the second can see the first.
QString publicationOwner(const QString& draftId) {
    return QStringLiteral("publication:") + draftId;
}

// What the actions of one report screen share.
struct State {
    // Becomes null when the screen is destroyed, which may happen while an action is suspended;
    // notices and redraws are then dropped and the action itself goes on.
    QPointer<QWidget> reportScreen;
    std::optional<QString> draftId;
    std::function<void(const QString&)> showSnackBar;
    std::function<void()> redraw;

    // The report is kept in a draft: the form lets go of it, the report
    // screen shows that, and the next report on this screen is a new one
    // that must not overwrite that draft.
    void handOver(const HandedOver& handedOver) {
        draftId.reset();
        if (handedOver) {
            handedOver();
        }
        // Comes after the form has let go, so the screen draws the attachment set as it is then.
        if (reportScreen && redraw) {
            redraw();
        }
    }

    void notice(const QString& text) const {
        if (reportScreen && showSnackBar) {
            showSnackBar(text);
        }
    }
};

QCoro::Task<void> showDialog(std::shared_ptr<State> state, QString title, QString message) {
    if (state->reportScreen) {
        QCoro::Task<void> shown = ui::Dialogs::showMessage(state->reportScreen, title, message, tr("OK"));
        co_await shown;
    }
}

QCoro::Task<void> sendByEmail(std::shared_ptr<State> state, IssueDetails details, HandedOver) {
    // The composer only opens a message the user may never send: the report
    // stays on the form, whole, and nothing is handed over. Its files are held
    // while the composer is being given them.
    const FileHold hold = ReportStore::instance().hold(QStringLiteral("mail"), details.attachments);
    // The texts for the general failure, set up front. co_await is not allowed in a catch block,
    // so the handlers only adjust these and the dialog is awaited after them.
    QString title = tr("Failed to open email client");
    QString message = tr("There was an error while trying to open Mail");
    try {
        const QString folder = co_await UserDirectory::getWorkspaceDirectory();
        const QStringList paths = EmailIssueSender::attachmentPaths(folder, details.attachments);
        QCoro::Task<void> sending = EmailIssueSender::send(details, paths);
        co_await sending;
        // Success ends here; whatever gets past the try block is a failure and shows the dialog.
        co_return;
    } catch (const AttachmentRefused& refused) {
        qCWarning(lcWithoutJira).noquote()
            << "The report was not handed to the mail composer:" << refused.what();
        title = tr("Not sent");
        message = refused.message();
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote() << "Could not open the mail composer:" << error.what();
    }
    QCoro::Task<void> shown = showDialog(state, title, message);
    co_await shown;
}

QCoro::Task<bool> saveDraft(std::shared_ptr<State> state, IssueDetails details, HandedOver handedOver) {
    try {
        // Without a draft id the manager makes one. The answered id is not needed, because
        // handOver() forgets the draft right after.
        WithoutJiraDraftManager::saveDraft(details, state->draftId);
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote() << "Could not save the draft:" << error.what();
        state->notice(tr("Failed to save draft"));
        co_return false;
    }
    // Only after the write has succeeded: handing over empties the form, and on failure the form
    // is the place where the report still exists.
    state->handOver(handedOver);
    state->notice(tr("Draft saved"));
    co_return true;
}

QCoro::Task<bool> publishToBoard(std::shared_ptr<State> state, IssueDetails details, QString projectId,
                                 QuibbetTicketPriority priority, QStringList labels, HandedOver handedOver) {
    // A local copy, because handOver() clears state->draftId while the id is still needed to
    // publish, to word a failure and to delete the draft.
    const QString draftId = state->draftId.value_or(WithoutJiraDraftManager::newDraftId());
    const QString owner = publicationOwner(draftId);
    // There is no suspension point between this test and the hold below, so a second press handled
    // on the same thread cannot slip in between.
    if (ReportStore::instance().isHeldBy(owner)) {
        // A second publication of the same draft would race the first to
        // create its ticket.
        state->notice(tr("Failed to publish issue: this report is being published already."));
        co_return false;
    }
    // Held from the first moment: between the form letting go and the end
    // of the publication, nothing may clear these files away.
    FileHold hold = ReportStore::instance().hold(owner, details.attachments);
    QList<ReportFile> files;
    try {
        // The files are chosen before the draft is written, so a refused attachment ends the
        // action with the form untouched and no new draft left behind.
        QCoro::Task<QList<ReportFile>> choosing = reportFiles(details.attachments);
        files = co_await choosing;
        WithoutJiraDraftManager::saveDraft(details, draftId);
    } catch (const AttachmentRefused& refused) {
        qCWarning(lcWithoutJira).noquote() << "Not published:" << refused.what();
        state->notice(tr("Failed to publish issue: ") + refused.message());
        co_return false;
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote()
            << "The report could not be kept before publishing it:" << error.what();
        state->notice(
            tr("Failed to publish issue: the report could not be kept in Drafts, so nothing was sent. "
               "Your report is still here."));
        co_return false;
    }
    // From here on the draft is the report's home. A later failure does not refill the form; it
    // points the user to Drafts.
    state->handOver(handedOver);

    try {
        // The draft id goes along so that the ticket and the files already on it can be recorded
        // in that draft, and a retry can continue from there.
        QCoro::Task<QuibbetTicket> publishing = QuibbetBoardPublisher::publish(
            details, std::move(files), std::move(projectId), priority, std::move(labels), draftId);
        co_await publishing;
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote() << "Publishing to the board failed:" << failureText(error);
        // Asked at this moment, since the user may have deleted the draft while the publication
        // was running.
        state->notice(tr("Failed to publish issue: ") +
                      boardFailureText(error, WithoutJiraDraftManager::exists(draftId)));
        co_return false;
    }
    // Order matters: the draft goes first, then the hold, and then the clean-up starts, which
    // would otherwise find these files still in use.
    const bool removed = WithoutJiraDraftManager::deleteDraft(draftId);
    hold.release();
    runDetached(ReportStore::instance().clearUnusedFiles(), QStringLiteral("Clearing unused report files"),
                lcWithoutJira());
    state->notice(removed ? tr("Issue published to Quibbet board")
                          : tr("Issue published to Quibbet board, but its draft could not be removed from "
                               "Drafts."));
    // The ticket exists, so this counts as success even when the draft could not be removed; the
    // notice tells the difference.
    co_return true;
}

}  // namespace

WithoutJiraActions WithoutJiraReportActions::make(QPointer<QWidget> reportScreen,
                                                  std::optional<QString> loadedDraftId,
                                                  std::function<void(const QString&)> showSnackBar,
                                                  std::function<void()> redraw) {
    // One State for the three actions. On a screen opened on draft A, the first save writes A and
    // clears the id, so a publication after it gets a new draft.
    auto state = std::make_shared<State>();
    state->reportScreen = std::move(reportScreen);
    state->draftId = std::move(loadedDraftId);
    state->showSnackBar = std::move(showSnackBar);
    state->redraw = std::move(redraw);
    WithoutJiraActions actions;
    // The lambda passes its own share of the state to the coroutine, which keeps it alive even if
    // the form holding these functions is destroyed midway.
    actions.sendByEmail = [state](IssueDetails details, HandedOver handedOver) {
        return sendByEmail(state, std::move(details), std::move(handedOver));
    };
    actions.saveDraft = [state](IssueDetails details, HandedOver handedOver) {
        return saveDraft(state, std::move(details), std::move(handedOver));
    };
    actions.publishToBoard = [state](IssueDetails details, QString projectId, QuibbetTicketPriority priority,
                                     QStringList labels, HandedOver handedOver) {
        return publishToBoard(state, std::move(details), std::move(projectId), priority, std::move(labels),
                              std::move(handedOver));
    };
    return actions;
}

}  // namespace quibbet
