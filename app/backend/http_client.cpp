#include "http_client.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include "core/async.h"
#include "network_errors.h"

namespace quibbet {
namespace {
constexpr std::chrono::milliseconds kRetryDelay{100};
}

QCoro::Task<bool> RequestHandler::shouldRetry(const HttpRequestInfo&, const HttpResponse&) {
    co_return false;
}

void RequestHandler::onResponse(const HttpRequestInfo&, const HttpResponse&) {}

QNetworkAccessManager& HttpClient::network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}

QCoro::Task<HttpResponse> HttpClient::sendRaw(QNetworkRequest request, QByteArray method, QByteArray body) {
    QNetworkReply* reply = body.isNull() && (method == "GET" || method == "DELETE")
                               ? network().sendCustomRequest(request, method)
                               : network().sendCustomRequest(request, method, body);
    co_await reply;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw NetworkException(reply->errorString());
    }
    HttpResponse response;
    response.status = status.toInt();
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::postFiles(QNetworkRequest request, QList<FilePart> parts,
                                                Progress progress) {
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    std::unique_ptr<QHttpMultiPart> owner(multipart);
    for (const FilePart& file : parts) {
        auto* device = new QFile(file.path, multipart);
        if (!device->open(QIODevice::ReadOnly)) {
            throw NetworkException(
                QStringLiteral("Cannot read %1: %2").arg(file.path, device->errorString()));
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader, file.contentType);
        part.setHeader(
            QNetworkRequest::ContentDispositionHeader,
            QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                .arg(file.field, QString(file.fileName).replace(QLatin1Char('"'), QStringLiteral("%22"))));
        part.setBodyDevice(device);
        multipart->append(part);
    }
    QNetworkReply* reply = network().post(request, multipart);
    multipart->setParent(reply);
    owner.release();
    if (progress) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply, progress);
    }
    co_await reply;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        throw NetworkException(reply->errorString());
    }
    HttpResponse response{status.toInt(), reply->readAll(), reply->rawHeaderPairs()};
    co_return response;
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, QByteArray body,
                                           QList<QPair<QByteArray, QByteArray>> extraHeaders) {
    const HttpRequestInfo info{method, url};
    // The handler and this call's own retry count; the client may go away meanwhile.
    const std::shared_ptr<RequestHandler> handler = m_handler;
    for (int retries = 0;; ++retries) {
        QNetworkRequest request(url);
        co_await handler->onRequest(request);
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
