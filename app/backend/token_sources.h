#pragma once

#include "token_handler.h"

namespace quibbet {

// The product backend's app token, read through the account
// (AccountService), renewed with the app refresh token at the backend.
TokenSource appTokenSource();
// The Atlassian access token, read through the account (nothing while a
// Jira sign-out is in progress), renewed at Atlassian's token endpoint.
TokenSource atlassianTokenSource();

}  // namespace quibbet
