#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "atspi_driver.h"
#include "core/route_names.h"
#include "persistence/keychain_store.h"
#include "sandbox_process.h"
#include "test_helpers.h"
#include "test_main.h"
#include "x11_probe.h"

// A newcomer's whole way, with the real program on the X server against the
// sandbox: the first-start slideshow, account creation with the mailed code,
// the terms, Atlassian's authorization through the browser and back through
// the quibbet:// intake, the choice of a site; then a second start that goes
// on from the remembered session; and, signed out, the way back in without Jira. Controls are reached by
// their accessible names over the accessibility bus (tests/e2e/atspi.py), text is typed on the keyboard
// (xdotool), and every step waits for the control or the request it needs, never for a guessed time.
class TestE2eSignup : public QObject {
    Q_OBJECT
    X11Probe x;
    quibbet::test::SandboxProcess sandbox;
    QTemporaryDir browserDir;
    QString openedFile;
    QProcess app;
    QByteArray log;  // the program's debug log so far
    const QByteArray reportOnTop = quibbet::test::routeOnTopLine(quibbet::routes::kDashboard);
    unsigned long window = 0;
    const QString email = QStringLiteral("newcomer@example.com");

    QString program() const { return quibbet::test::buildDir() + "/bin/quibbet"; }

    QProcessEnvironment appEnvironment() const {
        QProcessEnvironment env = sandbox.programEnvironment();
        // The desktop's web browser is our recording stand-in (see initTestCase);
        // no desktop environment may bring its own opener.
        env.insert("BROWSER", browserDir.path() + "/browser");
        return env;
    }

    bool startApp() {
        log.clear();
        app.setProcessEnvironment(appEnvironment());
        app.start(program(), {});
        if (!app.waitForStarted()) {
            return false;
        }
        const auto mapped = x.waitForMappedWindow(app.processId(), 20000);
        window = mapped.value_or(0);
        return window != 0;
    }

    // Waits until the program's log holds `line` (after `from` bytes of it).
    bool logShows(const QByteArray& line, int timeoutMs = 20000, qsizetype from = 0) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            app.waitForReadyRead(100);
            log += app.readAllStandardError();
            if (log.indexOf(line, from) >= 0) {
                return true;
            }
        }
        qWarning().noquote() << "not in the log:" << line << "\n--- log ---\n" << log.right(3000);
        return false;
    }
    bool sandboxSaw(const QString& path, int count = 1, int timeoutMs = 20000) {
        for (int waited = 0; waited < timeoutMs; waited += 200) {
            if (sandbox.requestsTo(path).size() >= count) {
                return true;
            }
            QTest::qWait(200);
        }
        qWarning().noquote() << "the sandbox did not see" << path;
        return false;
    }

    static bool xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }
    bool atspi(const QString& command, const QString& name, int seconds = 30) {
        return runAtspi(app.processId(), command, name, seconds).has_value();
    }
    bool press(const QString& name) { return atspi("press", name); }
    // Gives the named field the keyboard and types into it.
    bool typeInto(const QString& name, const QString& text) {
        return atspi("focus", name) && xdotool({"type", "--delay", "40", text});
    }
    // The code the sandbox mailed to `email`, once it has been mailed.
    QString mailedCode() {
        QString code;
        for (int waited = 0; waited < 30000 && code.size() != 6; waited += 200) {
            code = sandbox.control("GET", "/__control/last-code?email=" + email)["code"].toString();
            if (code.size() != 6) {
                QTest::qWait(200);
            }
        }
        return code;
    }

    static QString keychainValue(const QString& key) {
        QProcess tool;
        tool.start("secret-tool", {"lookup", "server", quibbet::KeychainStore::kServiceName, "user", key});
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    void closeApp() {
        if (app.state() == QProcess::NotRunning) {
            return;
        }
        x.sendDeleteWindow(window);
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished();
        }
    }

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !x.isConnected()) {
            QSKIP("needs an X server; scripts/test provides one");
        }
        if (QStandardPaths::findExecutable("xdotool").isEmpty()) {
            QSKIP("needs xdotool (scripts/bootstrap installs it)");
        }
        QVERIFY(sandbox.start());
        // An empty keychain: nothing of ours is left from other tests.
        QProcess::execute("secret-tool", {"clear", "server", quibbet::KeychainStore::kServiceName});

        // The stand-in browser only writes down what it was asked to open. It
        // is the desktop's web browser both ways xdg-open looks for one: the
        // default handler of web addresses and $BROWSER.
        openedFile = browserDir.path() + "/opened.txt";
        const QString browser = browserDir.path() + "/browser";
        QFile script(browser);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + openedFile.toUtf8() + "'\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
        QVERIFY(QDir().mkpath(applications));
        QFile entry(applications + "/test-browser.desktop");
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.toUtf8() +
                    " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
        entry.close();
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(QDir().mkpath(config));
        QFile defaults(config + "/mimeapps.list");
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write(
            "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
            "x-scheme-handler/https=test-browser.desktop\n");
        defaults.close();
        x.watchMaps();
    }

    void newcomerReachesASelectedWorkspace() {
        QVERIFY(startApp());

        // First start: the welcome animation, then the slideshow.
        QVERIFY(logShows("ToS check - shouldShow: "));
        QVERIFY(logShows("this is the value: true"));
        const qsizetype beforeGetStarted = log.size();
        QVERIFY(press("Get started"));
        QVERIFY(logShows("this is the value: false", 20000, beforeGetStarted));
        QVERIFY(press("Create account"));

        // The address, then "Continue": the account is created, a code is mailed.
        QVERIFY(typeInto("enter your email address", email));
        QVERIFY(press("Continue"));
        QVERIFY(sandboxSaw("/api/customers/v2/createCustomer"));
        QVERIFY(sandboxSaw("/api/customers/v2/search"));
        const QJsonObject created =
            QJsonDocument::fromJson(sandbox.requestsTo("/api/customers/v2/createCustomer")[0]
                                        .toObject()["body"]
                                        .toString()
                                        .toUtf8())
                .object();
        QCOMPARE(created["email"].toString(), email);

        // The code the sandbox mailed goes into the six boxes.
        const QString code = mailedCode();
        QCOMPARE(code.size(), 6);
        QVERIFY(typeInto("Verification code", code));
        QVERIFY(press("Submit"));

        // The terms: tick the box, confirm.
        QVERIFY(press("I have read and agree to the Terms & Conditions"));
        QVERIFY(press("Confirm"));
        QVERIFY(press("Log in with Jira account"));  // shown once the terms are stored
        QCOMPARE(keychainValue("terms_version_user_" + email), QString("1.11"));

        // "Log in with Jira account": the browser gets Atlassian's page.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(openedFile), 15000);
        QFile opened(openedFile);
        QVERIFY(opened.open(QIODevice::ReadOnly));
        const QUrl authorize(QString::fromUtf8(opened.readLine().trimmed()));
        QCOMPARE(authorize.path(), QString("/authorize"));
        QCOMPARE(authorize.host(), sandbox.url().host());

        // The browser follows the page and hands the address back through the
        // URL scheme: a second start of the program passes it on and ends.
        const QUrl back = quibbet::test::followAuthorization(authorize);
        QCOMPARE(back.scheme(), QString("quibbet"));
        QProcess handOver;
        handOver.setProcessEnvironment(appEnvironment());
        handOver.start(program(), {back.toString(QUrl::FullyEncoded)});
        QVERIFY(handOver.waitForFinished(15000));
        QCOMPARE(handOver.exitCode(), 0);
        QVERIFY(sandboxSaw("/api/auth/v2/login"));
        QVERIFY(sandboxSaw("/oauth/token/accessible-resources"));
        QVERIFY(logShows("DEBUG: Raw data iz storage-a: "));  // "Select your workspace" reads the sites

        // Pick the site with projects in the list, then "Select workspace".
        const QString acme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");
        // The drop-down is read out by its entry; opened, Return takes the highlighted site.
        QVERIFY(press("Acme"));
        QTRY_VERIFY_WITH_TIMEOUT(
            runAtspi(app.processId(), "states", "Acme").value_or("").contains("expanded"), 30000);
        QVERIFY(xdotool({"type", "--delay", "40", "Acme"}));
        QVERIFY(xdotool({"key", "Return"}));
        QVERIFY(sandboxSaw("/ex/jira/" + acme + "/rest/api/3/project/search"));
        QVERIFY(press("Select workspace"));
        QVERIFY(sandboxSaw("/ex/jira/" + acme + "/rest/api/3/myself"));
        // "Select workspace" leads to the report screen.
        QVERIFY(logShows(reportOnTop, 15000));
        QVERIFY(keychainValue("selected_workspace").contains(acme));
        QVERIFY(!keychainValue("_current_jira_user").isEmpty());
        QCOMPARE(keychainValue("mUserEmail"), email);
        QStringList secrets{code, QUrlQuery(back).queryItemValue("code", QUrl::FullyDecoded),
                            QUrlQuery(authorize).queryItemValue("state", QUrl::FullyDecoded),
                            quibbet::test::SandboxProcess::kOAuthClientSecret,
                            quibbet::test::SandboxProcess::kApiKey};
        for (const char* key : {"mToken", "app_mToken", "refresh_token", "app_refresh_token"}) {
            secrets << keychainValue(key).trimmed();
        }

        // The report screen's Jira form switches close interception off: the
        // close button then closes the window only and the program stays in
        // the tray, so it is ended here rather than expected to exit.
        closeApp();
        log += app.readAllStandardError();

        // The log file a user may attach: what standard error showed, and
        // none of the secrets of this whole sign-up.
        QByteArray file;
        for (const QString& name : {"/quibbet.log.1", "/quibbet.log"}) {
            QFile part(quibbet::test::testHome() + "/.local/state/quibbet" + name);
            if (part.open(QIODevice::ReadOnly)) {
                file += part.readAll();
            }
        }
        QVERIFY(file.contains(reportOnTop));
        for (const QByteArray& line : log.split('\n')) {
            if (line.startsWith("quibbet.")) {
                QVERIFY2(file.contains(QByteArray(" " + line + "\n")), line.constData());
            }
        }
        for (const QString& secret : secrets) {
            QVERIFY(secret.size() >= 6);
            const QRegularExpression alone("(?<![0-9A-Za-z])" + QRegularExpression::escape(secret) +
                                           "(?![0-9A-Za-z])");
            QVERIFY2(!alone.match(QString::fromUtf8(file)).hasMatch(),
                     qPrintable("in the log file: " + secret));
        }
    }

    void secondStartGoesOnFromTheRememberedSession() {
        sandbox.clearRequests();
        QVERIFY(startApp());
        // The welcome screen proves the tokens with one site fetch and heads
        // for the report screen: no landing, no sign-in screens.
        QVERIFY(logShows(reportOnTop, 20000));
        QCOMPARE(sandbox.requestsTo("/oauth/token/accessible-resources").size(), 1);
        QVERIFY(!log.contains("ToS check"));
        QVERIFY(sandbox.requestsTo("/api/customers/v2/search").isEmpty());
        closeApp();
    }

    void returningUserGoesOnWithoutJira() {
        // Signed out: the session and the account data go; the first start
        // and the accepted terms stay, as after "Log out".
        for (const char* key :
             {"mToken", "app_mToken", "mUserEmail", "mSignInEmail", "refresh_token", "app_refresh_token",
              "_current_jira_user", "customer_data", "jira_workspaces", "selected_workspace"}) {
            QProcess::execute("secret-tool",
                              {"clear", "server", quibbet::KeychainStore::kServiceName, "user", key});
        }
        sandbox.clearRequests();
        QVERIFY(startApp());
        QVERIFY(logShows("this is the value: false"));  // the landing screen's main view
        QVERIFY(press("Log in"));
        QVERIFY(typeInto("enter your email address", email));
        QVERIFY(press("Continue"));
        QVERIFY(sandboxSaw("/api/customers/v2/search"));
        QVERIFY(sandbox.requestsTo("/api/customers/v2/createCustomer").isEmpty());
        const QString code = mailedCode();
        QCOMPARE(code.size(), 6);
        QVERIFY(typeInto("Verification code", code));
        // The terms were accepted for this address: straight to the Jira choice.
        QVERIFY(press("Submit"));
        QVERIFY(press("Log in without Jira account"));
        QVERIFY(sandboxSaw("/api/auth/v2/tempLogin"));
        QVERIFY(logShows(reportOnTop, 15000));
        QCOMPARE(keychainValue("login_without_jira"), QString("true"));
        closeApp();

        // The next start goes to the report screen at once, without asking Atlassian.
        sandbox.clearRequests();
        QVERIFY(startApp());
        QVERIFY(logShows(reportOnTop, 20000));
        QVERIFY(sandbox.requestsTo("/oauth/token/accessible-resources").isEmpty());
        closeApp();
    }

    void cleanupTestCase() {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }
};

QUIBBET_TEST_MAIN(TestE2eSignup)
#include "tst_e2e_signup.moc"
