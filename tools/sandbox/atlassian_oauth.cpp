/*
 * Plays the authorization server of an OAuth code flow and checks the access tokens it hands out.
 * authorize() stores a grant under a fresh code and redirects with it; token() trades that code,
 * or a refresh token, for the JSON that issueAtlassianTokens() builds. The grants live in
 * context.atlassian, while access tokens are signed JWTs that atlassianAccount() verifies from
 * their own contents. Issuing and checking both go through signingKey(), so the two must keep
 * using the same key.
 */
#include "atlassian_oauth.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include "jwt.h"

namespace quibbet::sandbox {

namespace {

constexpr qint64 kCodeLifetimeSeconds = 600;

// Derived from the folder's secret so Atlassian and backend tokens never pass for each other.
QByteArray signingKey(SandboxContext& context) {
    // An HMAC with the label as message and the secret as key. The same secret gives the same key
    // on every call; changing the label would make access tokens already handed out fail
    // verification.
    return QMessageAuthenticationCode::hash("atlassian-access-token", context.store.jwtSecret(),
                                            QCryptographicHash::Sha256);
}

// The token endpoint's refusals read {"error", "error_description"}.
HttpResponse oauthError(int status, const QString& error, const QString& description) {
    return HttpResponse::json(status, QJsonObject{{"error", error}, {"error_description", description}});
}

// Space-separated, each scope once, in the order first asked for.
QString normalisedScope(const QString& requested) {
    // For example, "offline_access read:jira-work offline_access" becomes "offline_access
    // read:jira-work". A missing or blank scope falls back to the default list, which includes
    // offline_access and so brings a refresh token.
    QStringList scopes;
    for (const QString& scope : requested.split(' ', Qt::SkipEmptyParts)) {
        if (!scopes.contains(scope)) {
            scopes << scope;
        }
    }
    return scopes.isEmpty() ? defaultAtlassianScope() : scopes.join(' ');
}

// Answers at once for the account myselfId() names, with no sign-in or consent page. Problems come
// back as a JSON error instead of a redirect, and the client id goes into the grant for token() to
// compare.
HttpResponse authorize(SandboxContext& context, const HttpRequest& request) {
    const FormFields query(request.query);
    const QString redirect = query.value("redirect_uri");
    if (redirect.isEmpty()) {
        return oauthError(400, "invalid_request", "Missing redirect_uri.");
    }
    const QUrl redirectUrl(redirect, QUrl::StrictMode);
    // A relative address has no scheme, and a query appended after a fragment would become part of
    // that fragment.
    if (!redirectUrl.isValid() || redirectUrl.scheme().isEmpty() || redirectUrl.hasFragment()) {
        return oauthError(400, "invalid_request", "redirect_uri must be an absolute URI without a fragment.");
    }
    if (query.value("response_type") != "code") {
        return oauthError(400, "invalid_request", "response_type must be \"code\".");
    }
    const QString code = randomText(43, kUrlSafe);
    const AtlassianGrant grant{context.atlassian.myselfId(), query.value("client_id"),
                               normalisedScope(query.value("scope")), redirect};
    context.atlassian.addAuthorizationCode(code, grant,
                                           QDateTime::currentDateTimeUtc().addSecs(kCodeLifetimeSeconds));

    QByteArray location = redirect.toUtf8();
    // Joins the code to whatever query the redirect already has: /cb gets ?code=, /cb?x=1 gets
    // &code=, and /cb? gets code= with nothing in between.
    if (location.contains('?')) {
        if (!location.endsWith('?') && !location.endsWith('&')) {
            location += '&';
        }
    } else {
        location += '?';
    }
    location += "code=" + code.toLatin1();
    // Sent back whenever the client gave one, even if empty; encoding turns a&b into a%26b so that
    // it stays one value.
    if (query.contains("state")) {
        location += "&state=" + QUrl::toPercentEncoding(query.value("state"));
    }
    HttpResponse response;
    response.status = 302;
    response.setHeader("Location", location);
    response.setHeader("Cache-Control", "no-store");
    return response;
}

// The members of a token request, JSON or form encoded; nothing when malformed.
std::optional<QHash<QString, QString>> tokenRequestFields(const HttpRequest& request) {
    QHash<QString, QString> fields;
    if (request.header("content-type").trimmed().toLower().startsWith("application/x-www-form-urlencoded")) {
        const FormFields form(request.body);
        for (const char* name :
             {"grant_type", "client_id", "client_secret", "refresh_token", "code", "redirect_uri"}) {
            if (form.contains(QString::fromLatin1(name))) {
                fields.insert(QString::fromLatin1(name), form.value(QString::fromLatin1(name)));
            }
        }
        return fields;
    }
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject body = document.object();
    for (auto it = body.begin(); it != body.end(); ++it) {
        // One number, null or nested value rejects the whole request, even under a name token()
        // does not read.
        if (!it.value().isString()) {
            return std::nullopt;
        }
        fields.insert(it.key(), it.value().toString());
    }
    return fields;
}

HttpResponse token(SandboxContext& context, const HttpRequest& request) {
    const std::optional<QHash<QString, QString>> fields = tokenRequestFields(request);
    if (!fields || fields->value("grant_type").isEmpty()) {
        return oauthError(400, "invalid_request",
                          "The request must be a JSON object of texts with a grant_type.");
    }
    // Checked before the grant type, so a request with the wrong credentials ends before a code or
    // refresh token is looked up.
    if (fields->value("client_id") != context.oauthClientId ||
        fields->value("client_secret") != context.oauthClientSecret) {
        return oauthError(401, "access_denied", "Unauthorized");
    }
    const QString grantType = fields->value("grant_type");
    if (grantType == "refresh_token") {
        if (fields->value("refresh_token").isEmpty()) {
            return oauthError(400, "invalid_request", "Missing refresh_token.");
        }
        const std::optional<AtlassianGrant> grant =
            context.atlassian.useRefreshToken(fields->value("refresh_token"));
        if (!grant || grant->clientId != context.oauthClientId) {
            return oauthError(403, "invalid_grant", "Unknown or invalid refresh token.");
        }
        return HttpResponse::json(200, issueAtlassianTokens(context, *grant));
    }
    if (grantType == "authorization_code") {
        const QString code = fields->value("code");
        if (code.isEmpty() || !fields->contains("redirect_uri")) {
            return oauthError(400, "invalid_request", "Missing code or redirect_uri.");
        }
        // The code must go back with the client and redirect it was issued for.
        const std::optional<AtlassianGrant> grant = context.atlassian.authorizationCode(code);
        // The order matters: useAuthorizationCode() runs last, so a request with the wrong client
        // or redirect stops before it. If that call returns false, no tokens are issued.
        if (!grant || grant->clientId != context.oauthClientId ||
            grant->redirectUri != fields->value("redirect_uri") ||
            !context.atlassian.useAuthorizationCode(code)) {
            return oauthError(400, "invalid_grant", "The provided authorization code is invalid");
        }
        return HttpResponse::json(200, issueAtlassianTokens(context, *grant));
    }
    return oauthError(400, "unsupported_grant_type", "Unsupported grant_type: " + grantType);
}

}  // namespace

QString defaultAtlassianScope() {
    return "read:jira-work write:jira-work read:jira-user read:board-scope:jira-software read:project:jira"
           " read:sprint:jira-software write:sprint:jira-software offline_access";
}

// exp and expires_in come from the same lifetime: issued at second 1000 with a lifetime of 3600,
// the token carries exp 4600.
QJsonObject issueAtlassianTokens(SandboxContext& context, const AtlassianGrant& grant) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // "jti" keeps two tokens issued in the same second apart, so a renewed token is always new.
    const QJsonObject payload{{"sub", grant.accountId},
                              {"client_id", grant.clientId},
                              {"iat", now},
                              {"exp", now + context.atlassianTokenLifetimeSeconds},
                              {"jti", randomText(16, kAlphanumeric)}};
    QJsonObject tokens{{"access_token", QString::fromLatin1(jwt::sign(payload, signingKey(context)))},
                       {"expires_in", context.atlassianTokenLifetimeSeconds},
                       {"scope", grant.scope},
                       {"token_type", "Bearer"}};
    // Compared as a whole word of the scope list. The refresh token is stored with the full grant,
    // so token() can later issue from it with the same account and scope.
    if (grant.scope.split(' ').contains("offline_access")) {
        const QString refreshToken = randomText(64, kUrlSafe);
        context.atlassian.addRefreshToken(refreshToken, grant);
        tokens.insert("refresh_token", refreshToken);
    }
    return tokens;
}

std::optional<AtlassianUser> atlassianAccount(SandboxContext& context, const HttpRequest& request) {
    const QByteArray authorization = request.header("authorization").trimmed();
    // For "Bearer abc" the space is at 6, so the scheme is the first six characters and the token
    // starts at 7. Without a space indexOf() gives -1.
    const qsizetype space = authorization.indexOf(' ');
    if (space < 0 || authorization.left(space).compare("bearer", Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    const std::optional<QJsonObject> payload =
        jwt::verify(authorization.mid(space + 1).trimmed(), signingKey(context));
    if (!payload) {
        return std::nullopt;
    }
    // A missing exp is not a number and is refused. A token with exp 4600 passes at second 4599
    // and fails at 4600. Changing oauthClientId also turns away tokens issued under the old id.
    const QJsonValue exp = payload->value("exp");
    if (!exp.isDouble() || QDateTime::currentSecsSinceEpoch() >= exp.toInteger() ||
        payload->value("client_id").toString() != context.oauthClientId) {
        return std::nullopt;
    }
    return context.atlassian.user(payload->value("sub").toString());
}

void registerOAuthRoutes(Router& router, SandboxContext& context) {
    // The lambdas copy this pointer and run after the function has returned, so the context must
    // outlive the use of these routes.
    SandboxContext* c = &context;
    router.add("GET", "/authorize",
               [c](const HttpRequest& r, const RouteParams&) { return authorize(*c, r); });
    router.add("POST", "/oauth/token",
               [c](const HttpRequest& r, const RouteParams&) { return token(*c, r); });
}

}  // namespace quibbet::sandbox
