#pragma once

#include "http_client.h"
#include "token_handler.h"

namespace quibbet {

// Before the user holds an app token: JSON headers and the API key; no
// logging, no retries.
class QuibbetGuestHandler : public RequestHandler {
public:
    void decorate(QNetworkRequest& request) override;
};

// Signed-in calls: the app token (read and renewed by the token handler),
// the JSON headers and the API key; logs every final response.
class QuibbetNetworkHandler : public TokenHandler {
public:
    QuibbetNetworkHandler();
    void decorate(QNetworkRequest& request) override;
    void onResponse(const HttpRequestInfo& request, const HttpResponse& response) override;
};

// The signed-in client: one handler, used for requests and retries alike.
HttpClient createHttpClient();

// A response body fit for the log: credentials in it are masked.
QString loggableBody(const QByteArray& body);

}  // namespace quibbet
