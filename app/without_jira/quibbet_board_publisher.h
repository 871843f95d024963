#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include "backend/backend_records.h"
#include "core/records/issue_details.h"
#include "report_files.h"

namespace quibbet {

// The ticket was created but its files did not reach it. The ticket is
// recorded in the report's outbox draft, so publishing that draft again only
// uploads.
class BoardUploadError : public std::runtime_error {
public:
    BoardUploadError(const QString& message, QString ticketId)
        : std::runtime_error(message.toStdString()), m_message(message), m_ticketId(std::move(ticketId)) {}
    QString message() const { return m_message; }
    QString ticketId() const { return m_ticketId; }

private:
    QString m_message;
    QString m_ticketId;
};

// Publishes a report made without Jira as one ticket on the board: creates
// the ticket, then uploads the report's files in one request. The report is
// kept in its outbox draft meanwhile, and every step the board confirms is
// written into that draft: a publication that stops halfway is finished by
// the next one from any screen, never started over.
class QuibbetBoardPublisher {
public:
    // `files` are the report's files as they go out (reportFiles()), in
    // attachment order. Throws what the backend client throws; an upload
    // refused after the ticket was created throws BoardUploadError.
    static QCoro::Task<QuibbetTicket> publish(IssueDetails details, QList<ReportFile> files,
                                              QString projectId, QuibbetTicketPriority priority,
                                              QStringList labels, QString outboxDraftId);

    // The description, then "Expected result", "Actual result", "Annotation
    // notes" and "Environment" blocks for those that are not blank.
    static QString composeDescription(const IssueDetails& details);
};

}  // namespace quibbet
