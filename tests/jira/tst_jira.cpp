/*
 * Exercises the Jira connection against a sandbox process: sign-in, token renewal, reading of
 * projects, fields and boards, and publishing of issues with attachments. initTestCase() starts
 * the sandbox, points the app at it and finds one site with projects and one without; init() then
 * clears injected answers and stores a fresh pair of tokens for the coming test. A test shapes the
 * sandbox with configure() or inject(), runs a service call to its end through await(), and checks
 * the result, the stored tokens and the requests the sandbox recorded. Recorded requests and log
 * lines are shared, so init() clears them, and several tests clear the requests again before the
 * step they count.
 */
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrlQuery>

#include "await.h"
#include "backend/auth_service.h"
#include "backend/network_errors.h"
#include "core/app_config.h"
#include "core/file_io.h"
#include "core/json.h"
#include "core/logging.h"
#include "core/platform_services.h"
#include "jira/atlassian_authorization.h"
#include "jira/atlassian_manager.h"
#include "jira/auth_manager.h"
#include "jira/jira_services.h"
#include "persistence/keychain_store.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "platform/single_instance.h"
#include "sandbox_process.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::errorOf;
using quibbet::test::LogCapture;
using quibbet::test::RecordingOpener;

namespace {

// The customer that initTestCase() creates in the sandbox; the browser sign-ins below use it.
const QString kEmail = "dev@example.com";

}  // namespace

// The site ids are learned once and stay for the whole run. The stored tokens are replaced before
// each test, so a test may expire or remove them without putting them back.
class TestJira : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    // The addresses the app would have opened in a browser. The RecordingOpener holds a pointer to
    // this list, so the list is cleared between tests and has to stay where it is.
    QList<QUrl> opened;
    QString cloudId;       // the site with projects
    QString emptyCloudId;  // the site without
    QTemporaryDir files;

    // Stores a pair of tokens issued by the sandbox's control address, which skips the browser.
    // The tokens get the lifetime configured at that moment, so a test that wants an expired one
    // sets the lifetime first and calls this afterwards.
    void connectDirectly() {
        const QJsonObject tokens = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
        // The two tokens live in different stores: the access token with the session, the refresh
        // token in secure storage. Tests that compare them before and after a renewal read both.
        await(SessionManagerWrapper().setToken(tokens["access_token"].toString()));
        QVERIFY(await(SecureStorageManager::instance().setRefreshToken(tokens["refresh_token"].toString())));
        AccountService::instance().startAuthorization();  // ends any Jira sign-out
    }
    // A failed read, std::nullopt, becomes an empty list here and cannot be told from a site
    // without projects. Tests about refusals therefore call the service directly.
    QList<JiraProject> projects() {
        return await(ReadProjectsService().getProjects(cloudId)).value_or(QList<JiraProject>{});
    }
    // Reads the list from the site on each call. Without a match the result is a default-built
    // project, so a caller that cannot be sure of the key checks the id before using it.
    JiraProject projectWithKey(const QString& key) {
        for (const JiraProject& p : projects()) {
            if (p.key == key) {
                return p;
            }
        }
        return {};
    }

    // A bug of the WEB project, as the form would send it.
    Issue webIssue(const QString& summary) {
        // The ids of the project and of its first issue type are read from the site, which adds
        // requests to the sandbox's record. A test that counts requests builds its issue before
        // clearing them. The WEB project has to exist and offer at least one type, since both
        // results are used unchecked.
        const JiraProject web = projectWithKey("WEB");
        Issue issue;
        issue.issueFields.projectId = *web.id;
        issue.issueFields.issueTypeId = *await(IssuesService().getIssueTypes(*web.id, cloudId))->first().id;
        issue.issueFields.summary = summary;
        issue.issueFields.description = IssueDescription::fromText("Press it twice.");
        return issue;
    }
    // "shot.png" of `size` bytes, in a folder of the test's own; empty when
    // it could not be written.
    QString writtenShot(qsizetype size) {
        // The path is the same for each call, so a later call replaces the earlier file.
        const QString path = files.filePath("shot.png");
        QFile shot(path);
        // A short write and a failed one (-1) both differ from `size` and give the empty string.
        // The file is closed when `shot` goes out of scope, so its content is complete by the time
        // the caller has the path.
        return shot.open(QIODevice::WriteOnly) && shot.write(QByteArray(size, 'x')) == size ? path
                                                                                            : QString();
    }
    QString sandboxIssueId() {
        // Needs a working token, so a test calls this before it lets the tokens expire.
        return await(AtlassianApiManager().createIssue(webIssue("Upload target").toJson(), cloudId)).id;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        // Replaces the real opener before any sign-in is launched, so no browser window appears
        // during the tests.
        PlatformServices::instance().setUrlOpener(std::make_unique<RecordingOpener>(&opened));
        sandbox.createCustomer(kEmail);
        connectDirectly();
        // The sandbox offers two sites. The one named "Acme" has the projects, and the conditional
        // expression selects which member receives the id.
        for (const JiraWorkspace& site : await(AtlassianManager::instance().fetchJiraWorkspaces())) {
            (site.name == "Acme" ? cloudId : emptyCloudId) = site.id;
        }
        // The ids become part of the request paths, so nothing later could work with an empty one.
        // When initTestCase() fails, Qt Test runs none of the test functions.
        QVERIFY(!cloudId.isEmpty() && !emptyCloudId.isEmpty());
    }
    void init() {
        // Answers that an earlier test injected but never used up must not be served to this one.
        sandbox.control("POST", "/__control/clear-injections");
        // The lifetime comes before connectDirectly(), since it applies to tokens issued after it.
        // A test may end with it still at -10, and the new tokens would then be expired from the
        // start.
        sandbox.configure({{"atlassianTokenLifetimeSeconds", 3600}});
        connectDirectly();
        // The records are emptied after connecting, so the preparation itself does not turn up in
        // a test's counts.
        sandbox.clearRequests();
        LogCapture::lines().clear();
        opened.clear();
    }

    void wholeConnectionThroughTheBrowser() {
        // Both stored tokens go first, so the ones found at the end can only come from this
        // sign-in.
        await(KeychainStore::remove("mToken"));
        await(KeychainStore::remove("refresh_token"));
        // The spaces around the address must be trimmed: the stored address is compared with the
        // plain one further down.
        await(AuthManager::instance().requestAuthCode("  " + kEmail + " "));  // keeps the customer
        QVERIFY(AuthManager::instance().launchAtlassianOauth());
        QCOMPARE(opened.size(), 1);
        // Plays the part of the browser and returns the address the user would be sent back to,
        // with the code and the state in its query.
        const QUrl redirect = test::followAuthorization(opened[0]);
        QCOMPARE(redirect.scheme(), QString("quibbet"));

        // The browser hands the address to the running app.
        SingleInstanceUrlService intake;
        // The listener has to be up before the address is handed over, as handOver() needs a
        // running instance to deliver to.
        QVERIFY(intake.listen());
        QSignalSpy received(&intake, &UrlSchemeService::urlReceived);
        // The address travels fully encoded, so escaped characters in the code and the state
        // survive the way. They are decoded once, when the query items are read.
        QVERIFY(SingleInstanceUrlService::handOver(redirect.toString(QUrl::FullyEncoded)));
        QTRY_COMPARE(received.size(), 1);
        const QUrlQuery query{QUrl(received[0][0].toString())};
        // The state has to match the sign-in launched above; this comes before the code is
        // exchanged.
        QVERIFY(AccountService::instance().acceptCallback(query.queryItemValue("state", QUrl::FullyDecoded)));

        const LoginWithAtlassianCodeResponse answer = await(
            AuthManager::instance().loginWithAtlassianCode(query.queryItemValue("code", QUrl::FullyDecoded)));
        QVERIFY(answer.authData);
        // The token must not only be returned but also stored, as later calls read it from the
        // store.
        QCOMPARE(await(SessionManagerWrapper().token()), std::optional<QString>(answer.data.accessToken));
        QCOMPARE(await(SessionManagerWrapper().userEmail()), std::optional<QString>(kEmail));
        const QList<JiraWorkspace> sites = await(AtlassianManager::instance().fetchJiraWorkspaces());
        QCOMPARE(sites.size(), 2);
        // Fetching stores the list as well, so the stored copy equals the one just returned.
        QCOMPARE(await(AtlassianManager::instance().jiraWorkspaces()), sites);
        // The code was single-use.
        QVERIFY(errorOf([&] {
                    // errorOf() gives "no error" when nothing was thrown, so any other text means
                    // that the second exchange failed.
                    await(AuthManager::instance().loginWithAtlassianCode(query.queryItemValue("code")));
                }) != "no error");
    }

    // The browser's answer is taken in by the account's coordinator itself,
    // with no screen built: a forged state is refused before anything is
    // sent, and the real one still goes through afterwards.
    void authorizationIsCompletedWithoutAScreen() {
        // The token and the site list are removed, so their presence afterwards shows that the
        // completion itself stored them.
        await(KeychainStore::remove("mToken"));
        await(SecureStorageManager::instance().clearJiraWorkspaces());
        await(AuthManager::instance().requestAuthCode(kEmail));
        QVERIFY(AuthManager::instance().launchAtlassianOauth());
        QCOMPARE(opened.size(), 1);
        const QUrlQuery query{test::followAuthorization(opened[0])};
        const QString code = query.queryItemValue("code", QUrl::FullyDecoded);
        const QString state = query.queryItemValue("state", QUrl::FullyDecoded);
        // Drops what the authorization steps above sent. The record must still be empty after the
        // forged attempt.
        sandbox.clearRequests();

        QCOMPARE(
            errorOf([&] { await(AuthManager::instance().completeAtlassianAuthorization(code, "forged")); }),
            QString("The authorization answer does not match a pending sign-in"));
        QVERIFY(sandbox.requests().isEmpty());

        const QList<JiraWorkspace> sites =
            await(AuthManager::instance().completeAtlassianAuthorization(code, state));
        // One call covers the exchange of the code and the fetching of the sites. The earlier test
        // takes these steps one by one.
        QCOMPARE(sites.size(), 2);
        QCOMPARE(await(AtlassianManager::instance().jiraWorkspaces()), sites);
        QVERIFY(await(SessionManagerWrapper().token()));
        QCOMPARE(AuthManager::instance().customer()->email, kEmail);
        // Accepted once: the same answer again is refused.
        QCOMPARE(errorOf([&] { await(AuthManager::instance().completeAtlassianAuthorization(code, state)); }),
                 QString("The authorization answer does not match a pending sign-in"));
    }

    void exchangeWithoutAppTokensKeepsThem() {
        await(AuthManager::instance().requestAuthCode(kEmail));
        await(SessionManagerWrapper().setAppToken("app-before"));
        // This answer has Atlassian's tokens but none for the app itself. It takes the place of
        // the real exchange, which is why any code will do in the call below.
        sandbox.inject(
            {{"path", "/api/auth/v2/login"},
             {"status", 200},
             {"body",
              R"({"data":{"access_token":"at","refresh_token":"rt","expires_in":3600,"token_type":"Bearer","scope":"s"}})"}});
        QVERIFY(!await(AuthManager::instance().loginWithAtlassianCode("any")).authData);
        // Without new app tokens authData is false and the earlier app token stays. The Atlassian
        // token from the same answer is stored all the same.
        QCOMPARE(await(SessionManagerWrapper().appToken()), std::optional<QString>("app-before"));
        QCOMPARE(await(SessionManagerWrapper().token()), std::optional<QString>("at"));
    }

    // What Atlassian's renewal answers leave stored. Its refresh tokens
    // rotate, but an answer may leave the new one out: the one sent is then
    // still the valid one, kept for the next renewal.
    void renewalAnswers_data() {
        QTest::addColumn<QString>("answer");  // a fixture file, or the body itself
        QTest::addColumn<bool>("renewed");
        QTest::addColumn<QString>("access");   // stored afterwards; empty: as before
        QTest::addColumn<QString>("refresh");  // stored afterwards; empty: as before
        QTest::newRow("a new pair") << "token-refresh.json" << true << "test-access-token"
                                    << "test-refresh-token";
        QTest::newRow("refresh token left out")
            << "token-refresh-without-refresh-token.json" << true << "fresh"
            << "";
        QTest::newRow("only the access token") << "token-refresh-minimal.json" << true << "aviato"
                                               << "";
        // The answer does bring a refresh token, but without an access token nothing of it is
        // kept: "rt-new" must not replace the stored one.
        QTest::newRow("no access token")
            << R"({"refresh_token":"rt-new","token_type":"bearer"})" << false << ""
            << "";
    }
    void renewalAnswers() {
        QFETCH(QString, answer);
        QFETCH(bool, renewed);
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        const QByteArray body = answer.endsWith(".json")
                                    ? readWholeFile(QStringLiteral(QUIBBET_FIXTURES "/") + answer)
                                    : answer.toUtf8();
        // Stops here if the fixture could not be read. An empty body would otherwise pass for one
        // more kind of answer.
        QVERIFY(!body.isEmpty());
        // Taken before the renewal, because an empty expectation in the data means "still this
        // value".
        const std::optional<QString> accessBefore = await(SessionManagerWrapper().token());
        const std::optional<QString> refreshBefore =
            await(SecureStorageManager::instance().getRefreshToken());
        QVERIFY(refreshBefore);
        sandbox.inject({{"path", "/oauth/token"}, {"status", 200}, {"body", QString::fromUtf8(body)}});
        std::optional<HttpResponse> outcome;
        {
            // Captures during the renewal only. The lines are kept in a static list and can be
            // read after the capture has ended.
            LogCapture capture;
            outcome = await(AuthService().refreshToken());
        }
        QCOMPARE(outcome.has_value(), renewed);
        QCOMPARE(await(SessionManagerWrapper().token()),
                 access.isEmpty() ? accessBefore : std::optional<QString>(access));
        QCOMPARE(await(SecureStorageManager::instance().getRefreshToken()),
                 refresh.isEmpty() ? refreshBefore : std::optional<QString>(refresh));
        // The refused answer ends the test here, since there is no renewed token to follow up.
        if (!renewed) {
            QVERIFY2(LogCapture::lines().contains("Invalid token refresh response"),
                     qPrintable(LogCapture::lines().join('\n')));
            return;
        }
        if (refresh.isEmpty()) {
            // The kept token is what the next renewal sends, and Atlassian takes it.
            sandbox.clearRequests();
            // The injected answer has been used up, so the sandbox itself handles this renewal. It
            // succeeds only if the token that was kept is still accepted.
            QVERIFY(await(AuthService().refreshToken()));
            const QJsonArray sent = sandbox.requestsTo("/oauth/token");
            QCOMPARE(sent.size(), 1);
            QCOMPARE(
                json::parseObject(sent[0].toObject()["body"].toString().toUtf8())["refresh_token"].toString(),
                *refreshBefore);
        }
    }

    void refusedRenewalStoresNothing() {
        // A negative lifetime issues tokens that ran out 10 seconds ago, so the first call that
        // uses one has to renew it.
        sandbox.configure({{"atlassianTokenLifetimeSeconds", -10}});
        connectDirectly();
        const auto before = await(SessionManagerWrapper().token());
        sandbox.inject(
            {{"path", "/oauth/token"},
             {"status", 400},
             {"body",
              R"({"error":"invalid_grant","error_description":"Unknown or invalid refresh token."})"}});
        {
            LogCapture capture;
            // The failed renewal reaches the caller as a missing result, not as an exception.
            QCOMPARE(await(ReadProjectsService().getProjects(cloudId)), std::nullopt);
        }
        QVERIFY2(LogCapture::lines().contains("Token refresh error: invalid_grant"),
                 qPrintable(LogCapture::lines().join('\n')));
        // The old access token stays although it has expired: a refused renewal neither clears nor
        // replaces it.
        QCOMPARE(await(SessionManagerWrapper().token()), before);
    }

    void expiredTokenIsRenewedAndTheCallRepeated() {
        sandbox.configure({{"atlassianTokenLifetimeSeconds", -10}});
        connectDirectly();
        // Only the pair issued between the two settings is expired. The renewed token needs a
        // normal lifetime, or the repeated call would be refused like the first.
        sandbox.configure({{"atlassianTokenLifetimeSeconds", 3600}});
        sandbox.clearRequests();
        // The caller notices nothing of the renewal: the projects arrive as the result of a single
        // call.
        QVERIFY(!projects().isEmpty());
        // Exactly one renewal is allowed, so repeating the call must not start another.
        QCOMPARE(sandbox.requestsTo("/oauth/token").size(), 1);
        const QJsonObject renewal =
            json::parseObject(sandbox.requestsTo("/oauth/token")[0].toObject()["body"].toString().toUtf8());
        // The body has exactly four fields, so adding or dropping one fails here.
        QCOMPARE(renewal.keys().size(), 4);
        QCOMPARE(renewal["grant_type"].toString(), QString("refresh_token"));
    }

    // After a Jira sign-out there is no token and nothing to renew it from:
    // calls and uploads alike are refused before they are sent.
    void afterJiraSignOutNothingIsSent() {
        // A selection is made first so that its survival of the sign-out can be seen. The current
        // user, in contrast, is forgotten.
        await(AtlassianManager::instance().setSelectedWorkspace({cloudId, "Acme", "https://acme", {}}));
        await(AtlassianManager::instance().logoutFromJira());
        QVERIFY(await(AtlassianManager::instance().selectedWorkspace()));  // the selection survives
        QCOMPARE(await(AtlassianManager::instance().currentJiraUser()), std::nullopt);
        const QString shot = writtenShot(500);
        QVERIFY(!shot.isEmpty());
        // The sign-out may have sent requests of its own; they are dropped so that the count below
        // covers just the two calls.
        sandbox.clearRequests();
        HttpResponse upload;
        {
            LogCapture capture;
            QCOMPARE(await(ReadProjectsService().getProjects(cloudId)), std::nullopt);
            // The issue need not exist, as the upload must be stopped before it reaches the site.
            upload = await(IssuesService().uploadFileToJira(shot, "10000", cloudId, 1, "shot.png"));
        }
        // This 401 is no answer from the site: the app fills it in when it has no token. `sent` is
        // what tells the two apart.
        QCOMPARE(upload.status, 401);
        QVERIFY(!upload.sent);
        QCOMPARE(sandbox.requests().size(), 0);
        // One line from the read and one from the upload, as either looks for a refresh token on
        // its own.
        QCOMPARE(LogCapture::lines().filter("No refresh token available").size(), 2);
        QVERIFY(LogCapture::lines().contains(
            "Not sent without a token: POST " +
            AtlassianUriBuilder::jira(cloudId, "/rest/api/3/issue/10000/attachments").toString()));
    }

    // An upload goes once: an expired token is renewed before it, not after.
    void uploadWithAnExpiredTokenIsRenewedFirst() {
        // The issue is created while the token is still valid, so its creation does not cause the
        // renewal that is counted below.
        const QString id = sandboxIssueId();
        sandbox.configure({{"atlassianTokenLifetimeSeconds", -10}});
        connectDirectly();
        sandbox.configure({{"atlassianTokenLifetimeSeconds", 3600}});
        sandbox.clearRequests();
        const QString shot = writtenShot(500);
        QVERIFY(!shot.isEmpty());
        const HttpResponse uploaded =
            await(IssuesService().uploadFileToJira(shot, id, cloudId, 1, "shot.png"));
        QCOMPARE(uploaded.status, 200);
        // One renewal and, further down, one upload. If the upload had gone out with the expired
        // token first, there would be two requests for the attachment.
        QCOMPARE(sandbox.requestsTo("/oauth/token").size(), 1);
        const QJsonArray sent =
            sandbox.requestsTo("/ex/jira/" + cloudId + "/rest/api/3/issue/" + id + "/attachments");
        QCOMPARE(sent.size(), 1);
        // The store now holds the renewed token, and the upload must carry that one and not the
        // token from before.
        const QString renewed = await(SessionManagerWrapper().token()).value_or(QString());
        QCOMPARE(sent[0].toObject()["headers"].toObject()["authorization"].toString(), "Bearer " + renewed);
    }

    void readCallsOnRefusal_data() {
        // The word selects both the path to refuse and the branch to run, so a new row needs an
        // entry in `paths` and a branch of its own.
        QTest::addColumn<QString>("call");
        QTest::newRow("projects") << "projects";
        QTest::newRow("issue types") << "types";
        QTest::newRow("fields") << "fields";
        QTest::newRow("user search") << "users";
        QTest::newRow("members") << "members";
        QTest::newRow("labels") << "labels";
        QTest::newRow("boards") << "boards";
        QTest::newRow("attachment settings") << "attachments";
    }
    void readCallsOnRefusal() {
        QFETCH(QString, call);
        const QString prefix = "/ex/jira/" + cloudId;
        // The ids 1 and 2 in the "fields" path are the ones passed to getCreateScreen() below. If
        // they differed, the injected refusal would not meet the request.
        const QMap<QString, QString> paths{{"projects", "/rest/api/3/project/search"},
                                           {"types", "/rest/api/3/issuetype/project"},
                                           {"fields", "/rest/api/3/issue/createmeta/1/issuetypes/2"},
                                           {"users", "/rest/api/3/user/search"},
                                           {"members", "/rest/api/3/user/assignable/search"},
                                           {"labels", "/rest/api/3/label"},
                                           {"boards", "/rest/agile/1.0/board"},
                                           {"attachments", "/rest/api/3/attachment/meta"}};
        // A refusal must not reach the caller as an exception. Calls with an optional result give
        // std::nullopt, the others an empty list.
        sandbox.inject({{"path", QString(prefix + paths[call])},
                        {"status", 403},
                        {"body", R"({"errorMessages":["No"],"errors":{}})"}});
        IssuesService issues;
        if (call == "projects") {
            QCOMPARE(await(ReadProjectsService().getProjects(cloudId)), std::nullopt);
        } else if (call == "types") {
            QVERIFY(!await(issues.getIssueTypes("1", cloudId)));
        } else if (call == "fields") {
            QVERIFY(!await(issues.getCreateScreen("1", "2", cloudId)));
        } else if (call == "users") {
            QVERIFY(await(issues.searchUsers("dan", cloudId)).isEmpty());
        } else if (call == "members") {
            {
                LogCapture capture;
                QVERIFY(await(issues.getProjectMembers("1", cloudId)).isEmpty());
            }
            // A refused member search still logs its count, here 0. The text is compared as it is
            // logged, spelling included.
            QVERIFY(LogCapture::lines().contains("actors lenghts : 0"));
        } else if (call == "labels") {
            QVERIFY(await(issues.getLabels(cloudId)).isEmpty());
        } else if (call == "attachments") {
            QCOMPARE(await(issues.getAttachmentSettings(cloudId)).has_value(), false);
        } else {
            // Only "boards" is left for this branch. A row without a branch of its own would end
            // up here as well.
            QVERIFY(await(ReadBoardsService().getBoards("WEB", cloudId)).isEmpty());
        }
    }

    void formDataFromTheSite() {
        const JiraProject web = projectWithKey("WEB");
        QVERIFY(web.id);
        IssuesService issues;
        const auto types = await(issues.getIssueTypes(*web.id, cloudId));
        QVERIFY(types && !types->isEmpty());
        const QJsonObject sent =
            sandbox.requestsTo("/ex/jira/" + cloudId + "/rest/api/3/issuetype/project")[0].toObject();
        // The query is compared as text, so the order of the parameters counts too.
        QCOMPARE(sent["query"].toString(), "projectId=" + *web.id + "&level=0");
        QVERIFY(!await(issues.getCreateScreen(*web.id, *types->first().id, cloudId))->isEmpty());
        // Asks for the members without a search text. The empty `query=` is still sent, as the
        // comparison below expects.
        const QList<Actor> members = await(issues.getProjectMembers(*web.id, cloudId));
        QVERIFY(!members.isEmpty());
        QCOMPARE(sandbox.requestsTo("/ex/jira/" + cloudId + "/rest/api/3/user/assignable/search")[0]
                     .toObject()["query"]
                     .toString(),
                 "query=&project=" + *web.id);
        // A label made of digits must stay text and not turn into a number on the way.
        QVERIFY(await(issues.getLabels(cloudId)).contains("2024"));
        // A site without projects gives a list of size 0, while std::nullopt is kept for a read
        // that failed.
        QCOMPARE(await(ReadProjectsService().getProjects(emptyCloudId))->size(), 0);

        // The largest file the site takes: Atlassian's default, then what an admin set.
        std::optional<AttachmentSettings> settings = await(issues.getAttachmentSettings(cloudId));
        QVERIFY(settings);
        QCOMPARE(settings->enabled, true);
        QCOMPARE(settings->uploadLimit, 1024LL * 1024 * 1024);
        sandbox.configure({{"attachmentUploadLimit", 1000000}, {"attachmentsEnabled", false}});
        settings = await(issues.getAttachmentSettings(cloudId));
        // Restored before the checks, not after them: a failing check leaves the function, and
        // init() does not reset these two settings.
        sandbox.configure({{"attachmentUploadLimit", 1024LL * 1024 * 1024}, {"attachmentsEnabled", true}});
        QVERIFY(settings);
        QCOMPARE(settings->enabled, false);
        QCOMPARE(settings->uploadLimit, 1000000);
    }

    // A screen of more fields than a page holds is read whole, page after
    // page; its priority field lists only what the project's scheme allows.
    void createScreenOfEveryPage() {
        sandbox.clearRequests();
        const auto screen = await(IssuesService().getCreateScreen("10003", "10004", cloudId));
        QVERIFY(screen);
        // The screen has 60 fields and a page holds 50, so it takes two requests, the second one
        // starting at 50.
        QCOMPARE(screen->size(), 60);
        QSet<QString> keys;
        for (const CreateScreenField& field : *screen) {
            keys.insert(field.key);
        }
        // Counts distinct keys as well, because a page read twice could give the right number of
        // fields with some of them doubled.
        QCOMPARE(keys.size(), 60);
        const QJsonArray pages =
            sandbox.requestsTo("/ex/jira/" + cloudId + "/rest/api/3/issue/createmeta/10003/issuetypes/10004");
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[1].toObject()["query"].toString(), QString("startAt=50&maxResults=50"));
        QStringList priorities;
        for (const CreateScreenField& field : *screen) {
            if (field.key == "priority") {
                for (const QJsonValue& value : field.allowedValues) {
                    priorities << value["name"].toString();
                }
            }
        }
        // Compared as a list, so the order in which the site gives the priorities must be kept
        // too.
        QCOMPARE(priorities, (QStringList{"High", "Medium", "Low"}));
        const QList<Actor> found = await(IssuesService().searchUsers("dan", cloudId));
        QCOMPARE(found.size(), 1);
    }

    void sprintsOfEveryBoard() {
        const QList<Board> boards = await(ReadBoardsService().getBoards("WEB", cloudId));
        QCOMPARE(boards.size(), 2);
        const QString first =
            QString("/ex/jira/%1/rest/agile/1.0/board/%2/sprint").arg(cloudId).arg(boards[0].id);
        const QString second =
            QString("/ex/jira/%1/rest/agile/1.0/board/%2/sprint").arg(cloudId).arg(boards[1].id);
        // The first board's sprints are refused. That must not spoil the result, which then comes
        // from the second board alone.
        sandbox.inject({{"path", first}, {"status", 404}, {"body", R"({"errorMessages":["gone"]})"}});
        sandbox.inject(
            {{"path", second},
             {"status", 200},
             {"body",
              R"({"isLast":true,"values":[{"id":1,"self":"s1","state":"closed","name":"old"},)"
              R"({"id":2,"self":"s2","state":"CLOSED","name":"caps"},{"id":3,"self":"s3","state":"active","name":"now"}]})"}});
        // Of the second board's three sprints only the one in state "closed" is left out. The
        // comparison is case-sensitive, so "CLOSED" passes and two sprints remain.
        const QList<Sprint> sprints = await(ReadBoardsService().getSprintsForBoard("WEB", cloudId));
        QCOMPARE(sprints.size(), 2);
        QCOMPARE(sprints[0].name, QString("caps"));
        QCOMPARE(sprints[1].name, QString("now"));
        QVERIFY(sandbox.requestsTo(first)[0].toObject()["headers"].toObject()["showpopup"].toString() ==
                "false");

        // The boards are asked at once; a first board that answers last still comes first.
        sandbox.inject({{"path", first},
                        {"status", 200},
                        {"delayMs", 400},
                        {"body", R"({"values":[{"id":7,"self":"s7","state":"future","name":"slow"}]})"}});
        sandbox.inject({{"path", second},
                        {"status", 200},
                        {"body", R"({"values":[{"id":8,"self":"s8","state":"active","name":"fast"}]})"}});
        // The first board answers 400 ms late, yet "slow" has to precede "fast": results are
        // joined in the order of the boards, not of arrival.
        const QList<Sprint> ordered = await(ReadBoardsService().getSprintsForBoard("WEB", cloudId));
        QCOMPARE(ordered.size(), 2);
        QCOMPARE(ordered[0].name, QString("slow"));
        QCOMPARE(ordered[1].name, QString("fast"));
    }

    void projectPropertyNeverThrows_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("key");
        // A failed read gives a disabled property with an empty key, and the caller sees no
        // exception.
        QTest::newRow("404") << 404 << QByteArray(R"({"errorMessages":["nope"]})") << false << "";
        // Here `value` is a string that itself holds JSON, with "true" as text inside it. The next
        // row has a plain object with a real boolean, and both forms must be understood.
        QTest::newRow("text true") << 200
                                   << QByteArray(
                                          "{\"key\":\"verUrl\",\"value\":\"{\\\"enabled\\\":\\\"true\\\"}\"}")
                                   << true << "verUrl";
        QTest::newRow("boolean false")
            << 200 << QByteArray(R"({"key":"verUrl","value":{"enabled":false}})") << false << "verUrl";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << "";
    }
    void projectPropertyNeverThrows() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, enabled);
        QFETCH(QString, key);
        const QString path = "/ex/jira/" + cloudId + "/rest/api/3/project/10000/properties/verUrl";
        sandbox.inject({{"path", path}, {"status", status}, {"body", QString::fromUtf8(body)}});
        const JiraProperty property = await(AtlassianManager::instance().fetchForgeApp(cloudId, "10000"));
        // The key is set even after a failure: the test expects an empty string there, not
        // std::nullopt.
        QCOMPARE(property.key, std::optional<QString>(key));
        QCOMPARE(property.value.value_or(JiraPropertyData{}).enabled, enabled);
    }

    void publishingCalls() {
        IssuesService issues;
        Issue issue = webIssue("Checkout button does nothing");
        AtlassianApiManager api;
        const QString id = await(api.createIssue(issue.toJson(), cloudId)).id;
        QVERIFY(!id.isEmpty());

        // Jira takes summaries of up to 255 characters, so 256 is the shortest one it refuses.
        // Creating an issue reports this by throwing, unlike the read calls.
        issue.issueFields.summary = QString(256, 's');
        QVERIFY(errorOf([&] { await(api.createIssue(issue.toJson(), cloudId)); }).contains("400"));

        const QString shot = writtenShot(50000);
        QVERIFY(!shot.isEmpty());
        const HttpResponse uploaded = await(issues.uploadFileToJira(shot, id, cloudId, 3, "shot.png"));
        QCOMPARE(uploaded.status, 200);
        const QJsonObject upload =
            sandbox.requestsTo("/ex/jira/" + cloudId + "/rest/api/3/issue/" + id + "/attachments")[0]
                .toObject();
        QCOMPARE(upload["parts"].toArray()[0].toObject()["name"].toString(), QString("file"));
        // The name sent is built from the number and the file name given to the upload: 3 and
        // "shot.png" become "attachment3_shot.png".
        QCOMPARE(upload["parts"].toArray()[0].toObject()["filename"].toString(),
                 QString("attachment3_shot.png"));
        // Jira refuses attachment uploads that lack this header, as part of its protection against
        // cross-site requests.
        QCOMPARE(upload["headers"].toObject()["x-atlassian-token"].toString(), QString("no-check"));

        const QList<Sprint> sprints = await(ReadBoardsService().getSprintsForBoard("WEB", cloudId));
        QVERIFY(!sprints.isEmpty());
        // 204 is success without a body, so there is nothing to parse here.
        QCOMPARE(await(ReadBoardsService().moveIssueToSprint(cloudId, sprints[0].id, id)).status, 204);
    }

    void siteListEdgeCases() {
        // An empty list is a valid answer. It replaces the stored sites, as the second check
        // shows.
        sandbox.inject({{"path", "/oauth/token/accessible-resources"}, {"status", 200}, {"body", "[]"}});
        QCOMPARE(await(AtlassianManager::instance().fetchJiraWorkspaces()).size(), 0);
        QCOMPARE(await(AtlassianManager::instance().jiraWorkspaces()).size(), 0);
        // An injected answer serves one request, so this fetch gets the sandbox's own list again.
        // It is the reference for the failure that follows.
        const QList<JiraWorkspace> real = await(AtlassianManager::instance().fetchJiraWorkspaces());
        sandbox.inject({{"path", "/oauth/token/accessible-resources"},
                        {"status", 200},
                        {"body", R"([{"id":"x","name":"No url"}])"}});
        // A site without a url makes the whole list invalid, and the error names the field. The
        // list stored before must stay untouched.
        QVERIFY(errorOf([&] { await(AtlassianManager::instance().fetchJiraWorkspaces()); }).contains("url"));
        QCOMPARE(await(AtlassianManager::instance().jiraWorkspaces()), real);
        sandbox.inject({{"path", "/oauth/token/accessible-resources"}, {"status", 500}, {"body", "{}"}});
        QCOMPARE(errorOf([&] { await(AtlassianManager::instance().fetchJiraWorkspaces()); }),
                 QString("Failed to fetch Jira workspaces: 500"));
        // Fetching the user also stores it, and the two must be equal.
        const JiraUser me = await(AtlassianManager::instance().fetchCurrentJiraUserData(cloudId));
        QCOMPARE(await(AtlassianManager::instance().currentJiraUser()), std::optional<JiraUser>(me));
    }

    void signInCoordinator() {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Creates draft folders for the new customer in both places where they are kept, and
        // `keep` as a neighbour that must survive.
        QDir().mkpath(documents + "/quibbet/fresh@example.com/default");
        QDir().mkpath(documents + "/quibbet_without_jira_drafts/fresh@example.com");
        QDir().mkpath(documents + "/quibbet/keep");
        // Registering an address removes drafts already lying under that name, so a new customer
        // starts without them.
        await(AuthManager::instance().registerCustomer("fresh@example.com"));
        QVERIFY(!QDir(documents + "/quibbet/fresh@example.com").exists());
        QVERIFY(!QDir(documents + "/quibbet_without_jira_drafts/fresh@example.com").exists());
        // The name is used as a folder name, so one that leads out of the customer's own folder
        // must delete nothing. Below the quibbet folder, "../quibbet" would mean that folder
        // itself, with `keep` in it.
        for (const char* bad : {"../quibbet", "..", "a/b"}) {
            AuthManager::instance().deleteDraftDirectories(QString(bad));
        }
        QVERIFY(QDir(documents + "/quibbet/keep").exists());

        // Stored with a leading space, which must not keep the sign-in from finding the customer.
        await(SessionManagerWrapper().setUserEmail(" " + kEmail));
        const LoginWithoutJiraResponse login = await(AuthManager::instance().loginWithoutJira());
        QVERIFY(login.authData);
        QCOMPARE(await(AccountService::instance().isWithoutJira()), true);
        // Signing out has to undo both things the sign-in relied on: the "without Jira" mark and
        // the stored address.
        await(AuthManager::instance().logout());
        QCOMPARE(await(AccountService::instance().isWithoutJira()), false);
        QCOMPARE(await(SessionManagerWrapper().userEmail()), std::nullopt);
    }
};

QUIBBET_TEST_MAIN(TestJira)
#include "tst_jira.moc"
