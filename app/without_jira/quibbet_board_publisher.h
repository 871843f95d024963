#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "backend/backend_records.h"
#include "core/records/issue_details.h"

namespace quibbet {

// The ticket was created but its files did not reach it. The publisher
// remembers the ticket, so publishing the same report again only uploads.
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
// the ticket, then uploads every file of the report in one request.
class QuibbetBoardPublisher {
public:
    // Throws what the backend client throws; an upload refused after the
    // ticket was created throws BoardUploadError; a redacted screenshot
    // without its edited image throws AttachmentRefused before anything is sent.
    QCoro::Task<QuibbetTicket> publish(IssueDetails details, QString projectId,
                                       QuibbetTicketPriority priority, QStringList labels);

    // The description, then "Expected result", "Actual result" and
    // "Annotation notes" blocks for those that are not blank.
    static QString composeDescription(const IssueDetails& details);

    // The created ticket still waiting for its files, if any.
    std::optional<QString> pendingTicketId() const;

private:
    struct Created {
        CreateQuibbetTicketRequest request;
        QString ticketId;
    };
    std::optional<Created> m_waitingForFiles;
};

}  // namespace quibbet
