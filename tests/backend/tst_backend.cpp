/*
 * Runs the backend clients end to end against a sandbox server and checks both what they return
 * and what the server received. One sandbox and one guest client serve the whole run, while
 * tokens, injected answers, recorded requests and captured log lines are reset before each test.
 * Tests for signed-in users store issued tokens first, because the managers read them from storage
 * and take none as arguments. An injected answer replaces the sandbox's own for one request unless
 * a count is given, so a test can inject, call, and then go on with normal answers.
 */
#include <QJsonDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>

#include "await.h"
#include "backend/auth_service.h"
#include "backend/http_client.h"
#include "backend/jwt.h"
#include "backend/network_errors.h"
#include "backend/quibbet_api_managers.h"
#include "backend/update_check.h"
#include "core/app_config.h"
#include "core/json.h"
#include "core/logging.h"
#include "core/platform_services.h"
#include "persistence/keychain_store.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "report/update_prompt.h"
#include "sandbox_process.h"
#include "test_helpers.h"
#include "test_main.h"
#include "ui/dialogs.h"
#include "ui/link_fallback.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::errorOf;
using quibbet::test::LogCapture;
using quibbet::test::RecordingOpener;

namespace {

// Registered once in initTestCase(), so tests can ask for codes and tokens without creating a
// customer first. A test that deletes an account must use another address.
const QString kEmail = "qa@example.com";

}  // namespace

// QtTest runs the private slots as tests: a slot ending in _data fills the rows for the slot of
// the same name, and init() runs again before each row.
class TestBackend : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    // Null until initTestCase() has pointed the app at the sandbox; deleted in cleanupTestCase().
    QuibbetGuestApiManager* guest = nullptr;

    // Puts the two tokens where the clients look for them: the access token through the session
    // wrapper, the refresh token in secure storage. A failing QVERIFY leaves only this helper; the
    // calling test is marked as failed but runs on.
    void storeTokens(const QJsonObject& authData) {
        await(SessionManagerWrapper().setAppToken(authData.value("appAccessToken").toString()));
        QVERIFY(await(SecureStorageManager::instance().setAppRefreshToken(
            authData.value("appRefreshToken").toString())));
    }
    // A token's lifetime is fixed when it is issued, so the setting is changed only around
    // issueTokens(). With -10 the stored token ran out ten seconds ago, while a renewal made later
    // by the client gets a good one of 900 seconds. The request list is emptied last, so that
    // counts in the test start at zero.
    void signInWithTokenLifetime(int seconds) {
        sandbox.configure({{"tokenLifetimeSeconds", seconds}});
        storeTokens(sandbox.issueTokens(kEmail));
        sandbox.configure({{"tokenLifetimeSeconds", 900}});
        sandbox.clearRequests();
    }

private Q_SLOTS:
    // The order matters: the sandbox must be running before the app is directed to it, and the
    // guest client is made only after that.
    void initTestCase() {
        QVERIFY(sandbox.start());
        sandbox.useForApp();
        sandbox.createCustomer(kEmail);
        guest = new QuibbetGuestApiManager();
    }
    // Leaves each test signed out, with a lifetime of 900 seconds and server version 1.0.0,
    // whatever the test before it configured.
    void init() {
        sandbox.configure({{"tokenLifetimeSeconds", 900}, {"appVersion", "1.0.0"}});
        sandbox.clearRequests();
        // Injections can outlive their test. transportErrorsAreNotRetried() orders three hang-ups
        // and accepts at most two requests, so one would be left to break a later version call.
        sandbox.control("POST", "/__control/clear-injections");
        LogCapture::lines().clear();
        // The keychain outlasts a single test, so both tokens are removed here; tests for missing
        // tokens rely on it.
        await(KeychainStore::remove("app_mToken"));
        await(KeychainStore::remove("app_refresh_token"));
    }
    void cleanupTestCase() { delete guest; }

    void signInCalls() {
        // The leading space and the capitals are deliberate: the client must neither trim nor
        // lower-case the address.
        const RegisterCustomerResponse created = await(guest->createCustomer(" New@Example.com"));
        QCOMPARE(created.data.email, QString(" New@Example.com"));  // sent as given
        QCOMPARE(errorOf([&] { await(guest->createCustomer(" New@Example.com")); }),
                 QString("An account with this e-mail address already exists"));

        const AuthCodeResponse code = await(guest->requestAuthCode(kEmail));
        QCOMPARE(code.code.size(), 6);
        QCOMPARE(code.data.email, kEmail);
        // The sandbox keeps what it received as JSON, in order of arrival and with lower-case
        // header names, hence the lower-case lookups below.
        const QJsonArray sent = sandbox.requestsTo("/api/customers/v2/search");
        QCOMPARE(sent.size(), 1);
        const QJsonObject headers = sent[0].toObject().value("headers").toObject();
        QCOMPARE(headers.value("x-api-key").toString(), QString(test::SandboxProcess::kApiKey));
        QCOMPARE(headers.value("accept").toString(), QString("application/json"));
        // A guest call identifies itself by the API key alone; a bearer token belongs to signed-in
        // calls.
        QVERIFY(!headers.contains("authorization"));

        // authData is optional in the answer, so it is checked before it is dereferenced.
        // guestAnswersRead() covers the answer without it.
        const LoginWithoutJiraResponse login = await(guest->loginWithoutJira(kEmail));
        QVERIFY(login.authData);
        QVERIFY(!login.authData->appAccessToken.isEmpty());
    }

    // Each row is one injected answer and the exact error text the caller must get for it.
    void guestRefusalsAndBadAnswers_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // Success for this call is not the whole 2xx range: a 201 is reported as an error, with
        // the answer's errorMessage as its text.
        QTest::newRow("201 is a refusal")
            << "/api/customers/v2/search" << 201 << QByteArray(R"({"errorMessage":"Try again later"})")
            << "Try again later";
        QTest::newRow("refusal without words")
            << "/api/customers/v2/search" << 400 << QByteArray("{}") << "Unknown error occurred";
        // A 200 whose body lacks a required member is an error too, and the text names the member,
        // what was expected and what was found.
        QTest::newRow("code answer without customer")
            << "/api/customers/v2/search" << 200 << QByteArray(R"({"code":"123456","message":"m"})")
            << "Parsing error: member \"data\": expected an object, found missing";
        // Parsing stops at the very first character, which is reported as offset 1. The status 502
        // does not show in the text, as the body is read first.
        QTest::newRow("not JSON at all") << "/api/customers/v2/search" << 502 << QByteArray("<html>oops")
                                         << "other: not JSON: illegal value at offset 1";
    }
    void guestRefusalsAndBadAnswers() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // The injection is itself sent as JSON, so the body has to go in as text and not as bytes.
        sandbox.inject({{"path", path}, {"status", status}, {"body", QString::fromUtf8(body)}});
        QCOMPARE(errorOf([&] { await(guest->requestAuthCode(kEmail)); }), error);
    }

    void guestAnswersRead() {
        // An empty object is a valid answer to this login: it gives a result without authData and
        // throws nothing.
        sandbox.inject({{"path", "/api/auth/v2/tempLogin"}, {"status", 200}, {"body", "{}"}});
        QVERIFY(!await(guest->loginWithoutJira(kEmail)).authData);

        // The body has all members of the login data except expires_in, so the error can only come
        // from that one.
        sandbox.inject(
            {{"path", "/api/auth/v2/login"},
             {"status", 200},
             {"body",
              R"({"data":{"access_token":"a","refresh_token":"r","token_type":"Bearer","scope":"s"}})"}});
        QVERIFY(errorOf([&] {
                    await(guest->loginWithAtlassianCode("code", kEmail));
                }).startsWith("Parsing error: member \"expires_in\""));
        // For a signed-in call a 401 starts a renewal. For a guest it is an ordinary refusal, so
        // its message must come through and no refresh request may follow.
        sandbox.inject(
            {{"path", "/api/customers/v2/search"}, {"status", 401}, {"body", R"({"errorMessage":"no"})"}});
        QCOMPARE(errorOf([&] { await(guest->requestAuthCode(kEmail)); }), QString("no"));
        QCOMPARE(sandbox.requestsTo("/api/auth/v2/refresh").size(), 0);  // guests never renew
    }

    void projects() {
        QuibbetApiManager board;
        // init() removed the tokens, so the call has to fail on the client's side; the empty
        // request list proves that nothing went out.
        QCOMPARE(errorOf([&] { await(board.fetchQuibbetProjects()); }), QString("No access token available"));
        QCOMPARE(sandbox.requests().size(), 0);

        signInWithTokenLifetime(900);
        const QList<QuibbetProject> projects = await(board.fetchQuibbetProjects());
        QCOMPARE(projects.size(), 2);
        QVERIFY(sandbox.requestsTo("/api/projects/")[0]
                    .toObject()["headers"]
                    .toObject()["authorization"]
                    .toString()
                    .startsWith("Bearer "));

        // A null ticket count is allowed inside _count. The expected record is built from id and
        // name alone.
        sandbox.inject(
            {{"path", "/api/projects/"},
             {"status", 200},
             {"body",
              R"({"message":"m","data":[{"id":"p","name":"N","createdAt":"x","_count":{"tickets":null}}]})"}});
        QCOMPARE(await(board.fetchQuibbetProjects()), (QList<QuibbetProject>{{"p", "N"}}));

        // An empty list and a 404 both end in the same message, so callers never receive an empty
        // project list as a success.
        sandbox.inject(
            {{"path", "/api/projects/"}, {"status", 200}, {"body", R"({"message":"m","data":[]})"}});
        QCOMPARE(errorOf([&] { await(board.fetchQuibbetProjects()); }),
                 QString("No Quibbet board projects available"));
        sandbox.inject({{"path", "/api/projects/"}, {"status", 404}, {"body", "{}"}});
        QCOMPARE(errorOf([&] { await(board.fetchQuibbetProjects()); }),
                 QString("No Quibbet board projects available"));
    }

    void projectListGivesUpAfterTenSeconds() {
        signInWithTokenLifetime(900);
        // The answer comes after 12 seconds, beyond the client's limit of ten, so the two ways of
        // ending can be told apart by the clock.
        sandbox.inject({{"path", "/api/projects/"}, {"delayMs", 12000}});
        QuibbetApiManager board;
        // The spy has to be in place before the call, or it could miss the end of the request. It
        // listens on the network manager shared by the clients.
        QSignalSpy answers(&HttpClient::network(), &QNetworkAccessManager::finished);
        QElapsedTimer clock;
        clock.start();
        // The 20000 ms given to await() lie above both the client's limit and the server's delay,
        // so it is the client that ends the wait.
        QCOMPARE(errorOf([&] { await(board.fetchQuibbetProjects(), 20000); }),
                 QString("No Quibbet board projects available"));
        // Given up at the limit (coarse timers may fire a little early), not at the late answer.
        QVERIFY2(clock.elapsed() >= 9000 && clock.elapsed() < 12000,
                 qPrintable(QString::number(clock.elapsed())));
        // The late answer still ends the request given up on (nothing of it is left behind).
        QTRY_VERIFY_WITH_TIMEOUT(!answers.isEmpty(), 60000);
    }

    // An expired token is still sent for ordinary calls: the 401 triggers the renewal and the same
    // call is then repeated. Uploads differ, see uploadsGoOnceWithAFreshToken().
    void expiredTokenIsRenewedOnceAndTheCallRepeated() {
        signInWithTokenLifetime(-10);
        QuibbetApiManager board;
        QCOMPARE(await(board.fetchQuibbetProjects()).size(), 2);
        QCOMPARE(sandbox.requestsTo("/api/auth/v2/refresh").size(), 1);
        QCOMPARE(sandbox.requestsTo("/api/projects/").size(), 2);  // 401, then the retry
        const QJsonObject renewal = sandbox.requestsTo("/api/auth/v2/refresh")[0].toObject();
        // The renewal must not carry the expired bearer, nor the key that guest calls use.
        QVERIFY(!renewal["headers"].toObject().contains("x-api-key"));
        QVERIFY(!renewal["headers"].toObject().contains("authorization"));
        // The old refresh token was single-use; the new pair is stored.
        QVERIFY(!isJWTTokenExpired(await(SessionManagerWrapper().appToken()).value_or(QString())));
    }

    void concurrentCallsShareOneRenewal() {
        signInWithTokenLifetime(-10);
        // Each manager sits behind a unique_ptr, so its address stays the same when the vector
        // grows; the suspended calls still use their manager. The vector is declared before the
        // calls and therefore outlives them.
        std::vector<std::unique_ptr<QuibbetApiManager>> boards;
        std::vector<QCoro::Task<QList<QuibbetProject>>> calls;
        // A QCoro task starts running when it is called, so all 20 calls are under way before the
        // first one is awaited.
        for (int i = 0; i < 20; ++i) {
            boards.push_back(std::make_unique<QuibbetApiManager>());
            calls.push_back(boards.back()->fetchQuibbetProjects());
        }
        // Tasks can be moved but not copied, and awaiting one uses it up.
        for (auto& call : calls) {
            QCOMPARE(await(std::move(call)).size(), 2);
        }
        // All 20 calls hold the same expired token and the same single-use refresh token. If each
        // renewed by itself, only one could succeed, so they have to wait for a shared renewal.
        QCOMPARE(sandbox.requestsTo("/api/auth/v2/refresh").size(), 1);
    }

    // Answers that must leave the stored tokens alone, each with the log line that explains it.
    // The successful case has a test of its own below.
    void renewalOutcomes_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("renewed");
        QTest::addColumn<QString>("logLine");
        // The status alone does not decide: a 200 carrying an error member counts as a failed
        // renewal.
        QTest::newRow("200 with error")
            << 200 << R"({"error":"revoked"})" << false << "Token refresh error: revoked";
        // Both tokens are required. Storing an access token alone would pair it with a refresh
        // token from an earlier issue.
        QTest::newRow("access token only")
            << 200 << R"({"auth_data":{"appAccessToken":"x"}})" << false << "Invalid token refresh response";
        // Only the fixed start of the log line is given, because the parser's own words follow it.
        QTest::newRow("not JSON") << 502 << "<html>" << false << "App Token refresh exception: ";
    }
    void renewalOutcomes() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(bool, renewed);
        QFETCH(QString, logLine);
        signInWithTokenLifetime(-10);
        const QString before = await(SessionManagerWrapper().appToken()).value_or(QString());
        sandbox.inject({{"path", "/api/auth/v2/refresh"}, {"status", status}, {"body", body}});
        // Declared outside the block so that the result outlives the capture, which should cover
        // the renewal and nothing else.
        std::optional<HttpResponse> outcome;
        {
            LogCapture capture;
            outcome = await(AuthService().refreshAppToken());
        }
        QCOMPARE(bool(outcome), renewed);
        // filter() matches parts of lines, so a prefix is enough. Exactly one match also rules out
        // a failure that is logged twice.
        QVERIFY2(LogCapture::lines().filter(logLine).size() == 1, qPrintable(LogCapture::lines().join('\n')));
        QCOMPARE(await(SessionManagerWrapper().appToken()).value_or(QString()), before);  // nothing stored
    }

    // The counterpart of the "200 with error" row: a complete pair of tokens in the body makes the
    // renewal succeed even under status 500.
    void renewalAnswered500WithTokensSucceeds() {
        signInWithTokenLifetime(-10);
        sandbox.configure({{"tokenLifetimeSeconds", 900}});
        // Issued by the sandbox but not stored, so finding this very token in the session
        // afterwards proves that it came from the injected answer.
        const QJsonObject fresh = sandbox.issueTokens(kEmail);
        sandbox.inject(
            {{"path", "/api/auth/v2/refresh"},
             {"status", 500},
             {"body", QString::fromUtf8(QJsonDocument(QJsonObject{{"auth_data", fresh}}).toJson())}});
        QVERIFY(await(AuthService().refreshAppToken()));
        QCOMPARE(await(SessionManagerWrapper().appToken()),
                 std::optional<QString>(fresh["appAccessToken"].toString()));
    }

    // Guards against endless renewing. The lifetime stays at -10, so every renewed token is
    // refused as well: the first call and two repeats make three requests, then the 401 reaches
    // the caller. signInWithTokenLifetime() would not do here, as it sets the lifetime back to
    // 900.
    void everRenewedButExpiredSendsThreeTimes() {
        sandbox.configure({{"tokenLifetimeSeconds", -10}});
        storeTokens(sandbox.issueTokens(kEmail));
        sandbox.clearRequests();
        QuibbetAuthApiManager account;
        QCOMPARE(errorOf([&] { await(account.fetchCurrentVersion()); }), QString("Status code: 401"));
        QCOMPARE(sandbox.requestsTo("/api/general/versions").size(), 3);
    }

    // No request goes out with an empty bearer: the renewal comes first, and
    // with nothing to renew from the call is refused unsent, as a 401.
    void withoutAnyTokenNothingIsSent() {
        {
            // Only the call itself is captured; the lines are kept and can be read after the
            // capture has ended.
            LogCapture capture;
            QuibbetAuthApiManager account;
            QCOMPARE(errorOf([&] { await(account.deleteAccount()); }),
                     QString("Failed to delete account with status code: 401"));
        }
        // The count covers all paths, so no refresh request was tried either.
        QCOMPARE(sandbox.requests().size(), 0);
        QVERIFY(LogCapture::lines().contains("No app refresh token available"));
        // The 401 is made by the client itself, yet it is logged like one from the server, with
        // method and address.
        QVERIFY(LogCapture::lines()
                    .filter(QRegularExpression("^Handler intercepted 401 : DELETE http://127.0.0.1"))
                    .size() == 1);
        // Requests are logged, but the API key must not appear in any line.
        QVERIFY(!LogCapture::lines().join('\n').contains(test::SandboxProcess::kApiKey));
    }

    void withoutAnAccessTokenTheRenewalComesFirst() {
        signInWithTokenLifetime(900);
        // Only the access token goes; the refresh token stays and makes the renewal possible.
        await(KeychainStore::remove("app_mToken"));
        QuibbetAuthApiManager account;
        QCOMPARE(await(account.fetchCurrentVersion()), QString("1.0.0"));
        QCOMPARE(sandbox.requestsTo("/api/auth/v2/refresh").size(), 1);
        const QJsonArray sent = sandbox.requestsTo("/api/general/versions");
        // One request and not two: the call waited for the renewal and did not first collect a
        // 401.
        QCOMPARE(sent.size(), 1);
        // Read after the call, so that the header is compared with the token the renewal stored.
        const QString renewed = await(SessionManagerWrapper().appToken()).value_or(QString());
        QVERIFY(!renewed.isEmpty());
        QCOMPARE(sent[0].toObject()["headers"].toObject()["authorization"].toString(), "Bearer " + renewed);
    }

    void transportErrorsAreNotRetried() {
        signInWithTokenLifetime(900);
        // Qt itself resends once when a kept-alive connection drops; our layer adds no retry.
        sandbox.inject({{"path", "/api/general/versions"}, {"hangUp", true}, {"count", 3}});
        // Three hang-ups are ordered so that one more attempt would fail too and show up in the
        // count, and could not succeed unnoticed.
        QuibbetAuthApiManager account;
        // errorOf() gives "no error" when nothing is thrown. The actual wording comes from the
        // network layer, so it is not compared.
        QVERIFY(errorOf([&] { await(account.fetchCurrentVersion()); }) != "no error");
        QVERIFY(sandbox.requestsTo("/api/general/versions").size() <= 2);
    }

    void ticketsAndUploads() {
        signInWithTokenLifetime(900);
        QuibbetApiManager board;
        const QString project = await(board.fetchQuibbetProjects()).first().id;
        // Without labels the member must be left out of the body altogether.
        const QuibbetTicket plain = await(
            board.createQuibbetTicket("Steps", std::nullopt, QuibbetTicketPriority::high, project, "Crash"));
        QVERIFY(!plain.id.isEmpty());
        QVERIFY(
            !sandbox.requestsTo("/api/tickets/create")[0].toObject()["body"].toString().contains("labels"));
        await(board.createQuibbetTicket("Steps", QStringList{"ui"}, QuibbetTicketPriority::low, project,
                                        "Labelled"));
        // Index 1 is the second create request since sign-in. The comparison at the end of the
        // body also fixes labels as its last member.
        QVERIFY(sandbox.requestsTo("/api/tickets/create")[1].toObject()["body"].toString().endsWith(
            R"("labels":["ui"]})"));

        QTemporaryDir files;
        // The two names cover a suffix in capitals and a file without any suffix.
        const QString png = files.filePath("Shot.PNG");
        const QString readme = files.filePath("README");
        // The QFile lives for one pass of the loop, and its destructor writes out and closes the
        // file before the upload reads it.
        for (const auto& [path, bytes] :
             {std::pair{png, QByteArray(200000, 'p')}, std::pair{readme, QByteArray("read me")}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        await(board.addAttachmentsToTicket(plain.id, {png, readme}));
        // The parts arrive in the order of the path list, so index 0 is the picture and index 1
        // the README.
        const QJsonArray parts =
            sandbox.requestsTo("/api/tickets/" + plain.id + "/attachments")[0].toObject()["parts"].toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0]["name"].toString(), QString("files"));
        QCOMPARE(parts[0]["filename"].toString(), QString("Shot.PNG"));
        QCOMPARE(parts[0]["contentType"].toString(), QString("image/png"));
        // The full size shows that the larger file arrived uncut.
        QCOMPARE(parts[0]["size"].toInt(), 200000);
        QCOMPARE(parts[1]["filename"].toString(), QString("README"));
        QCOMPARE(parts[1]["contentType"].toString(), QString("application/octet-stream"));

        // The file was never created, so the failure is a local one. Only its start is compared.
        QVERIFY(errorOf([&] {
                    await(board.addAttachmentsToTicket(plain.id, {files.filePath("gone.png")}));
                }).startsWith("Cannot read"));
        sandbox.inject({{"path", "/api/tickets/create"}, {"status", 500}, {"body", "{}"}});
        QCOMPARE(errorOf([&] {
                     await(board.createQuibbetTicket("d", {}, QuibbetTicketPriority::low, project, "t"));
                 }),
                 QString("Failed to create ticket with status code: 500"));
    }

    // An upload is sent once, so an expired token is renewed before it goes;
    // without any token it is refused before anything is sent.
    void uploadsGoOnceWithAFreshToken() {
        // The project and the ticket are made with a good token first, so that the later counts
        // contain nothing but the upload and its renewal.
        signInWithTokenLifetime(900);
        QuibbetApiManager board;
        const QString project = await(board.fetchQuibbetProjects()).first().id;
        const QString ticket =
            await(board.createQuibbetTicket("d", std::nullopt, QuibbetTicketPriority::low, project, "t")).id;
        QTemporaryDir files;
        const QString note = files.filePath("note.txt");
        QFile file(note);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("seen twice");
        // Closed by hand because the file object lives on to the end of the test; unwritten bytes
        // would be missing from the upload.
        file.close();
        const QString path = "/api/tickets/" + ticket + "/attachments";

        // Swaps in an expired token and empties the request list.
        signInWithTokenLifetime(-10);
        await(board.addAttachmentsToTicket(ticket, {note}));
        QCOMPARE(sandbox.requestsTo("/api/auth/v2/refresh").size(), 1);
        const QJsonArray sent = sandbox.requestsTo(path);
        // An ordinary call would show two requests here, the refused one and its repeat. For an
        // upload the token's expiry is checked beforehand.
        QCOMPARE(sent.size(), 1);
        const QString renewed = await(SessionManagerWrapper().appToken()).value_or(QString());
        QVERIFY(!isJWTTokenExpired(renewed));
        QCOMPARE(sent[0].toObject()["headers"].toObject()["authorization"].toString(), "Bearer " + renewed);

        // The refresh token is still stored, but an upload renews only an expired access token,
        // not an absent one: it fails at once, without even a refresh request.
        sandbox.clearRequests();
        await(KeychainStore::remove("app_mToken"));
        QCOMPARE(errorOf([&] { await(board.addAttachmentsToTicket(ticket, {note})); }),
                 QString("No access token available"));
        QCOMPARE(sandbox.requests().size(), 0);
    }

    void versionAndAccount() {
        signInWithTokenLifetime(900);
        QuibbetAuthApiManager account;
        QCOMPARE(await(account.fetchCurrentVersion()), QString("1.0.0"));
        // An answer without a version is no error; the caller gets a fixed text, which the version
        // comparison treats as nothing new.
        sandbox.inject({{"path", "/api/general/versions"}, {"status", 200}, {"body", R"({"data":{}})"}});
        QCOMPARE(await(account.fetchCurrentVersion()), QString("No version"));
        // A customer of its own, because the account is gone afterwards and the other tests still
        // need kEmail.
        sandbox.createCustomer("leaving@example.com");
        storeTokens(sandbox.issueTokens("leaving@example.com"));
        // Nothing is returned to compare: the test passes if no exception is thrown.
        await(account.deleteAccount());  // 204
    }

    void updateCheck() {
        signInWithTokenLifetime(900);
        QList<QUrl> opened;
        // The opener keeps a pointer to the local list, so it has to be replaced before this
        // function returns; the reset at the end does that.
        PlatformServices::instance().setUrlOpener(std::make_unique<RecordingOpener>(&opened));
        QStringList console;
        setConsoleSink([&](const QString& line) { console << line; });
        // A marker left by an earlier run on the same day would suppress the first offer.
        QSettings("quibbet", "preferences").clear();

        // The prompts make their dialogs children of this widget, which is how the test finds them
        // by object name.
        QWidget screen;
        screen.show();
        // From 1.2.3 to 1.2.4 only the last part differs, which gives the optional dialog.
        sandbox.configure({{"appVersion", "1.2.4"}});
        UpdatePrompt prompt(&screen);
        await(prompt.checkForUpdate("1.2.3"));
        QCOMPARE(console.last(), QString("Now: 1.2.3 | SERVER: 1.2.4 | Different: true"));
        auto* optional = screen.findChild<ui::AppDialog*>("optionalUpdate");
        QVERIFY(optional);
        QCOMPARE(optional->titleText(), QString("New version available"));
        // The marker is kept under today's date and holds the version that was offered.
        QCOMPARE(QSettings("quibbet", "preferences")
                     .value(UpdateChecker::dayMarkerKey(QDate::currentDate()))
                     .toString(),
                 QString("1.2.4"));
        // A new prompt object remembers nothing, so it is the stored marker for 1.2.4 that
        // prevents a second dialog.
        await(UpdatePrompt(&screen).checkForUpdate("1.2.3"));
        QCOMPARE(console.last(), QString("Dialog is presented 1.2.4."));
        optional->cancelButton()->click();

        // A change in the second part makes the update mandatory, and the marker already written
        // today does not hold it back.
        sandbox.configure({{"appVersion", "1.3.0"}});
        await(UpdatePrompt(&screen).checkForUpdate("1.2.3"));
        auto* mandatory = screen.findChild<ui::AppDialog*>("mandatoryUpdate");
        QVERIFY(mandatory);
        mandatory->confirmButton()->click();
        QCOMPARE(opened.size(), 1);
        QVERIFY(mandatory->isVisible());  // stays until the app quits
        // Without a browser the address is shown over the dialog, usable there.
        ui::LinkFallbackDialog::install();
        // From here on opening fails, so the same button leads to the fallback. It is looked up
        // among the children of the mandatory dialog, not of the screen.
        QList<QUrl> tried;
        PlatformServices::instance().setUrlOpener(std::make_unique<test::FailingOpener>(&tried));
        mandatory->confirmButton()->click();
        auto* fallback = mandatory->findChild<ui::LinkFallbackDialog*>();
        QVERIFY(fallback && fallback->isVisible());
        QCOMPARE(fallback->url(), AppConfig::instance().websiteUrl());
        QCOMPARE(tried, QList<QUrl>({AppConfig::instance().websiteUrl()}));
        fallback->close();
        PlatformServices::instance().setUrlOpener(std::make_unique<RecordingOpener>(&opened));
        // Escape closes an ordinary QDialog; this one has to ignore it.
        QTest::keyClick(mandatory, Qt::Key_Escape);
        QVERIFY(mandatory->isVisible());

        // The server's 1.2.2 is older than 1.10.0, as 2 is less than 10 when compared as numbers.
        // The count stays at one, the dialog from before.
        sandbox.configure({{"appVersion", "1.2.2"}});
        await(UpdatePrompt(&screen).checkForUpdate("1.10.0"));
        QCOMPARE(screen.findChildren<ui::AppDialog*>("mandatoryUpdate").size(), 1);  // nothing new

        // A failed check ends in a console line; it neither throws nor shows a dialog.
        sandbox.inject({{"path", "/api/general/versions"}, {"status", 500}, {"body", "{}"}});
        await(UpdatePrompt(&screen).checkForUpdate("1.2.3"));
        QCOMPARE(console.last(), QString("Error checking update: Status code: 500"));

        // The check itself, without a screen: the offer is made before the
        // day's marker is written, and an ordinary one once per checker.
        QSettings("quibbet", "preferences").clear();
        sandbox.configure({{"appVersion", "1.2.5"}});
        UpdateChecker checker;
        QList<UpdateOffer> offered;
        QStringList markerWhenOffered;
        // Reads the marker at the moment of the offer; the empty string expected below means that
        // it was not yet written.
        const auto show = [&](UpdateOffer offer) {
            offered << offer;
            markerWhenOffered << QSettings("quibbet", "preferences")
                                     .value(UpdateChecker::dayMarkerKey(QDate::currentDate()))
                                     .toString();
        };
        QCOMPARE(await(checker.checkForUpdate("1.2.3", show)), UpdateOffer::Optional);
        QCOMPARE(offered, QList<UpdateOffer>({UpdateOffer::Optional}));
        QCOMPARE(markerWhenOffered, QStringList({QString()}));
        // With the marker gone, only the checker's own memory can hold back a second optional
        // offer.
        QSettings("quibbet", "preferences").clear();
        QCOMPARE(await(checker.checkForUpdate("1.2.3", show)), UpdateOffer::None);
        // That memory does not apply to mandatory offers: the same checker still reports 2.0.0.
        sandbox.configure({{"appVersion", "2.0.0"}});
        QCOMPARE(await(checker.checkForUpdate("1.2.3", show)), UpdateOffer::Mandatory);
        QCOMPARE(offered, QList<UpdateOffer>({UpdateOffer::Optional, UpdateOffer::Mandatory}));
        // The sink refers to the local list, so it must be removed before the list goes out of
        // scope.
        setConsoleSink({});
        PlatformServices::instance().reset();
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it.
QUIBBET_TEST_MAIN(TestBackend)
#include "tst_backend.moc"
