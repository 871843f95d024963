#include "quibbet_board_publisher.h"

#include "backend/network_errors.h"
#include "backend/quibbet_api_managers.h"
#include "report_files.h"
#include "without_jira_log.h"

namespace quibbet {
namespace {

bool sameTicket(const CreateQuibbetTicketRequest& a, const CreateQuibbetTicketRequest& b) {
    return a.title == b.title && a.description == b.description && a.priority == b.priority &&
           a.projectId == b.projectId && a.labels == b.labels;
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
    return text;
}

std::optional<QString> QuibbetBoardPublisher::pendingTicketId() const {
    return m_waitingForFiles ? std::optional<QString>(m_waitingForFiles->ticketId) : std::nullopt;
}

QCoro::Task<QuibbetTicket> QuibbetBoardPublisher::publish(IssueDetails details, QString projectId,
                                                          QuibbetTicketPriority priority,
                                                          QStringList labels) {
    CreateQuibbetTicketRequest request;
    request.title = details.title;
    request.description = composeDescription(details);
    request.priority = priority;
    request.projectId = projectId;
    if (!labels.isEmpty()) {
        request.labels = labels;
    }

    // The files are chosen first: a report that must not go out as it is
    // (AttachmentRefused) leaves no ticket behind.
    QStringList paths;
    if (!details.attachments.isEmpty()) {
        QCoro::Task<QStringList> finding = reportFilePaths(details.attachments);
        paths = co_await finding;
    }

    QuibbetApiManager board;
    QuibbetTicket ticket;
    // The same report after its upload failed: its ticket is on the board
    // already, so only the files are sent again.
    if (m_waitingForFiles && sameTicket(m_waitingForFiles->request, request)) {
        ticket.id = m_waitingForFiles->ticketId;
        qCDebug(lcWithoutJira).noquote() << "Uploading to the ticket created before:" << ticket.id;
    } else {
        m_waitingForFiles.reset();
        QCoro::Task<QuibbetTicket> creating = board.createQuibbetTicket(
            request.description, request.labels, request.priority, request.projectId, request.title);
        ticket = co_await creating;
    }

    if (!details.attachments.isEmpty()) {
        try {
            QCoro::Task<QuibbetTicket> uploading = board.addAttachmentsToTicket(ticket.id, paths);
            ticket = co_await uploading;
        } catch (const NetworkException& error) {
            m_waitingForFiles = Created{request, ticket.id};
            throw BoardUploadError(error.errorMessage(), ticket.id);
        } catch (const std::exception& error) {
            m_waitingForFiles = Created{request, ticket.id};
            throw BoardUploadError(QString::fromUtf8(error.what()), ticket.id);
        }
    }
    m_waitingForFiles.reset();
    co_return ticket;
}

}  // namespace quibbet
