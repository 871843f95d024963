#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "atlassian_cases.h"
#include "atlassian_support.h"
#include "test_main.h"

using namespace sandbox_test;

// The sandbox's Atlassian authorization server and the API gateway's token
// checks: authorize, code exchanges, refresh rotation, refusals.
class TestSandboxOAuth : public QObject {
    Q_OBJECT
    QTemporaryDir dataDir;
    // Declared after dataDir, so it is destroyed first and the harness is gone before its data
    // folder is deleted.
    SandboxHarness sandbox;
    // Built from the harness, so it has to stay below it in the declaration order.
    AtlassianClient client{sandbox};
    // Issued while the configured lifetime was -1 second; gatewayAuth also takes it apart to forge
    // a token.
    QString expiredToken;
    // A token for the app's own API, sent to the gateway in place of an Atlassian one.
    QString backendToken;

private Q_SLOTS:
    // Runs once, before the other slots. The order matters: the lifetime setting affects tokens
    // issued after it, so client.token is taken under the starting lifetime and expiredToken
    // between the two config calls.
    void initTestCase() {
        QVERIFY(dataDir.isValid());
        QVERIFY2(sandbox.start(dataDir.path(), kClient), qPrintable("first line: " + sandbox.firstLine()));
        client.token = client.issueTokens()["access_token"].toString();
        QVERIFY(!client.token.isEmpty());
        // A negative lifetime puts the expiry before the issue time, so the token is expired from
        // the start and the test need not wait.
        QCOMPARE(sandbox.control("POST", "config", {{"atlassianTokenLifetimeSeconds", -1}}).status, 200);
        expiredToken = client.issueTokens()["access_token"].toString();
        // Must be set back: backendCodeExchange expects exactly 3600, and tokens issued by the
        // other slots have to work.
        QCOMPARE(sandbox.control("POST", "config", {{"atlassianTokenLifetimeSeconds", 3600}}).status, 200);
        // The backend token is issued for this customer, and backendCodeExchange signs in with the
        // same email.
        QCOMPARE(
            sandbox.api("POST", "/api/customers/v2/createCustomer", {{"email", "jira@example.com"}}).status,
            200);
        backendToken = sandbox.control("POST", "issue-tokens", {{"email", "jira@example.com"}})
                           .object()["appAccessToken"]
                           .toString();
    }

    void authorizeRedirects_data() { addAuthorizeRows(); }

    void authorizeRedirects() {
        QFETCH(QString, redirect);
        QFETCH(QString, state);
        QFETCH(QString, prefix);
        QUrlQuery query{{"client_id", "any-client"}, {"redirect_uri", redirect}, {"response_type", "code"}};
        // A null state leaves the parameter out, while an empty but non-null one is still sent and
        // has to come back.
        if (!state.isNull()) {
            // Encoded by hand because QUrlQuery takes its input as already encoded: a state "a&b"
            // goes in as "a%26b" and stays one value instead of starting a second parameter.
            query.addQueryItem("state", QString::fromLatin1(QUrl::toPercentEncoding(state)));
        }
        // Empties the server's request log, so that the single entry expected below is this row's
        // request.
        QCOMPARE(sandbox.control("POST", "clear-requests").status, 200);
        const HttpResult result = sandbox.send("GET", "/authorize?" + query.toString(QUrl::FullyEncoded));
        QCOMPARE(result.status, 302);
        const QString location = QString::fromUtf8(result.headers.value("location"));
        // The prefix column holds everything up to "code=", so it also fixes the character that
        // joins the answer to the redirect address.
        QVERIFY2(location.startsWith(prefix + "code="), qPrintable(location));
        const QUrlQuery answer(QUrl(location).query(QUrl::FullyEncoded));
        // At least 32 characters, all of them valid in a query without escaping.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{32,}$").match(answer.queryItemValue("code")).hasMatch());
        QCOMPARE(answer.hasQueryItem("state"), !state.isNull());
        if (!state.isNull()) {
            // The value is read encoded and decoded in one separate step, since the default
            // reading of QUrlQuery can leave some escapes in place and the comparison needs the
            // exact text.
            QCOMPARE(QUrl::fromPercentEncoding(answer.queryItemValue("state", QUrl::FullyEncoded).toLatin1()),
                     state);
        }
        const QJsonArray log = sandbox.control("GET", "requests").array();
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0]["path"].toString(), "/authorize");
        // The log keeps the query as it was sent, with its escapes.
        QCOMPARE(log[0]["query"].toString(), query.toString(QUrl::FullyEncoded));
    }

    void authorizeRefusals_data() { addAuthorizeRefusalRows(); }

    // A bad request is answered directly with a 400 and a JSON error, not with a redirect that
    // carries the error.
    void authorizeRefusals() {
        QFETCH(QString, query);
        // The row's query goes out as written, with no QUrlQuery in between that could tidy up a
        // malformed one.
        const HttpResult result = sandbox.send("GET", "/authorize?" + query);
        QCOMPARE(result.status, 400);
        QCOMPARE(result.object()["error"].toString(), "invalid_request");
        QVERIFY(!result.object()["error_description"].toString().isEmpty());
    }

    // The app's sign-in: authorize, then the backend exchanges the code once.
    void backendCodeExchange() {
        const QString email = "jira@example.com";
        // One scope is repeated on purpose: the three words asked for come back below as two.
        // offline_access is what brings the refresh token.
        const QString scope = "offline_access read:jira-work read:jira-work";
        const QString code =
            AtlassianClient::codeOf(client.authorize("test-client", "quibbet://oauth/callback", scope));
        QVERIFY(!code.isEmpty());
        const QString login = "/api/auth/v2/login";
        QCOMPARE(
            sandbox
                .send("POST", login, QJsonDocument(QJsonObject{{"code", code}, {"email", email}}).toJson(),
                      {{"Content-Type", "application/json"}})
                .status,
            401);  // no API key
        // With the API key but without an email the request is malformed, hence 400 and not 401.
        QCOMPARE(sandbox.api("POST", login, {{"code", code}}).status, 400);
        // Differs from the customer's email in its capital J alone, so the lookup is
        // case-sensitive.
        const HttpResult stranger =
            sandbox.api("POST", login, {{"code", code}, {"email", "Jira@example.com"}});
        QCOMPARE(stranger.status, 404);  // and the code is still good:

        const HttpResult result = sandbox.api("POST", login, {{"code", code}, {"email", email}});
        QCOMPARE(result.status, 200);
        const QJsonObject data = result.object()["data"].toObject();
        const QStringList members = data.keys();
        // Compared as sets, so order is ignored but a missing or additional member fails. The
        // parentheses around the second set keep the commas in its braces from splitting the
        // macro's arguments.
        QCOMPARE(QSet<QString>(members.begin(), members.end()),
                 (QSet<QString>{"access_token", "refresh_token", "expires_in", "token_type", "scope"}));
        QCOMPARE(data["token_type"].toString(), "Bearer");
        QCOMPARE(data["scope"].toString(), "offline_access read:jira-work");
        QCOMPARE(data["expires_in"].toInteger(), 3600);
        const QJsonObject claims = jwtPayload(data["access_token"].toString());
        QCOMPARE(claims["sub"].toString(), kMyself);
        QCOMPARE(claims["client_id"].toString(), "test-client");
        // The lifetime inside the token has to agree with expires_in; both come from the 3600
        // restored in initTestCase.
        QCOMPARE(claims["exp"].toInteger() - claims["iat"].toInteger(), 3600);
        // The gateway must accept the token and report the same account as its "sub" claim.
        QCOMPARE(client.gateway("GET", "{api}myself", {}, data["access_token"].toString())
                     .object()["accountId"]
                     .toString(),
                 kMyself);
        QCOMPARE(client.refresh(data["refresh_token"].toString()).status, 200);
        // The login answer carries two sets of tokens: "data" for Atlassian and "auth_data" for
        // the app's own API.
        const QJsonObject app = result.object()["auth_data"].toObject();
        QCOMPARE(sandbox.api("GET", "/api/projects/", {}, app["appAccessToken"].toString()).status, 200);
        QVERIFY(!app["appRefreshToken"].toString().isEmpty());

        // Same code and email as the successful login, so the only thing that has changed is that
        // the code is spent.
        const HttpResult again = sandbox.api("POST", login, {{"code", code}, {"email", email}});
        QCOMPARE(again.status, 400);
        QCOMPARE(again.object(), (QJsonObject{{"errorMessage", "Invalid authorization code"}}));
        // A code issued to another client would fail at Atlassian's token endpoint too.
        const QString foreign =
            AtlassianClient::codeOf(client.authorize("other-client", "quibbet://oauth/callback"));
        QCOMPARE(sandbox.api("POST", login, {{"code", foreign}, {"email", email}}).status, 400);
    }

    // The standard exchange: same code store, redirect must match, codes are single use.
    void authorizationCodeGrant() {
        // The address has a query of its own, which is part of what has to match.
        const QString redirect = "http://127.0.0.1:9/cb?from=app";
        const QString code =
            AtlassianClient::codeOf(client.authorize("test-client", redirect, "read:jira-work"));
        // Sends the same code each time and varies only the redirect address. The form encoding
        // matters, as the address contains characters with a meaning in a query.
        auto exchange = [&](const QString& redirectUri) {
            QUrlQuery form{{"grant_type", "authorization_code"},
                           {"client_id", "test-client"},
                           {"client_secret", "test-secret"},
                           {"code", code},
                           {"redirect_uri", redirectUri}};
            return sandbox.send("POST", "/oauth/token", form.toString(QUrl::FullyEncoded).toLatin1(),
                                {{"Content-Type", "application/x-www-form-urlencoded"}});
        };
        // The mismatch has to come before the good exchange: the 200 that follows shows that a
        // refused redirect does not spend the code.
        QCOMPARE(exchange("http://127.0.0.1:9/other").object()["error"].toString(), "invalid_grant");
        const HttpResult result = exchange(redirect);
        QCOMPARE(result.status, 200);
        QCOMPARE(result.object()["scope"].toString(), "read:jira-work");
        QVERIFY(!result.object().contains("refresh_token"));  // no offline_access, no refresh token
        QCOMPARE(exchange(redirect).status, 400);
        QCOMPARE(
            sandbox.api("POST", "/api/auth/v2/login", {{"code", code}, {"email", "jira@example.com"}}).status,
            400);
    }

    // Each successful refresh hands out a new refresh token and retires the one that was sent.
    void refreshRotates() {
        const QString first = client.issueTokens()["refresh_token"].toString();
        const HttpResult renewed = client.refresh(first);
        QCOMPARE(renewed.status, 200);
        const QString second = renewed.object()["refresh_token"].toString();
        QVERIFY(!second.isEmpty() && second != first);
        QVERIFY(renewed.object()["access_token"].toString() != client.token);
        QCOMPARE(client.gateway("GET", "{api}myself", {}, renewed.object()["access_token"].toString()).status,
                 200);
        // Using a retired token again gives 403, and the whole body has to equal the recorded
        // answer.
        const HttpResult reused = client.refresh(first);
        QCOMPARE(reused.status, 403);
        QCOMPARE(reused.object(),
                 fixture("oauth-token-refresh--error-403-invalid-grant.jira-js-test.json").toObject());
        // The failed reuse of the first token does not revoke its successor.
        QCOMPARE(client.refresh(second).status, 200);
    }

    void tokenRefusals_data() { addTokenRefusalRows(); }

    void tokenRefusals() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, fixture);
        const QString live = client.issueTokens()["refresh_token"].toString();
        // The rows are built before a live token exists, so they hold a placeholder that is filled
        // in here; a body without it is sent unchanged.
        body.replace("{refresh}", live.toLatin1());
        const HttpResult result = sandbox.send("POST", "/oauth/token", body, {{"Content-Type", contentType}});
        QCOMPARE(result.status, status);
        QCOMPARE(result.object()["error"].toString(), error);
        if (!fixture.isEmpty()) {
            // The fetched column hides the function of the same name, hence the leading "::".
            QCOMPARE(result.object(), ::fixture(fixture).toObject());
        }
        QCOMPARE(client.refresh(live).status, 200);  // a refused request uses up nothing
    }

    void gatewayAuth_data() { addGatewayAuthRows(); }

    // The token column is a key into the table below. A key that is not in the table sends no
    // Authorization header at all, which is how a row tests its absence.
    void gatewayAuth() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        QFETCH(int, status);
        QJsonObject extended = jwtPayload(expiredToken);
        // Moves the expiry an hour ahead: a token with exp one second before iat now claims iat +
        // 3599. The signature is left as it was, so the gateway has to notice the change by
        // checking it.
        extended["exp"] = extended["exp"].toInteger() + 3600;
        // The three parts of a JWT: header, payload and signature. The forged token replaces the
        // middle one, in the unpadded base64url form that JWTs use.
        const QByteArrayList parts = expiredToken.toLatin1().split('.');
        const QHash<QString, QByteArray> authorization{
            {"valid", "Bearer " + client.token.toLatin1()},
            {"lower", "bearer " + client.token.toLatin1()},
            {"expired", "Bearer " + expiredToken.toLatin1()},
            {"tampered", "Bearer " + parts[0] + '.' +
                             QJsonDocument(extended)
                                 .toJson(QJsonDocument::Compact)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
                             '.' + parts[2]},
            {"backend", "Bearer " + backendToken.toLatin1()},
            {"garbage", "Bearer garbage"}};
        QHash<QByteArray, QByteArray> headers{{"Content-Type", "application/json"}};
        if (authorization.contains(token)) {
            headers.insert("Authorization", authorization[token]);
        }
        // A POST gets an empty JSON object, other methods get no body.
        const HttpResult result = sandbox.send(method, expand(path), method == "POST" ? "{}" : "", headers);
        QCOMPARE(result.status, status);
        if (status == 401) {
            // One body serves each 401 row, so the answer does not tell an expired token from a
            // forged or missing one.
            QCOMPARE(result.object(),
                     fixture("errors--401-gateway-scope-mismatch.raycast-issue.json").toObject());
        } else if (status == 404) {
            // The token was accepted here; it is the site in the path that is unknown.
            QCOMPARE(result.object(), (QJsonObject{{"errorMessages", QJsonArray{"Site not found"}},
                                                   {"errors", QJsonObject()}}));
        }
    }

    // Issues, their comments, grants and the seed itself live in the data folder; seeding happens once.
    void restartKeepsAtlassianState() {
        QTemporaryDir folder;
        QString refreshToken;
        QString issueId;
        {
            SandboxHarness first;
            QVERIFY(first.start(folder.path(), kClient));
            refreshToken =
                first.control("POST", "issue-atlassian-tokens").object()["refresh_token"].toString();
            const QHash<QByteArray, QByteArray> headers{
                {"Authorization", "Bearer " + first.control("POST", "issue-atlassian-tokens")
                                                  .object()["access_token"]
                                                  .toString()
                                                  .toLatin1()},
                {"Content-Type", "application/json"}};
            const HttpResult created = first.send(
                "POST", kApi + "issue",
                R"({"fields":{"project":{"id":"10001"},"issuetype":{"id":"10005"},"summary":"Kept"}})",
                headers);
            QCOMPARE(created.status, 201);
            issueId = created.object()["id"].toString();
            for (const QString& issue : {issueId, QString("WEB-1")}) {
                QCOMPARE(first
                             .send("POST", kApi + "issue/" + issue + "/comment",
                                   R"({"body":{"type":"doc","version":1,"content":[{"type":"paragraph",)"
                                   R"("content":[{"type":"text","text":"Kept too"}]}]},)"
                                   R"("properties":[{"key":"k","value":1}]})",
                                   headers)
                             .status,
                         201);
            }
        }
        SandboxHarness second;
        QVERIFY(second.start(folder.path(), kClient));
        const QJsonObject body{{"grant_type", "refresh_token"},
                               {"client_id", "test-client"},
                               {"client_secret", "test-secret"},
                               {"refresh_token", refreshToken}};
        const HttpResult renewed = second.send("POST", "/oauth/token", QJsonDocument(body).toJson(),
                                               {{"Content-Type", "application/json"}});
        QCOMPARE(renewed.status, 200);
        const QByteArray bearer = "Bearer " + renewed.object()["access_token"].toString().toLatin1();
        QCOMPARE(second.send("GET", kApi + "project/search", {}, {{"Authorization", bearer}})
                     .object()["total"]
                     .toInteger(),
                 4);
        const QJsonArray issues = second.control("GET", "atlassian-state").object()["issues"].toArray();
        QCOMPARE(issues.size(), 1);
        QCOMPARE(issues[0]["id"].toString(), issueId);
        QCOMPARE(issues[0]["key"].toString(), "MOB-1");
        const QJsonArray seeded = second.control("GET", "atlassian-state").object()["seededIssues"].toArray();
        QCOMPARE(seeded.size(), 7);
        for (const QJsonValue& issue : {issues[0], seeded[0]}) {
            const QJsonArray comments = issue["comments"].toArray();
            QCOMPARE(comments.size(), 1);
            QCOMPARE(comments[0]["properties"].toObject(), (QJsonObject{{"k", 1}}));
            QCOMPARE(comments[0]["body"]["content"][0]["content"][0]["text"].toString(), "Kept too");
            QCOMPARE(issue["updated"], comments[0]["created"]);
        }
        // Another folder signs with another secret.
        QCOMPARE(client.gateway("GET", "{api}myself", {}, renewed.object()["access_token"].toString()).status,
                 401);
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included at the end.
QUIBBET_TEST_MAIN(TestSandboxOAuth)
#include "tst_sandbox_oauth.moc"
