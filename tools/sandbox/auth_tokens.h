#pragma once

#include <QJsonObject>
#include <optional>

#include "http_message.h"
#include "sandbox_context.h"

namespace quibbet::sandbox {

// {"appAccessToken", "appRefreshToken"}: a signed access token with the
// current lifetime and a new single-use refresh token.
QJsonObject issueAuthData(SandboxContext& context, const Customer& customer);

bool hasValidApiKey(const SandboxContext& context, const HttpRequest& request);

// The customer of the request's "Authorization: Bearer" access token when
// its signature is ours, it has not expired and the customer still exists.
std::optional<Customer> authenticatedCustomer(SandboxContext& context, const HttpRequest& request);

}  // namespace quibbet::sandbox
