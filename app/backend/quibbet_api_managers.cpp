#include "quibbet_api_managers.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/app_config.h"
#include "core/async.h"
#include "core/json.h"
#include "core/logging.h"
#include "network_errors.h"
#include "request_handlers.h"

namespace quibbet {
namespace {

// A refusal of a guest call: the backend's own words when it gave any.
[[noreturn]] void refuse(const HttpResponse& response) {
    // A body that is not JSON at all: the reader's own error, as it is.
    const QJsonValue message = json::parseObject(response.body).value(QStringLiteral("errorMessage"));
    throw NetworkException(message.isString() ? message.toString() : QStringLiteral("Unknown error occurred"));
}

// Record needs a static fromJson that takes a QJsonObject and reports a bad member as
// JsonReadError. That error becomes a NetworkException, so callers of the sign-in calls catch one
// type for refusals and for answers with wrong members.
template <typename Record>
Record readAnswer(const HttpResponse& response) {
    // Parsed outside the try block on purpose: inside it, a JsonReadError from the parser would
    // gain the "Parsing error: " prefix as well.
    const QJsonObject object = json::parseObject(response.body);  // not JSON: the reader's error as it is
    try {
        return Record::fromJson(object);
    } catch (const JsonReadError& error) {
        throw NetworkException(QStringLiteral("Parsing error: ") + error.message());
    }
}

// The address and body are taken by value because the coroutine frame must own them across the
// suspension. The client is only a reference, so the caller has to keep it alive until the task
// ends; the managers pass their own m_client and await the task at once.
QCoro::Task<HttpResponse> postJson(HttpClient& client, QUrl url, QByteArray body) {
    HttpResponse response = co_await client.send("POST", url, body);
    co_return response;
}

// Every failure of a signed-in call reaches the caller as a NetworkException
// carrying the failure's text.
[[noreturn]] void rethrowAsNetwork(const std::exception& error) {
    // This test comes first because a copy of the original keeps its status and its no-answer
    // mark. Rebuilt from the text alone, a refused connection would no longer be told apart from a
    // refusal by the service.
    if (const auto* network = dynamic_cast<const NetworkException*>(&error)) {
        throw *network;
    }
    // The reader's error has its own message(), which is passed on without the prefix that the
    // guest calls add.
    if (const auto* reading = dynamic_cast<const JsonReadError*>(&error)) {
        throw NetworkException(reading->message());
    }
    // Whatever is left gets status 0 and isNoAnswer() false, the defaults of NetworkException.
    throw NetworkException(QString::fromUtf8(error.what()));
}

}  // namespace

// Only the text after the last dot counts, in lower case: "shot.final.PNG" gives "png" and so
// image/png. Without a dot the whole path is looked up, which for "/tmp/readme" finds nothing and
// falls back to application/octet-stream. A dot in a folder name does no harm to that fallback:
// "/a.b/readme" is looked up as "b/readme".
QString mimeTypeFor(const QString& path) {
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? path : path.mid(dot + 1)).toLower();
    static const QHash<QString, QString> types{
        {"png", "image/png"},          {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},          {"pdf", "application/pdf"}, {"mov", "video/quicktime"},
        {"mp4", "video/mp4"},          {"txt", "text/plain"},      {"json", "application/json"}};
    // Uploads need some content type for each file, so an unknown extension gets the generic
    // binary type instead of an empty string.
    return types.value(extension, QStringLiteral("application/octet-stream"));
}

// Guest calls -------------------------------------------------------------------

QuibbetGuestApiManager::QuibbetGuestApiManager() : QuibbetGuestApiManager(QuibbetApiUriBuilder()) {}

// The guest handler sets the JSON headers and the API key but looks for no token, since these
// calls run before one is stored.
QuibbetGuestApiManager::QuibbetGuestApiManager(QuibbetApiUriBuilder builder)
    : m_builder(std::move(builder)), m_client(std::make_shared<QuibbetGuestHandler>()) {}

// The address is a by-value parameter so that it lives in the coroutine frame even when the
// caller's string is gone before the answer arrives.
QCoro::Task<AuthCodeResponse> QuibbetGuestApiManager::requestAuthCode(QString email) {
    const QByteArray body = json::ObjectWriter().add("email", email).toJson();
    const HttpResponse response = co_await postJson(m_client, m_builder.login(), body);
    // Only 200 is accepted here and in createCustomer, so even a 201 is treated as a refusal. The
    // two login calls below accept the whole range from 200 to 299.
    if (response.status != 200) {
        refuse(response);
    }
    co_return readAnswer<AuthCodeResponse>(response);
}

QCoro::Task<RegisterCustomerResponse> QuibbetGuestApiManager::createCustomer(QString email) {
    // The body carries a metadata member next to the address, written raw as {} because this call
    // has nothing to put in it.
    const QByteArray body = json::ObjectWriter().add("email", email).addRaw("metadata", "{}").toJson();
    const HttpResponse response = co_await postJson(m_client, m_builder.createCustomer(), body);
    if (response.status != 200) {
        refuse(response);
    }
    co_return readAnswer<RegisterCustomerResponse>(response);
}

QCoro::Task<LoginWithoutJiraResponse> QuibbetGuestApiManager::loginWithoutJira(QString email) {
    const QByteArray body = json::ObjectWriter().add("email", email).toJson();
    const HttpResponse response = co_await postJson(m_client, m_builder.loginWithoutJira(), body);
    // refuse never returns, so the line after this check runs only for a status from 200 to 299.
    if (response.status < 200 || response.status > 299) {
        refuse(response);
    }
    co_return readAnswer<LoginWithoutJiraResponse>(response);
}

QCoro::Task<LoginWithAtlassianCodeResponse> QuibbetGuestApiManager::loginWithAtlassianCode(QString code,
                                                                                          QString email) {
    const QByteArray body = json::ObjectWriter().add("code", code).add("email", email).toJson();
    const HttpResponse response = co_await postJson(m_client, m_builder.loginWithAtlassianCode(), body);
    if (response.status < 200 || response.status > 299) {
        refuse(response);
    }
    // Storing the tokens of the answer is left to the caller; this method only hands back the
    // record.
    co_return readAnswer<LoginWithAtlassianCodeResponse>(response);
}

// Board -------------------------------------------------------------------------

QuibbetApiManager::QuibbetApiManager() : QuibbetApiManager(QuibbetApiUriBuilder()) {}

// createHttpClient supplies the handler that adds the stored token to each request and, once that
// token has expired, renews it before a resend.
QuibbetApiManager::QuibbetApiManager(QuibbetApiUriBuilder builder)
    : m_builder(std::move(builder)), m_client(createHttpClient()) {}

namespace {
// Unlike postJson, this takes the client by value. The frame then owns its copy, which stays valid
// even if the request is still running when withTimeout has given up on it.
QCoro::Task<HttpResponse> getProjects(HttpClient client, QUrl url) {
    HttpResponse response = co_await client.send("GET", url);
    co_return response;
}
}  // namespace

QCoro::Task<QList<QuibbetProject>> QuibbetApiManager::fetchQuibbetProjects(std::chrono::milliseconds limit) {
    // Without an app token nothing is sent, not even a renewal.
    if (!co_await m_client.hasCredentials()) {
        throw QuibbetApiException(QuibbetApiException::noAccessToken);
    }
    try {
        const HttpResponse response = co_await withTimeout(getProjects(m_client, m_builder.fetchProjects()), limit);
        if (response.status != 200) {
            throw QuibbetApiException(QuibbetApiException::noProjectsAvailable);
        }
        const QJsonObject answer = json::parseObject(response.body);
        json::requireString(answer, "message");
        const QJsonValue data = answer.value(QStringLiteral("data"));
        if (!data.isArray()) {
            throw JsonReadError(QStringLiteral("member \"data\": expected a list"));
        }
        QList<QuibbetProject> projects = json::readList(data.toArray(), &QuibbetProject::fromJson);
        if (projects.isEmpty()) {
            qCDebug(lcBackend) << "⚠️ No Quibbet projects found for this user";
            throw QuibbetApiException(QuibbetApiException::noProjectsAvailable);
        }
        co_return projects;
    } catch (const QuibbetApiException&) {
        throw;
    } catch (const std::exception& error) {
        qCDebug(lcBackend) << "Project list failed:" << error.what();
    }
    throw QuibbetApiException(QuibbetApiException::noProjectsAvailable);
}

QCoro::Task<QuibbetTicket> QuibbetApiManager::createQuibbetTicket(QString description,
                                                                  std::optional<QStringList> labels,
                                                                  QuibbetTicketPriority priority, QString projectId,
                                                                  QString title) {
    // The record is filled by position, and its order differs from the parameters: title comes
    // first here but last in the signature. Both are QString, so swapping them would compile and
    // file the ticket with its texts exchanged.
    const CreateQuibbetTicketRequest request{title, description, priority, projectId, labels};
    try {
        const HttpResponse response = co_await postJson(m_client, m_builder.createTicket(), request.toJson());
        // Thrown inside the try block, this passes through rethrowAsNetwork as a copy with its
        // text unchanged. The code stands in the text only; status() stays 0.
        if (response.status != 200 && response.status != 201) {
            throw NetworkException(QStringLiteral("Failed to create ticket with status code: ") +
                                   QString::number(response.status));
        }
        const QJsonObject answer = json::parseObject(response.body);
        json::requireString(answer, "message");
        co_return QuibbetTicket::fromJson(json::asObject(answer.value(QStringLiteral("data")), "data"));
    } catch (const std::exception& error) {
        rethrowAsNetwork(error);
    }
}

QCoro::Task<QuibbetTicket> QuibbetApiManager::addAttachmentsToTicket(QString ticketId, QStringList paths) {
    if (!co_await m_client.hasCredentials()) {
        throw NetworkException(QStringLiteral("No access token available"));
    }
    try {
        // Not a JSON call: the client adds only the app token.
        QNetworkRequest request(m_builder.ticketAttachments(ticketId));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("x-api-key", AppConfig::instance().apiKey().toUtf8());

        QList<HttpClient::FilePart> parts;
        for (const QString& path : paths) {
            parts.append({QStringLiteral("files"), QFileInfo(path).fileName(), path, mimeTypeFor(path)});
        }
        const HttpResponse response = co_await m_client.upload(request, parts);
        const QByteArray body = response.body;
        if (response.status < 200 || response.status > 299) {
            throw NetworkException(QStringLiteral("Failed to upload attachments with status code: ") +
                                   QString::number(response.status));
        }
        const QJsonObject answer = json::parseObject(body);
        json::requireString(answer, "message");
        co_return QuibbetTicket::fromJson(json::asObject(answer.value(QStringLiteral("data")), "data"));
    } catch (const std::exception& error) {
        rethrowAsNetwork(error);
    }
}

// Account -----------------------------------------------------------------------

QuibbetAuthApiManager::QuibbetAuthApiManager() : QuibbetAuthApiManager(QuibbetApiUriBuilder()) {}

QuibbetAuthApiManager::QuibbetAuthApiManager(QuibbetApiUriBuilder builder)
    : m_builder(std::move(builder)), m_client(createHttpClient()) {}

QCoro::Task<void> QuibbetAuthApiManager::deleteAccount() {
    try {
        const HttpResponse response = co_await m_client.send("DELETE", m_builder.deleteAccount());
        // 204 means success without a body, so the body is not read in either case.
        if (response.status != 200 && response.status != 204) {
            throw NetworkException(QStringLiteral("Failed to delete account with status code: ") +
                                   QString::number(response.status));
        }
    } catch (const std::exception& error) {
        rethrowAsNetwork(error);
    }
}

// Also goes through the signed-in client, so the stored token is sent when there is one; an empty
// token is not refused here, unlike in the project list.
QCoro::Task<QString> QuibbetAuthApiManager::fetchCurrentVersion() {
    try {
        const QList<QPair<QByteArray, QByteArray>> accept{{QByteArray("Accept"), QByteArray("application/json")}};
        const HttpResponse response = co_await m_client.send("GET", m_builder.fetchVersion(), QByteArray(), accept);
        if (response.status != 200) {
            throw NetworkException(QStringLiteral("Status code: ") + QString::number(response.status));
        }
        co_return versionFromAnswer(json::parseObject(response.body));
    } catch (const std::exception& error) {
        rethrowAsNetwork(error);
    }
}

}  // namespace quibbet
