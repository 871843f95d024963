/*
 * Checks the server from outside, over HTTP and raw sockets, against one process that serves
 * nearly all cases. The set-up creates a customer, a valid and an expired access token, a project
 * id and a ticket id, which the later cases share. Injected answers are cleared before each case,
 * but configuration, customers and tickets persist, so a case that changes them affects those
 * after it. Cases that need a clean slate make their own ticket or clear the request log, and the
 * restart case runs two further servers on its own folder.
 */
#include <QDirIterator>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "sandbox_cases.h"
#include "sandbox_harness.h"
#include "test_main.h"

using namespace sandbox_test;

namespace {

// 67,108,864 bytes, the largest body the server is expected to read; one byte more must give 413.
constexpr qsizetype kMaxBody = 64 * 1024 * 1024;

// Decodes one dot-separated part of a token: 0 is the header, 1 the claims. The signature is not
// checked, and a missing part gives an empty object.
QJsonObject jwtPart(const QString& token, int index) {
    const QByteArray part = token.toLatin1().split('.').value(index);
    return QJsonDocument::fromJson(QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding)).object();
}

// Tokens use the URL alphabet without '=' padding, so parts forged here must be encoded the same
// way to look well formed.
QByteArray base64Url(const QByteArray& data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

class TestSandbox : public QObject {
    Q_OBJECT
    QTemporaryDir dataDir;
    // Declared after dataDir on purpose: members are destroyed in reverse order, so the server
    // stops before its folder is removed.
    SandboxHarness sandbox;
    QString projectId;
    QString ticketId;
    QJsonObject gatekeeper;  // a customer that stays for the whole run
    QString accessToken;
    QString expiredToken;

    // The index follows the order in which the server lists projects. A failed call or an index
    // out of range gives an empty string.
    QString projectIdAt(int index, const QString& token) {
        return sandbox.api("GET", "/api/projects/", {}, token).object()["data"][index]["id"].toString();
    }

    // Needs projectId and accessToken to be set already. A refused request shows up as an empty
    // id, not as a failure here.
    QString newTicket() {
        const HttpResult created = sandbox.api(
            "POST", "/api/tickets/create",
            {{"title", "Upload target"}, {"priority", "LOW"}, {"status", "TO_DO"}, {"projectId", projectId}},
            accessToken);
        return created.object()["data"]["id"].toString();
    }

private Q_SLOTS:
    // The order matters: the valid token is issued before the lifetime is changed, and the project
    // and ticket look-ups then depend on that token.
    void initTestCase() {
        QVERIFY(dataDir.isValid());
        QVERIFY2(sandbox.start(dataDir.path()), qPrintable("first line: " + sandbox.firstLine()));
        const HttpResult created =
            sandbox.api("POST", "/api/customers/v2/createCustomer", {{"email", "known@example.com"}});
        QCOMPARE(created.status, 200);
        gatekeeper = created.object()["data"].toObject();
        accessToken = sandbox.control("POST", "issue-tokens", {{"email", "known@example.com"}})
                          .object()["appAccessToken"]
                          .toString();
        // With a lifetime of -1 second the next token has already run out when it is issued, yet
        // it carries a genuine signature. That gives an expired token without any waiting.
        QCOMPARE(sandbox.control("POST", "config", {{"tokenLifetimeSeconds", -1}}).status, 200);
        expiredToken = sandbox.control("POST", "issue-tokens", {{"email", "known@example.com"}})
                           .object()["appAccessToken"]
                           .toString();
        // The lifetime applies to the whole server, so it must be put back; happyPath relies on
        // exactly 900 seconds.
        QCOMPARE(sandbox.control("POST", "config", {{"tokenLifetimeSeconds", 900}}).status, 200);
        projectId = projectIdAt(0, accessToken);
        QVERIFY(!projectId.isEmpty());
        ticketId = newTicket();
        QVERIFY(!ticketId.isEmpty());
    }

    // Qt Test calls this before each test function and each data row. An injection that no request
    // used up, such as the one for POST in "other method untouched", would otherwise answer a
    // request in a later case.
    void init() { QCOMPARE(sandbox.control("POST", "clear-injections").status, 200); }

    // Sign-up to account deletion, as the app goes through it.
    void happyPath() {
        const QString email = "Happy.Path+1@Example.com";  // kept exactly as sent
        const HttpResult created = sandbox.api("POST", "/api/customers/v2/createCustomer",
                                               {{"email", email}, {"metadata", QJsonObject()}});
        QCOMPARE(created.status, 200);
        QCOMPARE(created.object()["message"].toString(), "Customer created");
        const QJsonObject customer = created.object()["data"].toObject();
        QVERIFY(customer["id"].toString().startsWith("cus_"));
        QCOMPARE(customer["email"].toString(), email);
        // Looks at the raw text, because parsing would hide the notation: the time must be written
        // as 13 plain digits, in milliseconds, not quoted and not with an exponent.
        QVERIFY(QRegularExpression(R"("created":\d{13}[,}])").match(created.body).hasMatch());
        QVERIFY(qAbs(customer["created"].toInteger() - QDateTime::currentMSecsSinceEpoch()) < 60000);

        const HttpResult search = sandbox.api("POST", "/api/customers/v2/search", {{"email", email}});
        QCOMPARE(search.status, 200);
        const QString code = search.object()["code"].toString();
        QVERIFY(QRegularExpression("^\\d{6}$").match(code).hasMatch());
        QCOMPARE(search.object()["message"].toString(), "Sign-in code sent");
        QCOMPARE(search.object()["data"].toObject(), customer);
        // The address contains '+' and '@', which become %2B and %40. An unencoded '+' in a query
        // may be read as a space and would then name another address.
        QCOMPARE(
            sandbox.control("GET", "last-code?email=" + QString::fromLatin1(QUrl::toPercentEncoding(email)))
                .object()["code"]
                .toString(),
            code);
        // The code has to agree in three places: the search answer, the control call and the
        // program's output.
        QVERIFY(sandbox.waitForOutput("sign-in code for " + email + ": " + code));

        const HttpResult login = sandbox.api("POST", "/api/auth/v2/tempLogin", {{"email", email}});
        QCOMPARE(login.status, 200);
        const QJsonObject firstPair = login.object()["auth_data"].toObject();
        const QString firstAccess = firstPair["appAccessToken"].toString();
        QCOMPARE(jwtPart(firstAccess, 0), (QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}));
        const QJsonObject claims = jwtPart(firstAccess, 1);
        QCOMPARE(claims["sub"].toString(), customer["id"].toString());
        QCOMPARE(claims["email"].toString(), email);
        // Both claims are in seconds, so the difference is the lifetime set in initTestCase: 900.
        QCOMPARE(claims["exp"].toInteger() - claims["iat"].toInteger(), 900);
        QVERIFY(!firstAccess.contains('='));
        const QString firstRefresh = firstPair["appRefreshToken"].toString();
        // 48 characters of the URL alphabet and no dots, so a refresh token is not shaped like the
        // three-part access token.
        QVERIFY(QRegularExpression("^[A-Za-z0-9_-]{48}$").match(firstRefresh).hasMatch());

        // The refresh endpoint wants neither API key nor token, and each refresh token works once.
        const QByteArray refreshBody = QJsonDocument(QJsonObject{{"appRefreshToken", firstRefresh}}).toJson();
        const HttpResult refreshed = sandbox.send("POST", "/api/auth/v2/refresh", refreshBody);
        QCOMPARE(refreshed.status, 200);
        const QJsonObject pair = refreshed.object()["auth_data"].toObject();
        QVERIFY(pair["appRefreshToken"].toString() != firstRefresh);
        const QString token = pair["appAccessToken"].toString();
        // Sends the same bytes a second time; the first use must have consumed the token. The pair
        // it returned stays valid and serves the rest of this case.
        const HttpResult reused = sandbox.send("POST", "/api/auth/v2/refresh", refreshBody);
        QCOMPARE(reused.status, 401);
        QCOMPARE(reused.object(), (QJsonObject{{"error", "Invalid refresh token"}}));

        const HttpResult projects = sandbox.api("GET", "/api/projects/", {}, token);
        QCOMPARE(projects.status, 200);
        QCOMPARE(projects.object()["message"].toString(), "Projects fetched");
        const QJsonArray list = projects.object()["data"].toArray();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0]["name"].toString(), "Web app");
        QCOMPARE(list[1]["name"].toString(), "Mobile app");
        QVERIFY(QDateTime::fromString(list[1]["createdAt"].toString(), Qt::ISODateWithMs).isValid());
        const QString mobile = list[1]["id"].toString();
        // The default of -1 tells a missing count apart from a real 0, which is allowed.
        const qint64 ticketsBefore = list[1]["_count"]["tickets"].toInteger(-1);
        QVERIFY(ticketsBefore >= 0);

        const QJsonObject ticketBody{{"title", "Crash on save"}, {"description", "Steps:\n1. Save"},
                                     {"priority", "BLOCKER"},    {"status", "TO_DO"},
                                     {"projectId", mobile},      {"labels", QJsonArray{"ui", "crash"}}};
        const HttpResult ticketResult = sandbox.api("POST", "/api/tickets/create", ticketBody, token);
        QCOMPARE(ticketResult.status, 201);
        QCOMPARE(ticketResult.object()["message"].toString(), "Ticket created");
        QJsonObject ticket = ticketResult.object()["data"].toObject();
        // Each member that was sent must come back unchanged, including the line break in the
        // description and the order of the labels.
        for (const QString& member : ticketBody.keys()) {
            QCOMPARE(ticket[member], ticketBody[member]);
        }
        QCOMPARE(ticket["attachments"].toArray(), QJsonArray());
        QVERIFY(QDateTime::fromString(ticket["createdAt"].toString(), Qt::ISODateWithMs).isValid());
        // The two optional members behave differently when left out: the description stays absent,
        // while the labels come back as an empty list.
        QJsonObject plain = ticketBody;
        plain.remove("description");
        plain.remove("labels");
        const QJsonObject plainTicket =
            sandbox.api("POST", "/api/tickets/create", plain, token).object()["data"].toObject();
        QVERIFY(!plainTicket.contains("description"));
        QCOMPARE(plainTicket["labels"].toArray(), QJsonArray());
        // One ticket with all members and one without the optional ones were created in this
        // project, hence the count grows by 2.
        QCOMPARE(sandbox.api("GET", "/api/projects/", {}, token)
                     .object()["data"][1]["_count"]["tickets"]
                     .toInteger(),
                 ticketsBefore + 2);

        // Bytes that look like a boundary line must come through untouched.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n\0\r\n--not-the-boundary\r\n", 31).repeated(500);
        const QByteArray text = "plain text\n";
        // Empties the log so that the upload is its only entry; control calls are not logged, so
        // fetching the log does not add one.
        QCOMPARE(sandbox.control("POST", "clear-requests").status, 200);
        const QString id = ticket["id"].toString();
        const HttpResult uploaded =
            sandbox.upload("/api/tickets/" + id + "/attachments",
                           {{"a.png", "image/png", png}, {"b.txt", "text/plain", text}}, token);
        QCOMPARE(uploaded.status, 200);
        QCOMPARE(uploaded.object()["message"].toString(), "Attachments uploaded");
        QCOMPARE(uploaded.object()["data"]["attachments"].toArray(), (QJsonArray{"a.png", "b.txt"}));
        QCOMPARE(uploaded.object()["data"]["title"].toString(), "Crash on save");
        // Compares the files on disk, not just the answer. The picture is 31 bytes repeated 500
        // times, 15,500 in all, with a NUL and line breaks in each round, so text handling or a
        // wrong cut at a boundary would show.
        for (const auto& [name, bytes] : {std::pair{"a.png", png}, std::pair{"b.txt", text}}) {
            QFile file(dataDir.filePath("attachments/" + id + "/" + name));
            QVERIFY2(file.open(QIODevice::ReadOnly), name);
            QCOMPARE(file.readAll(), bytes);
        }
        const QJsonArray log = sandbox.control("GET", "requests").array();
        QCOMPARE(log.size(), 1);
        const QJsonObject entry = log[0].toObject();
        QCOMPARE(entry["method"].toString(), "POST");
        QCOMPARE(entry["path"].toString(), "/api/tickets/" + id + "/attachments");
        // For a multipart request the log leaves the body empty and describes the parts instead,
        // here with sizes 15,500 and 11.
        QCOMPARE(entry["body"].toString(), "");
        QCOMPARE(entry["headers"]["x-api-key"].toString(), "test-key");
        QCOMPARE(entry["parts"].toArray(), (QJsonArray{QJsonObject{{"name", "files"},
                                                                   {"filename", "a.png"},
                                                                   {"contentType", "image/png"},
                                                                   {"size", png.size()}},
                                                       QJsonObject{{"name", "files"},
                                                                   {"filename", "b.txt"},
                                                                   {"contentType", "text/plain"},
                                                                   {"size", text.size()}}}));

        // Expects the version the server starts with, so no earlier case may set appVersion. The
        // change below lasts for the rest of the run.
        QCOMPARE(sandbox.api("GET", "/api/general/versions", {}, token).object(),
                 (QJsonObject{{"data", QJsonObject{{"MacOS", "1.0.0"}}}}));
        QCOMPARE(sandbox.control("POST", "config", {{"appVersion", "2.3.4"}}).status, 200);
        QCOMPARE(sandbox.api("GET", "/api/general/versions", {}, token).object()["data"]["MacOS"].toString(),
                 "2.3.4");

        const HttpResult deleted = sandbox.api("DELETE", "/api/customers/deleteAccount", {}, token);
        QCOMPARE(deleted.status, 204);
        QVERIFY(deleted.body.isEmpty());
        // The token has neither expired nor been altered; it is refused because its customer is
        // gone. The unused refresh token of the same pair must fail as well.
        QCOMPARE(sandbox.api("GET", "/api/projects/", {}, token).status, 401);
        QCOMPARE(sandbox.api("POST", "/api/auth/v2/tempLogin", {{"email", email}}).status, 404);
        const QByteArray laterRefresh =
            QJsonDocument(QJsonObject{{"appRefreshToken", pair["appRefreshToken"]}}).toJson();
        QCOMPARE(sandbox.send("POST", "/api/auth/v2/refresh", laterRefresh).status, 401);
    }

    void apiKeyAndTokenChecks_data() { addAuthRows(); }
    // Each row names a kind of token, which is turned into an Authorization header here because
    // the real tokens exist only at run time.
    void apiKeyAndTokenChecks() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, apiKey);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QByteArrayList parts = accessToken.toLatin1().split('.');
        // The expired token made valid again by its claims alone: only the signature can tell.
        const QByteArrayList expiredParts = expiredToken.toLatin1().split('.');
        QJsonObject extended = jwtPart(expiredToken, 1);
        // The expired token ends one second before its issue time, so adding 3600 moves the end to
        // 3599 seconds after it. The original signature is kept and no longer fits the claims.
        extended["exp"] = extended["exp"].toInteger() + 3600;
        // "unsigned" pairs the claims of the valid token with a header that names no algorithm and
        // leaves the signature empty, so the trailing dot is needed to keep three parts.
        const QHash<QString, QByteArray> authorization{
            {"valid", "Bearer " + accessToken.toLatin1()},
            {"lower", "bearer " + accessToken.toLatin1()},
            {"expired", "Bearer " + expiredToken.toLatin1()},
            {"tampered", "Bearer " + expiredParts[0] + '.' + base64Url(QJsonDocument(extended).toJson()) +
                             '.' + expiredParts[2]},
            {"unsigned", "Bearer " + base64Url(R"({"alg":"none","typ":"JWT"})") + '.' + parts[1] + '.'},
            {"garbage", "Bearer not-a-token"}};
        QHash<QByteArray, QByteArray> headers{{"Content-Type", "application/json"}};
        // A null key in the row means that the header is left out altogether.
        if (!apiKey.isNull()) {
            headers.insert("x-api-key", apiKey);
        }
        // A kind that is not in the table sends no Authorization header, which is how a row asks
        // for a request without a token.
        if (authorization.contains(token)) {
            headers.insert("Authorization", authorization[token]);
        }
        const QByteArray body = method == "POST" ? R"({"email":"known@example.com"})" : "";
        const HttpResult result = sandbox.send(method, path, body, headers);
        QCOMPARE(result.status, status);
        // Rows without a message check the status alone; the others compare the whole object, so
        // an extra member fails too.
        if (!message.isEmpty()) {
            QCOMPARE(result.object(), (QJsonObject{{"errorMessage", message}}));
        }
    }

    void injectedAnswers_data() {
        QTest::addColumn<QJsonObject>("injection");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");  // null: the normal answer
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QByteArray>("headerValue");
        QTest::newRow("JSON body and header") << QJsonObject{{"status", 503},
                                                             {"body", QJsonObject{{"errorMessage", "down"}}},
                                                             {"headers", QJsonObject{{"Retry-After", "7"}}}}
                                              << 503 << QByteArray(R"({"errorMessage":"down"})")
                                              << QByteArray("retry-after") << QByteArray("7");
        // A body given as a JSON string goes out as its bare characters, without quotes, and is
        // labelled as plain text rather than JSON.
        QTest::newRow("text sent as is") << QJsonObject{{"status", 500}, {"body", "<html>oops</html>"}} << 500
                                         << QByteArray("<html>oops</html>") << QByteArray("content-type")
                                         << QByteArray("text/plain; charset=utf-8");
        QTest::newRow("JSON list") << QJsonObject{{"status", 200}, {"body", QJsonArray{1, "a"}}} << 200
                                   << QByteArray(R"([1,"a"])") << QByteArray() << QByteArray();
        // QByteArray("") is empty but not null, so this row demands an empty body, whereas a null
        // one would ask for the normal answer.
        QTest::newRow("status only") << QJsonObject{{"status", 502}} << 502 << QByteArray("") << QByteArray()
                                     << QByteArray();
        QTest::newRow("method in any case") << QJsonObject{{"method", "get"}, {"status", 418}} << 418
                                            << QByteArray("") << QByteArray() << QByteArray();
        // The injection matches the path but not the method, so the GET must get its usual 200.
        QTest::newRow("other method untouched") << QJsonObject{{"method", "POST"}, {"status", 500}} << 200
                                                << QByteArray() << QByteArray() << QByteArray();
    }
    void injectedAnswers() {
        QFETCH(QJsonObject, injection);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, headerValue);
        // The path is added here for all rows, so it must be the same as the one requested below.
        injection["path"] = "/api/projects/";
        QCOMPARE(sandbox.control("POST", "inject", injection).status, 200);
        const HttpResult result = sandbox.api("GET", "/api/projects/", {}, accessToken);
        QCOMPARE(result.status, status);
        if (body.isNull()) {
            QCOMPARE(result.object()["message"].toString(), "Projects fetched");
        } else {
            QCOMPARE(result.body, body);
        }
        if (!header.isEmpty()) {
            QCOMPARE(result.headers.value(header), headerValue);
        }
    }

    // Injections apply per request, first made first used, and ignore the query.
    void injectionCountAndOrder() {
        QCOMPARE(
            sandbox
                .control("POST", "inject", {{"path", "/api/general/versions"}, {"status", 503}, {"count", 2}})
                .status,
            200);
        // No count is given, which means a single use.
        QCOMPARE(
            sandbox.control("POST", "inject", {{"path", "/api/general/versions"}, {"status", 429}}).status,
            200);
        QCOMPARE(sandbox.control("POST", "clear-requests").status, 200);
        QList<int> statuses;
        for (const char* query : {"", "?platform=mac", "", ""}) {
            statuses << sandbox.api("GET", QString("/api/general/versions") + query, {}, accessToken).status;
        }
        // The first injection answers two requests, the second one answers the third, and the
        // fourth reaches the real handler. The second request carries a query and still uses up a
        // turn.
        QCOMPARE(statuses, (QList<int>{503, 503, 429, 200}));
        const QJsonArray log = sandbox.control("GET", "requests").array();
        QCOMPARE(log.size(), 4);  // injected answers are recorded too; control calls never
        QCOMPARE(log[1]["path"].toString(), "/api/general/versions");
        QCOMPARE(log[1]["query"].toString(), "platform=mac");
    }

    void delayKeepsOtherConnectionsServed() {
        QCOMPARE(
            sandbox.control("POST", "inject", {{"path", "/api/general/versions"}, {"delayMs", 1500}}).status,
            200);
        const QHash<QByteArray, QByteArray> headers{{"x-api-key", "test-key"},
                                                    {"Authorization", "Bearer " + accessToken.toLatin1()}};
        // Only started, not awaited. The send() that follows runs an event loop, which moves both
        // requests forward.
        QNetworkReply* slow = sandbox.start("GET", "/api/general/versions", {}, headers);
        QCOMPARE(sandbox.send("GET", "/api/projects/", {}, headers).status, 200);
        // If the server held up other connections during the 1500 ms, the second answer would come
        // only after the delay and this reply could be finished by then.
        QVERIFY(!slow->isFinished());
        const HttpResult delayed = SandboxHarness::finish(slow);
        QCOMPARE(delayed.status, 200);  // after the delay, processed as usual
        // Checks only the type, because happyPath has changed the version on this same server.
        QVERIFY(delayed.object()["data"]["MacOS"].isString());
    }

    void hangUpClosesWithoutAnswer() {
        QCOMPARE(
            sandbox.control("POST", "inject", {{"path", "/x"}, {"hangUp", true}, {"delayMs", 200}}).status,
            200);
        const QByteArray request = "GET /x HTTP/1.1\r\nHost: sandbox\r\n\r\n";
        // Asks for one answer that must not come; raw() then ends on the close. Even part of a
        // status line would make `received` non-empty.
        const RawExchange hungUp = sandbox.raw({request}, 1, true);
        QVERIFY(hungUp.closed);
        QCOMPARE(hungUp.received, QByteArray());
        // The injection was good for one request, so the same bytes now reach the normal handling:
        // a 404, with the connection left open.
        const RawExchange next = sandbox.raw({request}, 1, false);
        QCOMPARE(next.answers.size(), 1);
        QCOMPARE(next.answers[0].status, 404);
        QVERIFY(!next.closed);
    }

    void badRequests_data() { addBadRequestRows(); }
    void badRequests() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        // The ids are made by the server at run time, so the rows hold placeholders that are
        // filled in here, in the fetched copies.
        path.replace("{ticket}", ticketId);
        body.replace("{project}", projectId.toUtf8());
        const HttpResult result = sandbox.send(method, path, body,
                                               {{"x-api-key", "test-key"},
                                                {"Content-Type", contentType},
                                                {"Authorization", "Bearer " + accessToken.toLatin1()}});
        QCOMPARE(result.status, status);
        // Whatever the reason for a refusal, the client gets JSON with a message it can show.
        QVERIFY(result.headers.value("content-type").startsWith("application/json"));
        QVERIFY2(!result.object()["errorMessage"].toString().isEmpty(), result.body);
    }

    void refreshRefusals_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown token") << QByteArray(R"({"appRefreshToken":"abc"})");
        QTest::newRow("no token") << QByteArray("{}");
        QTest::newRow("token a number") << QByteArray(R"({"appRefreshToken":1})");
    }
    void refreshRefusals() {
        QFETCH(QByteArray, body);
        const HttpResult result = sandbox.send("POST", "/api/auth/v2/refresh", body);
        // This endpoint reports a missing or wrongly typed token just like an unknown one: 401 and
        // a member named "error", where other refusals use "errorMessage".
        QCOMPARE(result.status, 401);
        QCOMPARE(result.object(), (QJsonObject{{"error", "Invalid refresh token"}}));
    }

    // Through QNetworkAccessManager, which sends the whole body before reading the answer.
    void bodySizeLimit_data() {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<int>("status");
        // The body is nothing but spaces, so it can be read in full and still creates no customer:
        // 400 shows that the size was accepted, 413 that it was not.
        QTest::newRow("at the limit") << kMaxBody << 400;  // read, then refused as JSON
        QTest::newRow("over the limit") << kMaxBody + 1 << 413;
    }
    void bodySizeLimit() {
        QFETCH(qsizetype, size);
        QFETCH(int, status);
        const HttpResult result =
            sandbox.send("POST", "/api/customers/v2/createCustomer", QByteArray(size, ' '),
                         {{"x-api-key", "test-key"}, {"Content-Type", "application/json"}});
        QCOMPARE(result.status, status);
        QVERIFY(!result.object()["errorMessage"].toString().isEmpty());
    }

    // Framing at the socket level, where QNetworkAccessManager cannot go wrong on purpose.
    void protocol_data() { addProtocolRows(); }
    void protocol() {
        QFETCH(QByteArrayList, pieces);
        QFETCH(QList<int>, statuses);
        QFETCH(bool, closed);
        // raw() stops by the number of final answers, so interim ones are left out: expected
        // statuses of 100 and 400 make 1. The comparison below still uses the full list, with the
        // 100 in it.
        const int finalAnswers =
            static_cast<int>(std::count_if(statuses.begin(), statuses.end(), [](int s) { return s >= 200; }));
        const RawExchange exchange = sandbox.raw(pieces, finalAnswers, closed);
        QList<int> seen;
        for (const RawAnswer& answer : exchange.answers) {
            seen << answer.status;
            if (answer.status >= 400) {
                QVERIFY2(!QJsonDocument::fromJson(answer.body).object()["errorMessage"].toString().isEmpty(),
                         answer.body);
            }
        }
        // Comparing whole lists also catches a surplus answer or a wrong order, for example when
        // one connection carries several requests.
        QCOMPARE(seen, statuses);
        QCOMPARE(exchange.closed, closed);
    }

    void uploadedNamesStayInTicketFolder_data() {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("stored");
        // Only the part after the last separator is kept, with '/' and '\\' both counting as
        // separators. A name that leaves nothing usable, such as "..", is stored as "file".
        QTest::newRow("parent folders") << "../../x.png"
                                        << "x.png";
        QTest::newRow("windows parents") << "..\\..\\win.png"
                                         << "win.png";
        QTest::newRow("absolute") << "/etc/absolute.png"
                                  << "absolute.png";
        QTest::newRow("mixed") << "a/b/../../../deep.txt"
                               << "deep.txt";
        QTest::newRow("only dots") << ".."
                                   << "file";
        QTest::newRow("spaces kept") << "screen shot 1.png"
                                     << "screen shot 1.png";
    }
    void uploadedNamesStayInTicketFolder() {
        QFETCH(QString, filename);
        QFETCH(QString, stored);
        // A ticket of its own starts with no attachments, so the numbering of equal names is
        // predictable.
        const QString id = newTicket();
        const QByteArray data = "content of " + filename.toUtf8();
        const HttpResult result =
            sandbox.upload("/api/tickets/" + id + "/attachments",
                           {{filename, "image/png", data}, {filename, "image/png", data}}, accessToken);
        QCOMPARE(result.status, 200);
        // A second file of the same name is kept beside the first, not over it.
        const QFileInfo info(stored);
        // The number goes before the extension: "x.png" becomes "x (2).png", and "file", which has
        // none, becomes "file (2)".
        const QString second =
            info.baseName() + " (2)" + (info.suffix().isEmpty() ? QString() : "." + info.completeSuffix());
        QCOMPARE(result.object()["data"]["attachments"].toArray(), (QJsonArray{stored, second}));
        QFile file(dataDir.filePath("attachments/" + id + "/" + stored));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), data);
        // Every file in the data folder is the database or sits directly in a ticket's folder.
        QDirIterator it(dataDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        // Walks the whole data folder, hidden files included, so a file that ended up in the wrong
        // place there is found even if the answer looked right.
        while (it.hasNext()) {
            const QString relative = QDir(dataDir.path()).relativeFilePath(it.next());
            // Matches by prefix because SQLite can keep journal files beside the database, named
            // after it with a suffix.
            const bool database = relative.startsWith("sandbox.sqlite");
            // [^/]+ up to the end allows no further folder below the ticket's own.
            const bool attachment =
                QRegularExpression("^attachments/tkt_[a-z0-9]+/[^/]+$").match(relative).hasMatch();
            QVERIFY2(database || attachment, qPrintable(relative));
        }
    }

    // The signing secret and every record live in the data folder, not in the process.
    void restartKeepsState() {
        QTemporaryDir folder;
        QString access;
        QString refresh;
        {
            // The inner scope matters: its end destroys `first`, which stops the process before
            // the second one opens the same folder.
            SandboxHarness first;
            QVERIFY(first.start(folder.path()));
            QCOMPARE(first.api("POST", "/api/customers/v2/createCustomer", {{"email", "r@x.y"}}).status, 200);
            const QJsonObject pair = first.control("POST", "issue-tokens", {{"email", "r@x.y"}}).object();
            access = pair["appAccessToken"].toString();
            refresh = pair["appRefreshToken"].toString();
        }
        SandboxHarness second;
        QVERIFY(second.start(folder.path()));
        // The token was signed by the first process, so accepting it shows that the second one
        // uses the same secret and still knows the customer.
        QCOMPARE(second.api("GET", "/api/projects/", {}, access).object()["data"].toArray().size(), 2);
        const QByteArray body = QJsonDocument(QJsonObject{{"appRefreshToken", refresh}}).toJson();
        // The refresh token was never used before the restart, so it must still work once.
        QCOMPARE(second.send("POST", "/api/auth/v2/refresh", body).status, 200);
        // A second sign-up with the same address is a conflict, which shows that the customer
        // record was kept.
        QCOMPARE(second.api("POST", "/api/customers/v2/createCustomer", {{"email", "r@x.y"}}).status, 409);
        // Another data folder has another secret.
        QCOMPARE(sandbox.api("GET", "/api/projects/", {}, access).status, 401);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file and
// not in a header.
QUIBBET_TEST_MAIN(TestSandbox)
#include "tst_sandbox.moc"
