#include "quibbet_board_publisher.h"

#include "backend/network_errors.h"
#include "backend/quibbet_api_managers.h"
#include "core/file_io.h"
#include "core/logging.h"
#include "without_jira_draft_manager.h"

namespace quibbet {
namespace {

// What the board confirmed must survive this run; when it cannot be written
// the publication goes on, and only a later retry would repeat the step.
void record(const QString& draftId, const BoardProgress& progress) {
    try {
        WithoutJiraDraftManager::recordBoardProgress(draftId, progress);
    } catch (const std::exception& error) {
        qCWarning(lcWithoutJira).noquote()
            << "Could not note the board's progress in the draft:" << error.what();
    }
}

}  // namespace

QString QuibbetBoardPublisher::composeDescription(const IssueDetails& details) {
    QString text = details.description;
    const auto block = [&text](const QString& heading, const QString& content) {
        if (!content.trimmed().isEmpty()) {
            text += QStringLiteral("\n\n") + heading + QStringLiteral(":\n") + content;
        }
    };
    block(QStringLiteral("Expected result"), details.expectedResult);
    block(QStringLiteral("Actual result"), details.actualResult);
    block(QStringLiteral("Annotation notes"), details.annotationNotes.value_or(QString()));
    block(QStringLiteral("Environment"), details.environment.value_or(QString()).trimmed());
    return text;
}

QCoro::Task<QuibbetTicket> QuibbetBoardPublisher::publish(IssueDetails details, QList<ReportFile> files,
                                                          QString projectId, QuibbetTicketPriority priority,
                                                          QStringList labels, QString outboxDraftId) {
    BoardProgress progress = WithoutJiraDraftManager::boardProgress(outboxDraftId);
    QuibbetApiManager board;
    QuibbetTicket ticket;
    if (progress.ticketId) {
        // The board made this report's ticket before: the report goes on
        // that ticket, whatever was edited since (the board has no way to
        // change a ticket's text).
        ticket.id = *progress.ticketId;
        qCDebug(lcWithoutJira).noquote() << "Publishing to the ticket created before:" << ticket.id;
    } else {
        const std::optional<QStringList> ticketLabels =
            labels.isEmpty() ? std::nullopt : std::optional<QStringList>(labels);
        QCoro::Task<QuibbetTicket> creating = board.createQuibbetTicket(
            composeDescription(details), ticketLabels, priority, projectId, details.title);
        ticket = co_await creating;
        // Written before anything else is awaited: from here on a retry
        // uploads to this ticket.
        progress.ticketId = ticket.id;
        record(outboxDraftId, progress);
    }

    // Files the board accepted before are not sent twice.
    QStringList names;
    QStringList paths;
    for (const ReportFile& file : files) {
        if (!progress.filesOnTicket.contains(file.name)) {
            names.append(file.name);
            paths.append(file.path);
        }
    }
    if (paths.isEmpty()) {
        co_return ticket;
    }
    try {
        QCoro::Task<QuibbetTicket> uploading = board.addAttachmentsToTicket(ticket.id, paths);
        ticket = co_await uploading;
    } catch (const NetworkException& error) {
        throw BoardUploadError(error.errorMessage(), ticket.id);
    } catch (const std::exception& error) {
        throw BoardUploadError(QString::fromUtf8(error.what()), ticket.id);
    }
    // The board answered for the whole request: every file in it is there.
    progress.filesOnTicket.append(names);
    record(outboxDraftId, progress);
    co_return ticket;
}

}  // namespace quibbet
