#pragma once

#include "http_client.h"

namespace quibbet {

// Before the user holds an app token: JSON headers and the API key; no
// logging, no retries.
class QuibbetGuestHandler : public RequestHandler {
public:
    QCoro::Task<void> onRequest(QNetworkRequest& request) override;
};

// Signed-in calls: adds the app token, logs every final response and, when
// the stored token has expired, renews it and sends the request again (at
// most twice per call).
class QuibbetNetworkHandler : public RequestHandler {
public:
    QCoro::Task<void> onRequest(QNetworkRequest& request) override;
    QCoro::Task<bool> shouldRetry(const HttpRequestInfo& request, const HttpResponse& response) override;
    void onResponse(const HttpRequestInfo& request, const HttpResponse& response) override;
    int maxRetries() const override { return 2; }
};

// The signed-in client: one handler, used for requests and retries alike.
HttpClient createHttpClient();

// A response body fit for the log: credentials in it are masked.
QString loggableBody(const QByteArray& body);

}  // namespace quibbet
