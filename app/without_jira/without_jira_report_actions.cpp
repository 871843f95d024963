#include "without_jira_report_actions.h"

#include <QCoreApplication>
#include <memory>

#include "attachments/sendable_file.h"
#include "backend/network_errors.h"
#include "email_issue_sender.h"
#include "quibbet_board_publisher.h"
#include "report_files.h"
#include "ui/dialogs.h"
#include "without_jira_draft_manager.h"
#include "without_jira_log.h"

namespace quibbet {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("WithoutJiraReportActions", text);
}

// The text form of a failure: a remote call's message, or what was thrown.
// What went wrong with a publication to the board, in the user's words: the
// technical reason (a status code, a host) goes to the log, not to the notice.
QString boardFailureText(const std::exception& error) {
    if (const auto* refused = dynamic_cast<const AttachmentRefused*>(&error)) {
        return refused->message();  // already written for the user
    }
    if (isNoAnswer(error)) {
        return QObject::tr(
            "no connection to the Quibbet board. Your report is still here; publish it again "
            "when you are online.");
    }
    return QObject::tr(
        "the Quibbet board could not take the report. Your report is still here; try again "
        "later.");
}

QString failureText(const std::exception& error) {
    if (const auto* network = dynamic_cast<const NetworkException*>(&error)) {
        return network->errorMessage();
    }
    if (const auto* upload = dynamic_cast<const BoardUploadError*>(&error)) {
        return upload->message();
    }
    if (const auto* refused = dynamic_cast<const AttachmentRefused*>(&error)) {
        return refused->message();
    }
    return QString::fromUtf8(error.what());
}

// What the actions of one report screen share.
struct State {
    QPointer<QWidget> reportScreen;
    std::optional<QString> draftId;
    std::function<void(const QString&)> showSnackBar;
    std::function<void()> redraw;
    QuibbetBoardPublisher publisher;

    // The report is out (saved or published): the set empties and the screen
    // shows that.
    void reportDone() {
        emptyAttachmentSet();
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

QCoro::Task<void> sendByEmail(std::shared_ptr<State> state, IssueDetails details) {
    // The dialogs come after the handlers: a coroutine cannot wait inside one.
    QString title = tr("Failed to open email client");
    QString message = tr("There was an error while trying to open Mail");
    try {
        QCoro::Task<void> sending = EmailIssueSender::send(std::move(details));
        co_await sending;
        co_return;
    } catch (const AttachmentRefused& refused) {
        qCWarning(lcWithoutJira).noquote()
            << "The report was not handed to the mail composer:" << refused.what();
        title = tr("Not sent");
        message = refused.message();
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote() << "Could not open the mail composer:" << error.what();
    }
    if (state->reportScreen) {
        QCoro::Task<void> shown = ui::Dialogs::showMessage(state->reportScreen, title, message, tr("OK"));
        co_await shown;
    }
}

QCoro::Task<bool> saveDraft(std::shared_ptr<State> state, IssueDetails details) {
    try {
        WithoutJiraDraftManager::saveDraft(details, state->draftId);
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote() << "Could not save the draft:" << error.what();
        state->notice(tr("Failed to save draft"));
        co_return false;
    }
    // The opened draft now holds this report; the next report on this screen
    // is a new one and must not overwrite it.
    state->draftId.reset();
    state->reportDone();
    state->notice(tr("Draft saved"));
    co_return true;
}

QCoro::Task<bool> publishToBoard(std::shared_ptr<State> state, IssueDetails details, QString projectId,
                                 QuibbetTicketPriority priority, QStringList labels) {
    try {
        QCoro::Task<QuibbetTicket> publishing =
            state->publisher.publish(std::move(details), std::move(projectId), priority, std::move(labels));
        co_await publishing;
    } catch (const BoardUploadError& error) {
        qCWarning(lcWithoutJira).noquote() << "The ticket's files were not uploaded:" << error.message();
        state->notice(
            tr("Failed to publish issue: its files could not be attached. The ticket is on the "
               "board without them; publishing again uploads them to it."));
        co_return false;
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote() << "Publishing to the board failed:" << failureText(error);
        state->notice(tr("Failed to publish issue: ") + boardFailureText(error));
        co_return false;
    }
    state->draftId.reset();
    state->reportDone();
    state->notice(tr("Issue published to Quibbet board"));
    co_return true;
}

}  // namespace

WithoutJiraActions WithoutJiraReportActions::make(QPointer<QWidget> reportScreen,
                                                  std::optional<QString> loadedDraftId,
                                                  std::function<void(const QString&)> showSnackBar,
                                                  std::function<void()> redraw) {
    auto state = std::make_shared<State>();
    state->reportScreen = std::move(reportScreen);
    state->draftId = std::move(loadedDraftId);
    state->showSnackBar = std::move(showSnackBar);
    state->redraw = std::move(redraw);
    WithoutJiraActions actions;
    actions.sendByEmail = [state](IssueDetails details) {
        return sendByEmail(state, std::move(details));
    };
    actions.saveDraft = [state](IssueDetails details) {
        return saveDraft(state, std::move(details));
    };
    actions.publishToBoard = [state](IssueDetails details, QString projectId, QuibbetTicketPriority priority,
                                     QStringList labels) {
        return publishToBoard(state, std::move(details), std::move(projectId), priority, std::move(labels));
    };
    return actions;
}

}  // namespace quibbet
