#include "token_sources.h"

#include "auth_service.h"
#include "persistence/session_manager_wrapper.h"

namespace quibbet {
namespace {

using Read = QCoro::Task<std::optional<QString>> (SessionManagerWrapper::*)() const;
using Renew = QCoro::Task<std::optional<HttpResponse>> (AuthService::*)();

// The token `read` from the session, renewed by `renew` of a fresh AuthService.
TokenSource sessionToken(QString name, Read read, Renew renew) {
    return {std::move(name),
            [read]() -> QCoro::Task<std::optional<QString>> {
                const SessionManagerWrapper session;
                std::optional<QString> token = co_await (session.*read)();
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
    return sessionToken(QStringLiteral("App token"), &SessionManagerWrapper::appToken,
                        &AuthService::refreshAppToken);
}

TokenSource atlassianTokenSource() {
    return sessionToken(QStringLiteral("Atlassian token"), &SessionManagerWrapper::token,
                        &AuthService::refreshToken);
}

}  // namespace quibbet
