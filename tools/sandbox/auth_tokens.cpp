/*
 * Issues and checks the sandbox's own sign-in tokens. Issuing signs the customer's id into an
 * access token and stores a new refresh token for the same id; checking goes back the other way,
 * from the bearer text through signature and expiry to the customer. Both sides must take the same
 * secret from the store, or freshly issued tokens would be refused.
 */
#include "auth_tokens.h"

#include "jwt.h"

namespace quibbet::sandbox {

QJsonObject issueAuthData(SandboxContext& context, const Customer& customer) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject payload{{"sub", customer.id},
                              {"email", customer.email},
                              {"iat", now},
                              {"exp", now + context.tokenLifetimeSeconds}};
    const QString refreshToken = randomText(48, kUrlSafe);
    context.store.addRefreshToken(refreshToken, customer.id);
    return {{"appAccessToken", QString::fromLatin1(jwt::sign(payload, context.store.jwtSecret()))},
            {"appRefreshToken", refreshToken}};
}

bool hasValidApiKey(const SandboxContext& context, const HttpRequest& request) {
    return request.hasHeader("x-api-key") && request.header("x-api-key") == context.apiKey;
}

std::optional<Customer> authenticatedCustomer(SandboxContext& context, const HttpRequest& request) {
    const QByteArray authorization = request.header("authorization").trimmed();
    const qsizetype space = authorization.indexOf(' ');
    if (space < 0 || authorization.left(space).compare("bearer", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> payload =
        jwt::verify(authorization.mid(space + 1).trimmed(), context.store.jwtSecret());
    if (!payload) {
        return std::nullopt;
    }
    const QJsonValue exp = payload->value("exp");
    // The second named by "exp" already counts as expired: with 100 in the token, a request at 99
    // passes and one at 100 does not.
    if (!exp.isDouble() || QDateTime::currentSecsSinceEpoch() >= exp.toInteger()) {
        return std::nullopt;
    }
    const QJsonValue sub = payload->value("sub");
    return sub.isString() ? context.store.customerById(sub.toString()) : std::nullopt;
}

}  // namespace quibbet::sandbox
