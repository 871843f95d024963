#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QUrl>

#include "auth_screens/code_entry.h"
#include "auth_screens/login_via_code.h"
#include "await.h"
#include "core/json.h"
#include "core/logging.h"
#include "core/route_names.h"
#include "persistence/keychain_store.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "screen_test_kit.h"
#include "settling.h"
#include "test_helpers.h"
#include "test_main.h"
#include "ui/controls.h"

using namespace quibbet;
using quibbet::test::await;
using quibbet::test::LogCapture;

namespace {
// The two steps of registering are told apart by path: the account is made at kCreate, then the
// code is asked for at kSearch. The login flow needs just the second.
const QString kSearch = "/api/customers/v2/search";
const QString kCreate = "/api/customers/v2/createCustomer";
}  // namespace

class TestLoginViaCode : public QObject {
    Q_OBJECT
    test::SandboxProcess sandbox;
    test::NavigatorFixture fixture;
    QStringList console;

    LoginViaCode* open(const QVariant& flow) {
        fixture.nav->pushNamed(routes::kCodeLogin, flow);
        return fixture.topScreen<LoginViaCode>();
    }
    static QVariant login() { return QVariant::fromValue(LoginViaCodeFlowType::login); }

    // Types the address and presses "Continue".
    static void enterAddress(LoginViaCode* screen, const QString& email) {
        screen->emailField()->setText(email);
        screen->continueButton()->click();
    }
    // Opens the login flow for `email` and waits for the code stage.
    LoginViaCode* codeStageFor(const QString& email) {
        LoginViaCode* screen = open(login());
        enterAddress(screen, email);
        // Null after 10 s without the code stage, so a caller checks the pointer and its case
        // stops there, not later on a screen that still asks for the address.
        return QTest::qWaitFor([screen] { return screen->isCodeSent(); }, 10000) ? screen : nullptr;
    }
    // Percent-encoding keeps a character such as + in the address from changing meaning inside the
    // query. The result is empty when the reply carries no code, and answerAfterLeavingIsDropped
    // polls on that.
    QString mailedCode(const QString& email) {
        return sandbox
            .control("GET",
                     "/__control/last-code?email=" + QString::fromLatin1(QUrl::toPercentEncoding(email)))
            .toObject()["code"]
            .toString();
    }
    static void typeCode(LoginViaCode* screen, const QString& digits) {
        for (QChar digit : digits) {
            // The key events go to the entry widget directly, so typing works here whichever
            // widget has the focus; cases that care about focus check it themselves.
            QTest::keyClick(screen->codeEntry(), digit.toLatin1());
        }
    }
    QString bodyEmail(const QString& path) {
        const QJsonArray seen = sandbox.requestsTo(path);
        if (seen.isEmpty()) {
            return "<none>";
        }
        return json::parseObject(seen.last().toObject()["body"].toString().toUtf8())["email"].toString();
    }

private Q_SLOTS:
    void initTestCase() {
        // The keyring is the session's and outlives a run: a run repeated in
        // it would find the terms accepted and the address remembered. (1 is
        // "nothing to clear".)
        QVERIFY(QProcess::execute("secret-tool", {"clear", "server", KeychainStore::kServiceName}) >= 0);
        QVERIFY(sandbox.start());
        sandbox.useForApp();
        setConsoleSink([this](const QString& line) { console << line; });
        sandbox.createCustomer("taken@example.com");
    }
    void init() {
        sandbox.control("POST", "/__control/clear-injections");
        sandbox.clearRequests();
        console.clear();
        AccountService::instance().reset();
        fixture.start({routes::kLanding, routes::kTerms, routes::kJiraLoginChoice, routes::kDashboard});
        fixture.nav->pushNamed(routes::kLanding);
    }
    void cleanup() { fixture.stop(); }

    void headingFollowsTheFlow_data() {
        QTest::addColumn<QVariant>("argument");
        QTest::addColumn<QString>("heading");
        QTest::newRow("no argument") << QVariant() << "Create an account";
        QTest::newRow("login") << login() << "Welcome back";
        QTest::newRow("register") << QVariant::fromValue(LoginViaCodeFlowType::register_)
                                  << "Create an account";
        // A plain string that reads like the flow name is not the enum value, so it falls back to
        // the register heading, as a missing argument does.
        QTest::newRow("something else") << QVariant("login") << "Create an account";
    }
    void headingFollowsTheFlow() {
        QFETCH(QVariant, argument);
        QFETCH(QString, heading);
        LoginViaCode* screen = open(argument);
        QVERIFY(screen);
        QStringList headings;
        for (const QLabel* label : screen->findChildren<QLabel*>("heading")) {
            headings << label->text();
        }
        // Both stages exist as widgets from the start, so two headings are found. Sorting both
        // lists makes the comparison independent of widget order: the code heading sorts before
        // "Welcome back" but after "Create an account".
        headings.sort();
        QStringList expected{heading, "Enter the verification code sent via email"};
        expected.sort();
        QCOMPARE(headings, expected);
        QCOMPARE(screen->emailField()->placeholderText(), QString("enter your email address"));
    }

    void invalidAddressIsRefused_data() {
        QTest::addColumn<QString>("email");
        QTest::newRow("starts with a digit") << "1dev@example.com";
        QTest::newRow("no dot after the at sign") << "dev@examplecom";
        QTest::newRow("empty") << "";
        // A space in front is refused, while
        // registerSendsTheAddressAsTypedAndTheCodeRequestTrimmed shows that trailing spaces get
        // through.
        QTest::newRow("leading space") << " dev@example.com";
    }
    void invalidAddressIsRefused() {
        QFETCH(QString, email);
        LoginViaCode* screen = open({});
        enterAddress(screen, email);
        const test::SeenDialog alert = test::answerDialog(screen);
        QCOMPARE(alert.title, QString("Please enter a valid email address."));
        QCOMPARE(alert.message, QString());
        QCOMPARE(alert.button, QString("OK"));
        QVERIFY(!screen->isLoading());
        // No recorded request means that the refusal came from the screen and not from the
        // backend.
        QVERIFY(sandbox.requests().isEmpty());
    }

    void registerCreatesTheAccountAndAsksForACode() {
        LoginViaCode* screen = open({});
        enterAddress(screen, "fresh.user@example.com");
        QVERIFY(screen->isLoading());
        QVERIFY(!screen->continueButton()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(screen->isCodeSent(), 10000);
        QVERIFY(!screen->isLoading());
        QCOMPARE(bodyEmail(kCreate), QString("fresh.user@example.com"));
        QCOMPARE(screen->codeEntry()->slotText(), QString("      "));
        QTRY_VERIFY(screen->codeEntry()->hasFocus());
        // Remembered for a later run that starts from the stored session.
        AccountService::instance().setSignInEmail(QString());
        await(AccountService::instance().restoreSignInEmail());
        QCOMPARE(AccountService::instance().signInEmail(), QString("fresh.user@example.com"));
    }

    void registerSendsTheAddressAsTypedAndTheCodeRequestTrimmed() {
        const QString typed = "spaced.user@example.com  ";
        LoginViaCode* screen = open({});
        enterAddress(screen, typed);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
        QCOMPARE(bodyEmail(kCreate), typed);
        QCOMPARE(bodyEmail(kSearch), QString("spaced.user@example.com"));
        QCOMPARE(AccountService::instance().signInEmail(), typed);
        // This backend keeps addresses exactly as created, so the trimmed
        // search finds no account: the screen says so and stays.
        const test::SeenDialog error = test::answerDialog(screen);
        QCOMPARE(error.title, QString("Error"));
        QVERIFY(!screen->isCodeSent());
    }

    void refusalsShowTheErrorDialog_data() {
        QTest::addColumn<QVariant>("flow");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown address") << login() << "nobody@example.com"
                                         << "No account for this e-mail address";
        QTest::newRow("account exists") << QVariant() << "taken@example.com"
                                        << "An account with this e-mail address already exists";
    }
    void refusalsShowTheErrorDialog() {
        QFETCH(QVariant, flow);
        QFETCH(QString, email);
        QFETCH(QString, message);
        LoginViaCode* screen = open(flow);
        enterAddress(screen, email);
        const test::SeenDialog error = test::answerDialog(screen);
        QCOMPARE(error.title, QString("Error"));
        QCOMPARE(error.message, message);
        QCOMPARE(error.button, QString("Dismiss"));
        // The console line carries the same reason as the dialog, with a prefix in front.
        QVERIFY(console.contains("Error requesting auth code: " + message));
        // The address stays and "Continue" comes back for another try.
        QVERIFY(!screen->isCodeSent());
        QVERIFY(!screen->isLoading());
        QVERIFY(screen->continueButton()->isVisible());
        QCOMPARE(screen->emailField()->text(), email);
    }

    void incompleteCodeIsRefused() {
        sandbox.createCustomer("five@example.com");
        LoginViaCode* screen = codeStageFor("five@example.com");
        QVERIFY(screen);
        typeCode(screen, "12345");
        screen->submitButton()->click();
        const test::SeenDialog error = test::answerDialog(screen);
        QCOMPARE(error.title, QString("Error"));
        QCOMPARE(error.message, QString("Please enter full 6-digit code"));
        QCOMPARE(fixture.top(), routes::kCodeLogin);
    }

    void wrongCodeNoticeGoesWithAnyEdit_data() {
        QTest::addColumn<QString>("edit");
        QTest::newRow("digit") << "digit";
        QTest::newRow("backspace") << "backspace";
        QTest::newRow("delete") << "delete";
        QTest::newRow("paste") << "paste";
        QTest::newRow("click on a box") << "click";
    }
    void wrongCodeNoticeGoesWithAnyEdit() {
        QFETCH(QString, edit);
        sandbox.createCustomer("wrong@example.com");
        LoginViaCode* screen = codeStageFor("wrong@example.com");
        QVERIFY(screen);
        const QString code = mailedCode("wrong@example.com");
        QCOMPARE(code.size(), 6);
        QString wrong = code;
        wrong[0] = code[0] == '1' ? '2' : '1';
        typeCode(screen, wrong);
        QTest::mouseClick(screen->submitButton(), Qt::LeftButton);
        QTRY_VERIFY(screen->isWrongCodeShown());
        QCOMPARE(screen->codeEntry()->slotText(), wrong);  // the digits stay
        QCOMPARE(fixture.top(), routes::kCodeLogin);

        auth::CodeEntry* entry = screen->codeEntry();
        // The keys of the correction go to the boxes, not to "Submit".
        QCOMPARE(entry->window()->focusWidget(), entry);
        if (edit == "digit") {
            QTest::keyClick(entry, '5');
        } else if (edit == "backspace") {
            QTest::keyClick(entry, Qt::Key_Backspace);
        } else if (edit == "delete") {
            QTest::keyClick(entry, Qt::Key_Delete);
        } else if (edit == "paste") {
            QGuiApplication::clipboard()->setText("4");
            QTest::keyClick(entry, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::mouseClick(entry, Qt::LeftButton, {}, entry->boxRect(2).center());
        }
        QVERIFY(!screen->isWrongCodeShown());
    }

    void correctCodeShowsTheTermsOncePerAddress() {
        const QString typed = "Dev.Caps@Example.com";
        sandbox.createCustomer(typed);
        {
            LogCapture capture;
            LoginViaCode* screen = codeStageFor(typed);
            QVERIFY(screen);
            const QString code = mailedCode(typed);
            QGuiApplication::clipboard()->setText(code.left(3) + " - " + code.mid(3));
            QTest::keyClick(screen->codeEntry(), Qt::Key_V, Qt::ControlModifier);
            screen->submitButton()->click();
            QTRY_COMPARE(fixture.top(), routes::kTerms);
            QCOMPARE(await(SessionManagerWrapper().userEmail()),
                     std::optional<QString>("dev.caps@example.com"));
            // The code never reaches a log or the console.
            for (const QString& line : LogCapture::lines() + console) {
                QVERIFY2(!line.contains(code), qPrintable(line));
            }
        }
        // What the terms screen records on "Confirm".
        QVERIFY(await(SecureStorageManager::instance().acceptTerms("dev.caps@example.com")));

        fixture.nav->popUntil([](const Route& route) { return route.name() == routes::kLanding; });
        LoginViaCode* again = codeStageFor(typed);
        QVERIFY(again);
        typeCode(again, mailedCode(typed));
        again->submitButton()->click();
        QTRY_COMPARE(fixture.top(), routes::kJiraLoginChoice);
    }

    void signingInNeedsOnlyTheKeyboard() {
        const QString email = "keys.only@example.com";
        sandbox.createCustomer(email);
        LoginViaCode* screen = open(login());
        // The field takes the keyboard as the screen opens; Return sends it.
        QTRY_VERIFY(screen->emailField()->hasFocus());
        QTest::keyClicks(screen->emailField(), email);
        QTest::keyClick(screen->emailField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(screen->isCodeSent(), 10000);
        QTRY_VERIFY(screen->codeEntry()->hasFocus());
        // Return after the six digits is "Submit".
        typeCode(screen, mailedCode(email));
        QTest::keyClick(screen->codeEntry(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(fixture.top() == routes::kTerms || fixture.top() == routes::kJiraLoginChoice,
                                 10000);
    }

    void answerAfterLeavingIsDropped_data() {
        QTest::addColumn<bool>("registering");
        QTest::newRow("left while the code was requested") << false;
        QTest::newRow("left while the account was made") << true;
    }
    void answerAfterLeavingIsDropped() {
        QFETCH(bool, registering);
        const QString email = registering ? "late.new@example.com" : "late@example.com";
        if (!registering) {
            sandbox.createCustomer(email);
        }
        const QString delayed = registering ? kCreate : kSearch;
        sandbox.inject({{"path", delayed}, {"delayMs", 1000}});
        test::AnswerWatch answer(delayed);
        LoginViaCode* screen = open(registering ? QVariant() : login());
        enterAddress(screen, email);
        QPointer<LoginViaCode> guarded(screen);
        fixture.nav->pop();
        QTRY_VERIFY(guarded.isNull());
        // The answer arrives for a screen that is gone; what the app does with
        // it goes through the credential store before anything else is sent.
        QTRY_VERIFY_WITH_TIMEOUT(answer.taken(), 10000);
        test::finishStartedKeychainJobs();
        if (registering) {
            // The account is made, but no code is asked for a screen that is gone.
            QCOMPARE(bodyEmail(kCreate), email);
            QCOMPARE(test::requestsUnderWay(kSearch), 0);
            QVERIFY(sandbox.requestsTo(kSearch).isEmpty());
        } else {
            QVERIFY(!mailedCode(email).isEmpty());
        }
        QCOMPARE(fixture.names(), QStringList({routes::kLanding}));
    }
};

QUIBBET_TEST_MAIN(TestLoginViaCode)
#include "tst_login_via_code.moc"
