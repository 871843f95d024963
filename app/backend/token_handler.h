#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "http_client.h"

namespace quibbet {

// Where a token handler finds its bearer token and how it renews it.
struct TokenSource {
    // The token's name in log lines ("App token").
    QString name;
    // The stored token, or nothing.
    std::function<QCoro::Task<std::optional<QString>>()> read;
    // Renews the stored token; whether a new one was stored.
    std::function<QCoro::Task<bool>()> renew;
};

// The one place where a service's requests get their bearer token and its
// renewal, for JSON calls, pictures and uploads alike:
// - a call refused (401) while the stored token has expired has the token
//   renewed and is sent again, at most twice a call; any other answer is the
//   call's answer, so nothing is ever done twice; an upload, sent only once,
//   has an expired token renewed before it goes instead;
// - with no token at all, the renewal comes before the request; when there
//   is still none the request is refused without being sent (see
//   HttpResponse::notSent), so no request ever carries an empty bearer.
class TokenHandler : public RequestHandler {
public:
    explicit TokenHandler(TokenSource source) : m_source(std::move(source)) {}

    QCoro::Task<bool> authorize(QNetworkRequest& request, const HttpRequestInfo& info,
                                bool renewExpired) override;
    QCoro::Task<bool> shouldRetry(const HttpRequestInfo& request, const HttpResponse& response) override;
    int maxRetries() const override { return 2; }

    // Whether a token is stored.
    QCoro::Task<bool> hasCredentials() override;

private:
    // The stored token; empty when there is none or it cannot be read.
    QCoro::Task<QString> storedToken() const;

    TokenSource m_source;
};

}  // namespace quibbet
