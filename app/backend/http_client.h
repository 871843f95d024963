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
    // False for the request layer's own refusal of a request that needs a
    // token when there is none: it never left, and its status is the 401 a
    // service answers a request without credentials, so every caller handles
    // it as the signed-out state it is.
    bool sent = true;

    static HttpResponse notSent() {
        HttpResponse response;
        response.status = 401;
        response.sent = false;
        return response;
    }
};

// Decorates outgoing requests and decides about retries; one per client.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // The headers of the service's JSON calls (not of its pictures or
    // uploads, which carry their own).
    virtual void decorate(QNetworkRequest& request);
    // Puts the credentials on a request about to be sent (again); false when
    // it needs some and there are none, and then it is not sent. With
    // `renewExpired` (a request sent only once) credentials that have expired
    // are renewed first.
    virtual QCoro::Task<bool> authorize(QNetworkRequest& request, const HttpRequestInfo& info,
                                        bool renewExpired);
    // Whether the credentials it would put on a request are there.
    virtual QCoro::Task<bool> hasCredentials();
    // Asked after every response while the call has retries left.
    virtual QCoro::Task<bool> shouldRetry(const HttpRequestInfo& request, const HttpResponse& response);
    // Sees the final response of a call, once.
    virtual void onResponse(const HttpRequestInfo& request, const HttpResponse& response);
    virtual int maxRetries() const { return 0; }
};

// One request layer for every remote call: credentials and headers from the
// handler, retries with 100 ms pauses, never a retry after a transport error
// (that reaches the caller as NetworkException with Qt's description). JSON
// calls, pictures and uploads of a service all get their token here.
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

    // A call of the service's JSON API.
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, QByteArray body = {},
                                   QList<QPair<QByteArray, QByteArray>> extraHeaders = {});
    // A GET of something else the service serves (a picture): the request's
    // own headers and attributes, the handler's credentials and retries, none
    // of its JSON headers.
    QCoro::Task<HttpResponse> get(QNetworkRequest request);

    // Whether the handler holds what its requests need (a token) to go out.
    QCoro::Task<bool> hasCredentials();

    // The process's one network access manager.
    static QNetworkAccessManager& network();
    // Sends one request as it is: no handler, no retry (the token renewals).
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
    // POSTs the parts with the handler's credentials, renewed first when they
    // have expired, and sends them once: a file is never sent twice. A file
    // that cannot be opened throws NetworkException before anything is sent.
    QCoro::Task<HttpResponse> upload(QNetworkRequest request, QList<FilePart> parts, Progress progress = {});

private:
    QCoro::Task<HttpResponse> exchange(QNetworkRequest prepared, QByteArray method, QByteArray body,
                                       QList<QPair<QByteArray, QByteArray>> extraHeaders, bool json);
    static QCoro::Task<HttpResponse> postFiles(QNetworkRequest request, QList<FilePart> parts,
                                               Progress progress);

    std::shared_ptr<RequestHandler> m_handler;
};

}  // namespace quibbet
