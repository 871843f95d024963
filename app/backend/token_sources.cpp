#include "token_sources.h"

#include "auth_service.h"
#include "persistence/account_service.h"

namespace quibbet {
namespace {

using Read = QCoro::Task<std::optional<QString>> (AccountService::*)();
using Renew = QCoro::Task<std::optional<HttpResponse>> (AuthService::*)();

// The token `read` from the account, renewed by `renew` of a fresh
// AuthService, which stores what it gets through the account as well.
TokenSource accountToken(QString name, Read read, Renew renew) {
    return {std::move(name),
            [read]() -> QCoro::Task<std::optional<QString>> {
                std::optional<QString> token = co_await (AccountService::instance().*read)();
                co_return token;
            },
            [renew]() -> QCoro::Task<bool> {
                AuthService service;
                const std::optional<HttpResponse> renewed = co_await (service.*renew)();
                co_return renewed.has_value();
            }};
}

}  // namespace

TokenSource appTokenSource() {
    return accountToken(QStringLiteral("App token"), &AccountService::appToken,
                        &AuthService::refreshAppToken);
}

TokenSource atlassianTokenSource() {
    return accountToken(QStringLiteral("Atlassian token"), &AccountService::atlassianToken,
                        &AuthService::refreshToken);
}

}  // namespace quibbet
