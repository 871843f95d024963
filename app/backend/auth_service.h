#pragma once

#include <QCoroTask>
#include <optional>

#include "http_client.h"
#include "quibbet_api_uri_builder.h"

namespace quibbet {

// Token renewals.
class AuthService {
public:
    AuthService() = default;
    explicit AuthService(QuibbetApiUriBuilder builder) : m_builder(std::move(builder)) {}

    // Renews the app token pair; the response of a successful renewal, or
    // nothing. Never throws. Single-flight: a call made while a renewal runs
    // waits for that renewal and shares its outcome, so a single-use refresh
    // token is never sent twice.
    QCoro::Task<std::optional<HttpResponse>> refreshAppToken();

    // Renews the Atlassian token pair at Atlassian's token endpoint; the
    // response of a successful renewal, or nothing. Never throws;
    // single-flight like the app token (Atlassian refresh tokens rotate).
    QCoro::Task<std::optional<HttpResponse>> refreshToken();

private:
    QCoro::Task<std::optional<HttpResponse>> renewAppToken();
    QCoro::Task<std::optional<HttpResponse>> renewAtlassianToken();
    QuibbetApiUriBuilder m_builder;
};

}  // namespace quibbet
