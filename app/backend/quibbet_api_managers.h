#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>

#include "backend_records.h"
#include "http_client.h"
#include "quibbet_api_uri_builder.h"

namespace quibbet {

// Content type of a file by its extension.
QString mimeTypeFor(const QString& path);

// The sign-in calls, before the user holds an app token. A refusal raises
// NetworkException with the backend's "errorMessage" (or "Unknown error
// occurred"); an unreadable answer "Parsing error: " + the reader's error.
class QuibbetGuestApiManager {
public:
    QuibbetGuestApiManager();
    explicit QuibbetGuestApiManager(QuibbetApiUriBuilder builder);

    QCoro::Task<AuthCodeResponse> requestAuthCode(QString email);
    QCoro::Task<RegisterCustomerResponse> createCustomer(QString email);
    QCoro::Task<LoginWithoutJiraResponse> loginWithoutJira(QString email);
    QCoro::Task<LoginWithAtlassianCodeResponse> loginWithAtlassianCode(QString code, QString email);

private:
    QuibbetApiUriBuilder m_builder;
    HttpClient m_client;
};

// The board: projects and tickets.
class QuibbetApiManager {
public:
    QuibbetApiManager();
    explicit QuibbetApiManager(QuibbetApiUriBuilder builder);

    // Never empty; QuibbetApiException otherwise. `limit` bounds the whole call.
    QCoro::Task<QList<QuibbetProject>> fetchQuibbetProjects(
        std::chrono::milliseconds limit = std::chrono::seconds(10));
    QCoro::Task<QuibbetTicket> createQuibbetTicket(QString description, std::optional<QStringList> labels,
                                                   QuibbetTicketPriority priority, QString projectId, QString title);
    // Streams the files from disk as one multipart request.
    QCoro::Task<QuibbetTicket> addAttachmentsToTicket(QString ticketId, QStringList paths);

private:
    QuibbetApiUriBuilder m_builder;
    HttpClient m_client;
};

// The account and the published version.
class QuibbetAuthApiManager {
public:
    QuibbetAuthApiManager();
    explicit QuibbetAuthApiManager(QuibbetApiUriBuilder builder);

    QCoro::Task<void> deleteAccount();
    // "MacOS" of the answer, or "No version".
    QCoro::Task<QString> fetchCurrentVersion();

private:
    QuibbetApiUriBuilder m_builder;
    HttpClient m_client;
};

}  // namespace quibbet
