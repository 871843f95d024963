// The limits every remote call keeps, whoever makes it: a server that never
// answers, stops mid-upload, answers without end or drops the connection
// mid-answer gives the caller a clear error instead of a hang, a huge memory
// bill or a half answer read as a whole one.

#include <QFile>
#include <QTemporaryDir>

#include "await.h"
#include "backend/quibbet_api_managers.h"
#include "core/app_config.h"
#include "jira/jira_services.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "test_helpers.h"
#include "test_main.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::errorOf;

namespace {

// The same address is used for the customer made in initTestCase and for the two guest calls in
// run().
const QString kEmail = "limits@example.com";

// The remote calls under test. run() makes the request for a value and pathOf() names the path on
// which the sandbox has to misbehave, so a new value needs a branch in both.
enum class Call {
    SignInCode,
    LoginWithoutJira,
    CreateTicket,
    UploadToTicket,
    Version,
    JiraSites,
    JiraIssue,
    JiraUpload
};

}  // namespace

// Lets a Call travel through QVariant, which the "call" columns and QFETCH need. The macro has to
// stand outside any namespace and after the enum.
Q_DECLARE_METATYPE(Call)

class TestHttpLimits : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    QTemporaryDir files;
    // The three ids are filled once by initTestCase. run() sends them and pathOf() builds fault
    // paths from them, so both have to see the same values.
    QString cloudId;
    QString ticketId;
    QString projectId;

    QString attachment() const { return files.filePath("shot.png"); }

    // Time limits in seconds: short where a test is about them, so it waits
    // a second and not half a minute; generous elsewhere, so a busy machine
    // never turns another fault into a time-out.
    static void setLimits(int request, int idle) {
        // The limits travel through the environment, so a change counts for the app only after the
        // reload below.
        qputenv("QUIBBET_HTTP_TIMEOUT_SECONDS", QByteArray::number(request));
        qputenv("QUIBBET_HTTP_IDLE_TIMEOUT_SECONDS", QByteArray::number(idle));
        AppConfig::reload();
    }

    // Runs one caller's request; its error, or "no error".
    QString run(Call call) {
        QuibbetGuestApiManager guest;
        QuibbetApiManager board;
        return errorOf([&] {
            switch (call) {
                case Call::SignInCode:
                    await(guest.requestAuthCode(kEmail), 15000);
                    break;
                case Call::LoginWithoutJira:
                    await(guest.loginWithoutJira(kEmail), 15000);
                    break;
                case Call::CreateTicket:
                    await(board.createQuibbetTicket("d", {}, QuibbetTicketPriority::low, projectId, "t"),
                          15000);
                    break;
                case Call::UploadToTicket:
                    await(board.addAttachmentsToTicket(ticketId, {attachment()}), 15000);
                    break;
                case Call::Version:
                    // The temporary manager lives until the end of this statement, which includes
                    // the wait. Keeping the task in a variable and awaiting it later would leave
                    // it running on a destroyed object.
                    await(QuibbetAuthApiManager().fetchCurrentVersion(), 15000);
                    break;
                case Call::JiraSites:
                    await(AtlassianApiManager().fetchJiraWorkspaces(), 15000);
                    break;
                case Call::JiraIssue:
                    // The nearly empty body is enough because this call is only made against a
                    // server that stays silent.
                    await(AtlassianApiManager().createIssue(R"({"fields":{}})", cloudId), 15000);
                    break;
                case Call::JiraUpload:
                    // The issue number must match the one in pathOf(); otherwise the fault would
                    // wait on a path nobody asks for.
                    await(IssuesService().uploadFileToJira(attachment(), "10000", cloudId, 1, "shot.png"),
                          15000);
                    break;
            }
        });
    }

    // These paths have to equal the ones the managers request. With a wrong path the fault never
    // strikes and the row fails for a reason that has nothing to do with limits.
    static QString pathOf(Call call, const QString& cloud, const QString& ticket) {
        switch (call) {
            case Call::SignInCode:
                return "/api/customers/v2/search";
            case Call::LoginWithoutJira:
                return "/api/auth/v2/tempLogin";
            case Call::CreateTicket:
                return "/api/tickets/create";
            case Call::UploadToTicket:
                return "/api/tickets/" + ticket + "/attachments";
            case Call::Version:
                return "/api/general/versions";
            case Call::JiraSites:
                return "/oauth/token/accessible-resources";
            case Call::JiraIssue:
                return "/ex/jira/" + cloud + "/rest/api/3/issue";
            case Call::JiraUpload:
                return "/ex/jira/" + cloud + "/rest/api/3/issue/10000/attachments";
        }
        // Each of the eight values returns above, so this is reached only by a number outside the
        // enum.
        return {};
    }

private Q_SLOTS:
    void initTestCase() {
        // When this fails, Qt Test runs none of the test functions, so a missing sandbox shows up
        // once and not as a series of odd errors.
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        setLimits(60, 60);

        sandbox.createCustomer(kEmail);
        const QJsonObject app = sandbox.issueTokens(kEmail);
        // The managers take no token as an argument, so the session has to hold the app tokens and
        // the Jira token before the first fetch below.
        await(SessionManagerWrapper().setAppToken(app.value("appAccessToken").toString()));
        QVERIFY(await(
            SecureStorageManager::instance().setAppRefreshToken(app.value("appRefreshToken").toString())));
        const QJsonObject jira = sandbox.control("POST", "/__control/issue-atlassian-tokens").toObject();
        await(SessionManagerWrapper().setToken(jira["access_token"].toString()));
        // first() needs a list that is not empty, so the sandbox must offer at least one Jira
        // site, and likewise one project further down.
        cloudId = await(AtlassianApiManager().fetchJiraWorkspaces()).first().id;

        QFile file(attachment());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 300000 equal bytes, no real image despite the file's name; only the transfer matters.
        file.write(QByteArray(300000, 'p'));
        file.close();
        QuibbetApiManager board;
        projectId = await(board.fetchQuibbetProjects()).first().id;
        // A real ticket, since completeAnswersAreRead uploads to it with no fault in the way.
        ticketId = await(board.createQuibbetTicket("d", {}, QuibbetTicketPriority::low, projectId, "t")).id;
    }
    // Runs before every row. A fault is injected for three requests and a row may use fewer, so
    // what is left over would hit the next row; a row's one-second limits are undone here too.
    void init() {
        sandbox.control("POST", "/__control/clear-injections");
        setLimits(60, 60);
    }
    // The variables belong to the whole process, so they are removed and the configuration is read
    // again without them.
    void cleanupTestCase() {
        qunsetenv("QUIBBET_HTTP_TIMEOUT_SECONDS");
        qunsetenv("QUIBBET_HTTP_IDLE_TIMEOUT_SECONDS");
        AppConfig::reload();
    }

    void faultsEndInAClearError_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("shortLimits");
        // Ten minutes of silence, far beyond the one-second limit, so the answer can never win the
        // race.
        const QJsonObject silent{{"delayMs", 600000}};
        // The "1 s" in this text and in the stalled one below comes from setLimits(1, 1) in the
        // test; change them together.
        const QString noAnswer = "No answer from 127.0.0.1 within 1 s";
        QTest::newRow("sign-in code, no answer") << Call::SignInCode << silent << noAnswer << true;
        QTest::newRow("without-Jira login, no answer")
            << Call::LoginWithoutJira << silent << noAnswer << true;
        QTest::newRow("board ticket, no answer") << Call::CreateTicket << silent << noAnswer << true;
        QTest::newRow("Jira site list, no answer") << Call::JiraSites << silent << noAnswer << true;
        QTest::newRow("Jira issue creation, no answer") << Call::JiraIssue << silent << noAnswer << true;
        // The whole file goes up, then the server says nothing.
        const QString stalled = "The transfer with 127.0.0.1 stalled: nothing moved for 1 s";
        // Uploads get a different message from the short calls: they are judged by whether data
        // still moves, so a long transfer is not an error in itself.
        QTest::newRow("board upload, no answer") << Call::UploadToTicket << silent << stalled << true;
        QTest::newRow("Jira upload, no answer") << Call::JiraUpload << silent << stalled << true;

        const QJsonObject endless{{"endlessBody", true}};
        const QString tooLarge = "The answer from 127.0.0.1 is larger than 8 MB";
        // These rows keep the 60-second limits, so the size of the answer has to end the call and
        // not the clock.
        QTest::newRow("sign-in code, endless answer") << Call::SignInCode << endless << tooLarge << false;
        QTest::newRow("Jira site list, endless answer") << Call::JiraSites << endless << tooLarge << false;
        QTest::newRow("board upload, endless answer") << Call::UploadToTicket << endless << tooLarge << false;
    }
    void faultsEndInAClearError() {
        QFETCH(Call, call);
        QFETCH(QJsonObject, fault);
        QFETCH(QString, error);
        QFETCH(bool, shortLimits);
        if (shortLimits) {
            setLimits(1, 1);
            // Shows that the short limit has reached the app. Without this, a setting that did not
            // take would surface only as a puzzling error text.
            QCOMPARE(AppConfig::instance().httpTimeout(), std::chrono::seconds(1));
        }
        fault.insert("path", pathOf(call, cloudId, ticketId));
        fault.insert("count", 3);  // Qt may resend a request once by itself
        sandbox.inject(fault);
        QCOMPARE(run(call), error);
    }

    // An answer that is valid JSON up to the point where the connection
    // drops must not be taken for the whole answer.
    void answerCutMidBodyIsAnError_data() {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("complete");
        QTest::newRow("version") << Call::Version << R"({"data":{"MacOS":"9.9.9"}})";
        QTest::newRow("Jira site list") << Call::JiraSites << "[]";
    }
    void answerCutMidBodyIsAnError() {
        QFETCH(Call, call);
        QFETCH(QString, complete);
        // The body is the complete JSON followed by 2000 spaces, and the connection drops right
        // after the JSON: 26 of 2026 bytes for the version, 2 of 2002 for the site list. JSON
        // allows trailing spaces, so what arrives parses well and only the broken transfer gives
        // it away.
        sandbox.inject({{"path", pathOf(call, cloudId, ticketId)},
                        {"count", 3},
                        {"status", 200},
                        {"body", QString(complete + QString(2000, QChar(0x20)))},
                        {"headers", QJsonObject{{"Content-Type", "application/json"}}},
                        {"cutAfterBytes", int(complete.size())}});
        const QString error = run(call);
        // Only the beginning is compared; what follows the colon is left open.
        QVERIFY2(error.startsWith("The answer from 127.0.0.1 was cut off: "), qPrintable(error));
    }

    // The same answers in full still go through.
    void completeAnswersAreRead() {
        // The counterpart to the faults: the same calls succeed once init() has cleared the
        // injections, so the errors above come from the faults and not from the set-up.
        QCOMPARE(run(Call::Version), QString("no error"));
        QCOMPARE(run(Call::JiraSites), QString("no error"));
        QCOMPARE(run(Call::UploadToTicket), QString("no error"));
    }
};

QUIBBET_TEST_MAIN(TestHttpLimits)
#include "tst_http_limits.moc"
