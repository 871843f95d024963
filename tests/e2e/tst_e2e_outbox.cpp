#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "atspi_driver.h"
#include "await.h"
#include "core/json.h"
#include "persistence/secure_storage_manager.h"
#include "sandbox_process.h"
#include "signed_in_session.h"
#include "test_main.h"
#include "x11_probe.h"

using namespace quibbet;
using quibbet::test::await;

// The real program on the X server against the sandbox, where Jira fails the
// way networks do: a report published while Jira cannot be reached waits in
// Drafts, is edited there and goes out once, as edited; a program killed
// after Jira made the issue but before its answer came finishes that same
// issue when it starts again, each file sent once.
class TestE2eOutbox : public QObject {
    Q_OBJECT
    X11Probe x;
    test::SandboxProcess sandbox;
    QProcess app;
    unsigned long window = 0;
    const QString acme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");
    const QString issuePath = "/ex/jira/" + acme + "/rest/api/3/issue";

    bool atspi(const QString& command, const QString& name, int seconds = 20) {
        return runAtspi(app.processId(), command, name, seconds).has_value();
    }

    static QStringList draftFiles() {
        QStringList files;
        QDirIterator it(test::testHome(), {"*.json"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains("/quibbet/") && path.contains("/drafts/")) {
                files << path;
            }
        }
        return files;
    }

    static QJsonObject readDraft(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? json::parseObject(file.readAll()) : QJsonObject();
    }

    // The bodies of the creates the sandbox received, and the names of the
    // files uploaded to any issue, each as often as it came.
    QList<QJsonObject> creates() {
        QList<QJsonObject> bodies;
        for (const QJsonValue& value : sandbox.requestsTo(issuePath)) {
            if (value.toObject()["method"].toString() == "POST") {
                bodies << json::parseObject(value.toObject()["body"].toString().toUtf8());
            }
        }
        return bodies;
    }
    QStringList uploads() {
        QStringList names;
        for (const QJsonValue& value : sandbox.requests()) {
            const QJsonObject request = value.toObject();
            const QString path = request["path"].toString();
            if (path.startsWith(issuePath + "/") && path.endsWith("/attachments")) {
                for (const QJsonValue& part : request["parts"].toArray()) {
                    names << part.toObject()["filename"].toString();
                }
            }
        }
        return names;
    }

    void startProgram() {
        app.setProcessEnvironment(sandbox.programEnvironment());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(test::buildDir() + "/bin/quibbet", {});
        QVERIFY(app.waitForStarted());
        window = x.waitForMappedWindow(app.processId(), 20000).value_or(0);
        QVERIFY(window != 0);
        QVERIFY(atspi("wait", "Web Storefront", 30));
    }

    // A region captured from the report screen's tile, closed with Done, and a summary typed.
    void composeReport(const QString& summary) {
        QVERIFY(atspi("press", "Take screenshot", 30));
        QVERIFY(x.waitForMappedWindow(app.processId(), 20000));  // the capture overlay
        QProcess::execute("xdotool", {"mousemove", "300", "250", "mousedown", "1", "mousemove", "500", "400",
                                      "mousemove", "700", "550", "mouseup", "1", "key", "Return"});
        QVERIFY(atspi("wait", "Annotate*", 30));
        QVERIFY(atspi("press", "Done", 30));
        QVERIFY(atspi("wait", "Take screenshot", 30));
        QVERIFY(atspi("wait", "Web Storefront", 30));
        typeInto("Summary", summary);
    }

    void typeInto(const QString& field, const QString& text) {
        QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window)});
        QVERIFY(atspi("focus", field));
        QCOMPARE(QProcess::execute("xdotool", {"key", "ctrl+a", "BackSpace"}), 0);
        QCOMPARE(QProcess::execute("xdotool", {"type", "--delay", "40", text}), 0);
    }

    void stopProgram() { ::stopProgram(app, x, window); }

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = missingDesktopTools(x); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        test::seedSignedInJiraSession(sandbox, QStringLiteral("reporter@example.com"), acme);
        await(SecureStorageManager::instance().setPrefProject("10000", test::SandboxProcess::kOAuthClientId,
                                                              acme));
        x.watchMaps();
    }

    void reportKeptWhileJiraIsDownGoesOutOnceAsEdited() {
        startProgram();
        composeReport("search box freezes");
        // Jira cannot be reached: every create loses its connection.
        sandbox.inject({{"path", issuePath}, {"method", "POST"}, {"hangUp", true}, {"count", 50}});
        QVERIFY(atspi("press", "Publish to Jira"));
        QVERIFY(atspi("wait", "No connection to Jira. Your report is kept in Drafts.", 60));
        QCOMPARE(draftFiles().size(), 1);
        const QString draftPath = draftFiles().first();
        QCOMPARE(readDraft(draftPath)["fields"].toObject()["summary"].toString(),
                 QString("Search box freezes"));
        QVERIFY(creates().size() >= 1);
        QVERIFY(uploads().isEmpty());

        // In Drafts the user opens it, mends the summary, and publishes once Jira answers again.
        QVERIFY(atspi("press", "Drafts"));
        QVERIFY(atspi("wait", "Search box freezes", 30));
        QVERIFY(atspi("press", "Draft actions"));
        // A popup menu is not a child of the application on the bus (a
        // screen reader follows its focus events): chosen with the keys.
        QVERIFY(x.waitForMappedWindow(app.processId(), 20000));
        QCOMPARE(QProcess::execute("xdotool", {"key", "Down", "Return"}), 0);
        QVERIFY(atspi("wait", "Publish to Jira", 30));
        typeInto("Summary", "search box freezes after paste");
        sandbox.control("POST", "/__control/clear-injections");
        sandbox.clearRequests();
        QVERIFY(atspi("press", "Publish to Jira"));

        QTRY_VERIFY_WITH_TIMEOUT(!uploads().isEmpty() && !QFile::exists(draftPath), 60000);
        const QList<QJsonObject> made = creates();
        QCOMPARE(made.size(), 1);
        QCOMPARE(made.first()["fields"].toObject()["summary"].toString(),
                 QString("Search box freezes after paste"));
        const QStringList sent = uploads();
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().endsWith("_edited.png"), qPrintable(sent.first()));
        QVERIFY(draftFiles().isEmpty());
    }

    void programKilledBeforeTheCreateAnswersFinishesThatIssue() {
        sandbox.clearRequests();
        startProgram();
        composeReport("totals round wrongly");
        // Jira makes the issue; its answer is kept back while the program dies.
        sandbox.inject({{"path", issuePath}, {"method", "POST"}, {"hold", true}});
        QVERIFY(atspi("press", "Publish to Jira"));
        QTRY_COMPARE_WITH_TIMEOUT(creates().size(), 1, 30000);
        app.kill();
        QVERIFY(app.waitForFinished(10000));
        sandbox.control("POST", "/__control/release-held");
        QCOMPARE(draftFiles().size(), 1);
        const QString draftPath = draftFiles().first();

        // Started again, it finds the issue it made and sends the files to it.
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(!uploads().isEmpty() && !QFile::exists(draftPath), 60000);
        QCOMPARE(creates().size(), 1);
        const QStringList sent = uploads();
        QCOMPARE(sent.size(), 1);
        QVERIFY2(sent.first().endsWith("_edited.png"), qPrintable(sent.first()));
        QVERIFY(draftFiles().isEmpty());
    }

    void cleanup() { stopProgram(); }
};

QUIBBET_TEST_MAIN(TestE2eOutbox)
#include "tst_e2e_outbox.moc"
