#include "http_client.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "core/app_config.h"
#include "core/async.h"
#include "core/logging.h"
#include "network_errors.h"

namespace quibbet {
namespace {
constexpr std::chrono::milliseconds kRetryDelay{100};

// The errors Qt derives from an HTTP status: the server answered in full,
// and the status says the rest.
bool isStatusError(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ContentAccessDenied:
        case QNetworkReply::ContentOperationNotPermittedError:
        case QNetworkReply::ContentNotFoundError:
        case QNetworkReply::AuthenticationRequiredError:
        case QNetworkReply::ContentReSendError:
        case QNetworkReply::ContentConflictError:
        case QNetworkReply::ContentGoneError:
        case QNetworkReply::UnknownContentError:
        case QNetworkReply::ProtocolInvalidOperationError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::InternalServerError:
        case QNetworkReply::OperationNotImplementedError:
        case QNetworkReply::ServiceUnavailableError:
        case QNetworkReply::UnknownServerError:
            return true;
        // Any other error, such as the remote host closing the connection, means the transfer
        // itself failed.
        default:
            return false;
    }
}

// Watches one reply for the limits of the request layer and aborts it when
// one is broken; `failure` then says which, for the caller's error.
class ReplyGuard : public QObject {
public:
    // Request bounds the whole exchange with one timer run; Upload restarts the timer whenever
    // bytes move.
    enum class Kind { Request, Upload };

    ReplyGuard(QNetworkReply* reply, Kind kind) : QObject(reply), m_reply(reply) {
        const AppConfig& config = AppConfig::instance();
        m_limit = kind == Kind::Request ? config.httpTimeout() : config.httpIdleTimeout();
        m_timer.setSingleShot(true);
        m_timer.setInterval(m_limit);
        connect(&m_timer, &QTimer::timeout, this, [this, kind] {
            if (failure.isEmpty()) {
                answered = false;  // a time-out is the service not answering
            }
            fail(kind == Kind::Request
                     ? QStringLiteral("No answer from %1 within %2 s").arg(host()).arg(m_limit.count())
                     : QStringLiteral("The transfer with %1 stalled: nothing moved for %2 s")
                           .arg(host())
                           .arg(m_limit.count()));
        });
        connect(reply, &QNetworkReply::downloadProgress, this, [this, kind](qint64 received, qint64 total) {
            if (received > HttpClient::kMaxAnswerBytes || total > HttpClient::kMaxAnswerBytes) {
                fail(tooLarge());
            } else if (kind == Kind::Upload) {
                m_timer.start();
            }
        });
        if (kind == Kind::Upload) {
            connect(reply, &QNetworkReply::uploadProgress, this, [this] { m_timer.start(); });
        }
        m_timer.start();
    }

    // Empty while no limit is broken; the first reason is kept.
    QString failure;
    bool answered = true;

    // What the finished reply amounts to: its error when the answer is not
    // there whole, else nothing.
    std::optional<QString> problem() const {
        if (!failure.isEmpty()) {
            return failure;
        }
        // The network thread may have taken the whole answer in before a
        // single progress report reached this thread.
        if (m_reply->bytesAvailable() > HttpClient::kMaxAnswerBytes) {
            return tooLarge();
        }
        if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            return m_reply->errorString();
        }
        if (m_reply->error() != QNetworkReply::NoError && !isStatusError(m_reply->error())) {
            return QStringLiteral("The answer from %1 was cut off: %2").arg(host(), m_reply->errorString());
        }
        return std::nullopt;
    }

private:
    QString host() const { return m_reply->url().host(); }
    QString tooLarge() const {
        return QStringLiteral("The answer from %1 is larger than %2 MB")
            .arg(host())
            .arg(HttpClient::kMaxAnswerBytes / (1024 * 1024));
    }
    void fail(const QString& why) {
        if (failure.isEmpty() && m_reply->isRunning()) {
            failure = why;
            qCWarning(lcBackend).noquote() << why;
            m_reply->abort();
        }
    }

    QNetworkReply* m_reply;
    QTimer m_timer;
    std::chrono::seconds m_limit;
};

// Waits for the reply under the guard's limits; the answer, or the reason
// there is none as a NetworkException.
QCoro::Task<HttpResponse> finish(QNetworkReply* reply, ReplyGuard::Kind kind) {
    auto* guard = new ReplyGuard(reply, kind);
    co_await reply;
    // Deletion waits for the event loop, and nothing below suspends, so the reply and its guard
    // can still be read here.
    reply->deleteLater();
    if (const std::optional<QString> problem = guard->problem()) {
        // An oversized or cut-off answer that had a status becomes a plain NetworkException. A
        // time-out becomes noAnswer even if a status had already arrived, as does a reply without
        // any status.
        if (guard->answered && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
            throw NetworkException(*problem);
        }
        throw NetworkException::noAnswer(*problem);
    }
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

}  // namespace

void RequestHandler::decorate(QNetworkRequest&) {}

QCoro::Task<bool> RequestHandler::authorize(QNetworkRequest&, const HttpRequestInfo&, bool) {
    co_return true;
}

QCoro::Task<bool> RequestHandler::hasCredentials() {
    co_return true;
}

QCoro::Task<bool> RequestHandler::shouldRetry(const HttpRequestInfo&, const HttpResponse&) {
    co_return false;
}

void RequestHandler::onResponse(const HttpRequestInfo&, const HttpResponse&) {}

QNetworkAccessManager& HttpClient::network() {
    static QPointer<QNetworkAccessManager> manager;
    // Created on first use and owned by the application object. When that is destroyed the pointer
    // turns null, and a later call creates a new manager.
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}

QCoro::Task<HttpResponse> HttpClient::sendRaw(QNetworkRequest request, QByteArray method, QByteArray body) {
    // A null body differs from an empty one here: GET and DELETE with a null body go out without
    // any, while an empty but non-null body is passed along.
    QNetworkReply* reply = body.isNull() && (method == "GET" || method == "DELETE")
                               ? network().sendCustomRequest(request, method)
                               : network().sendCustomRequest(request, method, body);
    HttpResponse response = co_await finish(reply, ReplyGuard::Kind::Request);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::postFiles(QNetworkRequest request, QList<FilePart> parts,
                                                Progress progress) {
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // Owns the form and its open files until there is a reply, so the throw below frees them all.
    std::unique_ptr<QHttpMultiPart> owner(multipart);
    for (const FilePart& file : parts) {
        // A child of the form, because setBodyDevice() does not take ownership and the file must
        // stay open while the upload reads it.
        auto* device = new QFile(file.path, multipart);
        if (!device->open(QIODevice::ReadOnly)) {
            throw NetworkException(
                QStringLiteral("Cannot read %1: %2").arg(file.path, device->errorString()));
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        // A quote inside the file name would end the quoted value early, so a"b.png is sent as
        // a%22b.png.
        part.setHeader(
            QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                .arg(file.field, QString(file.fileName).replace(QLatin1Char('"'), QStringLiteral("%22"))));
        part.setBodyDevice(device);
        multipart->append(part);
    }
    QNetworkReply* reply = network().post(request, multipart);
    // From here the reply owns the form, and finish deletes both together; only then does the
    // unique_ptr let go.
    multipart->setParent(reply);
    owner.release();
    if (progress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progress);
    }
    HttpResponse response = co_await finish(reply, ReplyGuard::Kind::Upload);
    co_return response;
}

QCoro::Task<bool> HttpClient::hasCredentials() {
    const std::shared_ptr<RequestHandler> handler = m_handler;
    const bool there = co_await handler->hasCredentials();
    co_return there;
}

QCoro::Task<HttpResponse> HttpClient::upload(QNetworkRequest request, QList<FilePart> parts,
                                             Progress progress) {
    const HttpRequestInfo info{"POST", request.url()};
    const std::shared_ptr<RequestHandler> handler = m_handler;  // the client may go away meanwhile
    if (!co_await handler->authorize(request, info, true)) {
        co_return HttpResponse::notSent();
    }
    HttpResponse response = co_await postFiles(request, std::move(parts), std::move(progress));
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, QByteArray body,
                                           QList<QPair<QByteArray, QByteArray>> extraHeaders) {
    HttpResponse response = co_await exchange(QNetworkRequest(url), std::move(method), std::move(body),
                                              std::move(extraHeaders), true);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::get(QNetworkRequest request) {
    HttpResponse response = co_await exchange(std::move(request), "GET", QByteArray(), {}, false);
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::exchange(QNetworkRequest prepared, QByteArray method, QByteArray body,
                                               QList<QPair<QByteArray, QByteArray>> extraHeaders, bool json) {
    const HttpRequestInfo info{method, prepared.url()};
    // The handler and this call's own retry count; the client may go away meanwhile.
    const std::shared_ptr<RequestHandler> handler = m_handler;
    for (int retries = 0;; ++retries) {
        QNetworkRequest request = prepared;
        if (json) {
            handler->decorate(request);
        }
        if (!co_await handler->authorize(request, info, false)) {
            co_return HttpResponse::notSent();
        }
        for (const auto& [name, value] : extraHeaders) {
            request.setRawHeader(name, value);
        }
        HttpResponse response = co_await sendRaw(request, method, body);
        if (retries < handler->maxRetries()) {
            const bool again = co_await handler->shouldRetry(info, response);
            if (again) {
                co_await sleepFor(kRetryDelay);
                continue;
            }
        }
        handler->onResponse(info, response);
        co_return response;
    }
}

}  // namespace quibbet
