#pragma once

#include "token_handler.h"

namespace quibbet {

// The product backend's app token: in the session cache, renewed with the
// app refresh token at the backend.
TokenSource appTokenSource();
// The Atlassian access token: in the session cache (nothing while a Jira
// sign-out is in progress), renewed at Atlassian's token endpoint, which
// hands out a new refresh token with every renewal.
TokenSource atlassianTokenSource();

}  // namespace quibbet
