#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace quibbet {

struct HttpRequestInfo {
    QByteArray method;
    QUrl url;
    // "POST https://host/path", as logs show a request.
    QString text() const { return QString::fromLatin1(method) + QLatin1Char(' ') + url.toString(); }
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Decorates outgoing requests and decides about retries; one per client.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // Sets headers on a request about to be sent (again).
    virtual QCoro::Task<void> onRequest(QNetworkRequest& request) = 0;
    // Asked after every response while the call has retries left.
    virtual QCoro::Task<bool> shouldRetry(const HttpRequestInfo& request, const HttpResponse& response);
    // Sees the final response of a call, once.
    virtual void onResponse(const HttpRequestInfo& request, const HttpResponse& response);
    virtual int maxRetries() const { return 0; }
};

// One request layer for every remote call: headers from the handler,
// retries with 100 ms pauses, never a retry after a transport error (that
// reaches the caller as NetworkException with Qt's description).
//
// Every request here also keeps the same limits: a plain request must be
// answered whole within the configured time limit, an upload may take as
// long as it needs while bytes keep moving (the idle limit), an answer is
// read only up to kMaxAnswerBytes, and an answer the connection cut short is
// an error, never parsed as if it were complete.
class HttpClient {
public:
    // Far above any JSON answer the services send; a server that keeps on
    // sending must not grow the app without bound.
    static constexpr qint64 kMaxAnswerBytes = 8 * 1024 * 1024;

    explicit HttpClient(std::shared_ptr<RequestHandler> handler) : m_handler(std::move(handler)) {}

    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, QByteArray body = {},
                                   QList<QPair<QByteArray, QByteArray>> extraHeaders = {});

    // The process's one network access manager.
    static QNetworkAccessManager& network();
    // Sends one request as it is: no handler, no retry.
    static QCoro::Task<HttpResponse> sendRaw(QNetworkRequest request, QByteArray method, QByteArray body);

    // One file part of a multipart/form-data upload, read from disk while the
    // request goes out (never whole in memory).
    struct FilePart {
        QString field;
        QString fileName;
        QString path;
        QString contentType;
    };
    // Bytes sent so far and the request's whole size.
    using Progress = std::function<void(qint64 sent, qint64 total)>;
    // POSTs the parts as they are: no handler, no retry. A file that cannot
    // be opened throws NetworkException before anything is sent.
    static QCoro::Task<HttpResponse> postFiles(QNetworkRequest request, QList<FilePart> parts,
                                               Progress progress = {});

private:
    std::shared_ptr<RequestHandler> m_handler;
};

}  // namespace quibbet
