#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "atspi_driver.h"
#include "await.h"
#include "backend/quibbet_api_managers.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "test_main.h"
#include "x11_probe.h"

using namespace quibbet;
using quibbet::test::await;

// A user signed in without Jira, with the real program on the X server and
// the sandbox as its backend: a report goes to the desktop's mail composer
// (a stand-in that writes down how it was started) and then to the board.
// Controls are reached by their accessible names over the accessibility bus
// (tests/e2e/atspi.py); text is typed on the keyboard (xdotool).
class TestE2eWithoutJira : public QObject {
    Q_OBJECT
    X11Probe x;
    test::SandboxProcess sandbox;
    QTemporaryDir stage;
    QProcess app;
    QByteArray log;
    unsigned long window = 0;
    const QString email = QStringLiteral("nojira@example.com");

    QString composerRecord() const { return stage.filePath("composer-args"); }

    bool atspi(const QString& command, const QString& name, int seconds = 20) {
        return runAtspi(app.processId(), command, name, seconds).has_value();
    }
    bool shows(const QString& name, int seconds = 20) { return atspi("wait", name, seconds); }
    bool press(const QString& name) { return atspi("press", name); }
    // Gives the named field the keyboard and types into it.
    bool typeInto(const QString& name, const QString& text) {
        return atspi("focus", name) && xdotool({"type", "--delay", "30", text});
    }
    // Opens the named drop-down and picks the entry by typing its name.
    bool pick(const QString& name, const QString& entry) {
        return press(name) && shows(entry) && xdotool({"type", "--delay", "30", entry}) &&
               xdotool({"key", "Return"});
    }
    static bool xdotool(const QStringList& args) { return QProcess::execute("xdotool", args) == 0; }

    bool logShows(const QByteArray& line, int timeoutMs = 20000) {
        for (int waited = 0; waited < timeoutMs; waited += 100) {
            app.waitForReadyRead(100);
            log += app.readAllStandardError();
            if (log.contains(line)) {
                return true;
            }
        }
        qWarning().noquote() << "not in the log:" << line << "\n--- log ---\n" << log.right(3000);
        return false;
    }
    QJsonArray requestsEndingWith(const QString& suffix) {
        QJsonArray found;
        for (const QJsonValue& request : sandbox.requests()) {
            if (request.toObject()["path"].toString().endsWith(suffix)) {
                found.append(request);
            }
        }
        return found;
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = missingDesktopTools(x); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        QVERIFY(stage.isValid());
        QVERIFY(sandbox.start());
        sandbox.useForApp();
        sandbox.createCustomer(email);

        // Signed in without Jira, as "Log in without Jira account" leaves it.
        QProcess::execute("secret-tool", {"clear", "server", "app.quibbet.desktop"});
        const QJsonObject tokens = sandbox.issueTokens(email);
        await(SessionManagerWrapper().setAppToken(tokens.value("appAccessToken").toString()));
        QVERIFY(await(
            SecureStorageManager::instance().setAppRefreshToken(tokens.value("appRefreshToken").toString())));
        await(SessionManagerWrapper().setUserEmail(email));
        await(AccountService::instance().rememberSignInEmail(email));
        await(SecureStorageManager::instance().setIsWithoutJira());

        // The desktop's composer is a stand-in that notes its arguments, one
        // per line-free record, and ends.
        QVERIFY(QDir().mkpath(stage.filePath("bin")));
        QFile composer(stage.filePath("bin/xdg-email"));
        QVERIFY(composer.open(QIODevice::WriteOnly));
        composer.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                       composerRecord().toUtf8() + ".part'\nmv '" + composerRecord().toUtf8() + ".part' '" +
                       composerRecord().toUtf8() + "'\n");
        composer.close();
        composer.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUIBBET_BACKEND_URL", sandbox.url().toString());
        env.insert("QUIBBET_API_KEY", test::SandboxProcess::kApiKey);
        env.insert("QT_LOGGING_RULES", "quibbet.*.debug=true");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("PATH", stage.filePath("bin") + ":" + env.value("PATH"));
        env.remove("QT_QPA_PLATFORM");
        app.setProcessEnvironment(env);
        x.watchMaps();
        app.start(test::buildDir() + "/bin/quibbet", {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        const auto mapped = x.waitForMappedWindow(app.processId(), 20000);
        QVERIFY2(mapped, "no window mapped");
        window = *mapped;
    }

    void cleanupTestCase() {
        if (app.state() != QProcess::NotRunning) {
            x.sendDeleteWindow(window);
            if (!app.waitForFinished(10000)) {
                app.kill();
                app.waitForFinished();
            }
        }
    }

    void sendsByEmailThenPublishesToTheBoard() {
        QVERIFY(shows("Add details without Jira", 30));

        // A screenshot: "Take screenshot", a dragged region, then Done in the editor.
        QVERIFY(press("Take screenshot"));
        const std::optional<unsigned long> overlay = x.waitForMappedWindow(app.processId(), 20000);
        QVERIFY2(overlay, "the capture overlay did not open");
        QVERIFY(xdotool({"mousemove", "300", "250", "mousedown", "1", "mousemove", "500", "400", "mousemove",
                         "700", "550", "mouseup", "1", "key", "Return"}));
        QVERIFY(shows("Annotate*", 30));
        QVERIFY(press("Done"));
        QVERIFY(shows("Take screenshot", 30));
        QVERIFY(shows("Attachments"));
        QTRY_COMPARE_WITH_TIMEOUT(editedShots().size(), 1, 20000);
        const QString edited = editedShots().first();

        // The fields, typed as a user types them, and "Send issue".
        QVERIFY(xdotool({"windowfocus", "--sync", QString::number(window)}));
        QVERIFY(typeInto("Project", "Web shop"));
        QVERIFY(pick("Type", "Bug"));
        QVERIFY(typeInto("Title", "Checkout crash"));
        // Tab moves on from field to field, also out of the several-line ones.
        QVERIFY(xdotool({"key", "Tab", "Tab"}));
        QVERIFY(xdotool({"type", "--delay", "30", "Paid"}));
        QVERIFY(press("Send issue"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(composerRecord()), 20000);
        QFile record(composerRecord());
        QVERIFY(record.open(QIODevice::ReadOnly));
        QList<QByteArray> raw = record.readAll().split('\0');
        raw.removeLast();
        QStringList args;
        for (const QByteArray& arg : raw) {
            args.append(QString::fromUtf8(arg));
        }
        QCOMPARE(args.value(args.indexOf("--subject") + 1), QString("Checkout crash"));
        const QString body = args.value(args.indexOf("--body") + 1);
        QVERIFY2(
            body.startsWith("Checkout crash\n\nProject:\nWeb shop\n\nType:\nBug\n\nExpected result:\nPaid\n"),
            qPrintable(body));
        QVERIFY2(body.contains("\nEnvironment:\nOperating system: "), qPrintable(body));
        QCOMPARE(args.value(args.indexOf("--attach") + 1), edited);
        QVERIFY(!args.contains("--to"));  // no recipient typed

        // The same report to the board: the form kept its contents.
        QuibbetApiManager board;
        const QuibbetProject project = await(board.fetchQuibbetProjects()).first();
        sandbox.clearRequests();
        QVERIFY(press("Quibbet board"));
        QVERIFY(shows("Publish to Quibbet board"));
        QVERIFY(logShows("Board projects loaded:"));
        // From "Title" back over "Priority" to the project list; Down picks the first.
        QVERIFY(atspi("focus", "Title"));
        QVERIFY(xdotool({"key", "shift+Tab", "shift+Tab", "Down"}));
        QVERIFY(press("Publish to Quibbet board"));
        QVERIFY(shows("Issue published to Quibbet board", 30));
        const QJsonArray created = requestsEndingWith("/api/tickets/create");
        QCOMPARE(created.size(), 1);
        const QJsonObject ticket =
            QJsonDocument::fromJson(created[0].toObject()["body"].toString().toUtf8()).object();
        QCOMPARE(ticket["title"].toString(), QString("Checkout crash"));
        // The filled blocks, then the report's environment as the program found it.
        const QString description = ticket["description"].toString();
        QVERIFY2(description.startsWith("\n\nExpected result:\nPaid\n\nEnvironment:\nOperating system: "),
                 qPrintable(description));
        QVERIFY2(description.contains("\nQuibbet: " QUIBBET_VERSION), qPrintable(description));
        QCOMPARE(ticket["projectId"].toString(), project.id);
        const QJsonArray uploads = requestsEndingWith("/attachments");
        QCOMPARE(uploads.size(), 1);
        const QJsonArray parts = uploads[0].toObject()["parts"].toArray();
        QCOMPARE(parts.size(), 1);
        QCOMPARE(parts[0].toObject()["filename"].toString(), QFileInfo(edited).fileName());
        // Published: the report is emptied and the screen offers a new one.
        QVERIFY(shows("Create an issue", 30));
    }

private:
    static QStringList editedShots() {
        QStringList found;
        QDirIterator it(QDir::homePath() + "/Documents/quibbet", {"*_edited.png"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    }
};

QUIBBET_TEST_MAIN(TestE2eWithoutJira)
#include "tst_e2e_without_jira.moc"
