#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "atspi_driver.h"
#include "await.h"
#include "core/json.h"
#include "jira_conformance.h"
#include "persistence/secure_storage_manager.h"
#include "sandbox_process.h"
#include "signed_in_session.h"
#include "test_main.h"
#include "x11_probe.h"

using namespace quibbet;
using quibbet::test::await;

// A signed-in Jira user starts the real program on the X server against the
// sandbox: the report screen shows the Jira form filled from the site, the
// user types a summary and saves the draft, and the draft file is on disk.
// Controls are found by their accessible names through the accessibility
// bus, as assistive technology finds them; typing goes through the X server.
class TestE2eJiraForm : public QObject {
    Q_OBJECT
    X11Probe x;
    test::SandboxProcess sandbox;
    QProcess app;
    unsigned long window = 0;
    const QString acme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");
    const QString email = QStringLiteral("reporter@example.com");

    QProcessEnvironment appEnvironment() const { return sandbox.programEnvironment(); }

    bool atspi(const QString& command, const QString& name, int seconds = 20) {
        return runAtspi(app.processId(), command, name, seconds).has_value();
    }

    QStringList draftFiles() const {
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

    void stopProgram() { ::stopProgram(app, x, window); }

private Q_SLOTS:
    void initTestCase() {
        if (const QString missing = missingDesktopTools(x); !missing.isEmpty()) {
            QSKIP(qPrintable(missing));
        }
        QVERIFY(sandbox.start());
        sandbox.useForAppWithAtlassian();
        // What a finished sign-in leaves in the keychain, with Web Storefront as the preferred project.
        test::seedSignedInJiraSession(sandbox, email, acme);
        await(SecureStorageManager::instance().setPrefProject("10000", test::SandboxProcess::kOAuthClientId,
                                                              acme));
        x.watchMaps();
    }

    void reportScreenSavesAJiraDraft() {
        app.setProcessEnvironment(appEnvironment());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(test::buildDir() + "/bin/quibbet", {});
        QVERIFY(app.waitForStarted());
        window = x.waitForMappedWindow(app.processId(), 20000).value_or(0);
        QVERIFY(window != 0);

        // The form, filled from the site: its preferred project chosen, whose sprints are listed.
        QVERIFY(atspi("wait", "Add Jira details", 30));
        // A drop-down is read out by its current entry (its heading is its label).
        QVERIFY(atspi("wait", "Web Storefront", 30));
        QVERIFY(atspi("wait", "Bug"));
        QVERIFY(atspi("wait", "Medium"));
        QVERIFY(atspi("wait", "Backlog"));

        // The user types a summary and saves.
        QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window)});
        QVERIFY(atspi("focus", "Summary"));
        QCOMPARE(QProcess::execute("xdotool", {"type", "--delay", "40", "checkout button does nothing"}), 0);
        QVERIFY(atspi("press", "Save to drafts"));

        QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, 20000);
        QFile file(draftFiles().first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject draft = json::parseObject(file.readAll());
        const QJsonObject fields = draft["fields"].toObject();
        QCOMPARE(fields["summary"].toString(), QString("Checkout button does nothing"));
        QCOMPARE(fields["project"].toObject()["id"].toString(), QString("10000"));
        QCOMPARE(fields["issuetype"].toObject()["id"].toString(), QString("10004"));
        QVERIFY(draft["publishable"].toBool());
        // A fresh report screen follows with the form again.
        QVERIFY(atspi("wait", "Save to drafts", 30));
    }

    // The fresh report screen: a screenshot taken from its tile, closed with
    // Done, a summary, "Publish to Jira"; the sandbox then holds the issue and
    // the edited image.
    void publishingSendsTheIssueWithItsEditedScreenshot() {
        QVERIFY(app.state() == QProcess::Running);
        sandbox.clearRequests();
        QVERIFY(atspi("press", "Take screenshot", 30));
        QVERIFY(x.waitForMappedWindow(app.processId(), 20000));  // the capture overlay
        QProcess::execute("xdotool", {"mousemove", "300", "250", "mousedown", "1", "mousemove", "500", "400",
                                      "mousemove", "700", "550", "mouseup", "1", "key", "Return"});
        QVERIFY(atspi("wait", "Annotate*", 30));
        QVERIFY(atspi("press", "Done", 30));
        QVERIFY(atspi("wait", "Take screenshot", 30));

        QVERIFY(atspi("wait", "Web Storefront", 30));
        QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window)});
        QVERIFY(atspi("focus", "Summary"));
        QCOMPARE(QProcess::execute("xdotool", {"type", "--delay", "40", "payment page hangs"}), 0);
        QVERIFY(atspi("press", "Publish to Jira"));

        const QString issuePath = "/ex/jira/" + acme + "/rest/api/3/issue";
        QJsonObject created;
        QString uploaded;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue& value : sandbox.requests()) {
                    const QJsonObject request = value.toObject();
                    const QString path = request["path"].toString();
                    if (path == issuePath && request["method"].toString() == "POST") {
                        created = json::parseObject(request["body"].toString().toUtf8());
                    } else if (path.startsWith(issuePath + "/") && path.endsWith("/attachments")) {
                        for (const QJsonValue& part : request["parts"].toArray()) {
                            uploaded += part.toObject()["filename"].toString() + "\n";
                        }
                    }
                }
                return !created.isEmpty() && uploaded.contains("_edited.png");
            }(),
            40000);
        QCOMPARE(created["fields"].toObject()["summary"].toString(), QString("Payment page hangs"));
    }

    // A summary like an existing issue's brings that issue up under it;
    // "Add to this issue" sends the report there: one comment, and the
    // screenshot attached to that issue, no new issue.
    void aSimilarIssueTakesTheReportAsAComment() {
        QVERIFY(app.state() == QProcess::Running);
        sandbox.clearRequests();
        QVERIFY(atspi("press", "Take screenshot", 30));
        // The overlay itself, by its name: a notice of the last publication may map first.
        QVERIFY(atspi("wait", "Screen capture", 30));
        QProcess::execute("xdotool", {"mousemove", "300", "250", "mousedown", "1", "mousemove", "500", "400",
                                      "mousemove", "600", "500", "mouseup", "1", "key", "Return"});
        QVERIFY(atspi("wait", "Annotate*", 30));
        QVERIFY(atspi("press", "Done", 30));
        QVERIFY(atspi("wait", "Web Storefront", 30));
        QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window)});
        QVERIFY(atspi("focus", "Summary"));
        QCOMPARE(QProcess::execute("xdotool", {"type", "--delay", "40", "safari checkout"}), 0);
        QVERIFY(atspi("wait", "Open WEB-2", 30));
        QVERIFY(atspi("press", "Add to this issue"));
        QVERIFY(atspi("wait", "New issue instead", 20));
        QVERIFY(atspi("press", "Publish to Jira"));

        const QString issuePath = "/ex/jira/" + acme + "/rest/api/3/issue";
        QJsonObject comment;
        QString uploaded;
        bool created = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue& value : sandbox.requests()) {
                    const QJsonObject request = value.toObject();
                    const QString path = request["path"].toString();
                    const bool post = request["method"].toString() == "POST";
                    created = created || (path == issuePath && post);
                    if (path == issuePath + "/9002/comment" && post) {
                        comment = json::parseObject(request["body"].toString().toUtf8());
                    } else if (path == issuePath + "/9002/attachments") {
                        for (const QJsonValue& part : request["parts"].toArray()) {
                            uploaded += part.toObject()["filename"].toString() + "\n";
                        }
                    }
                }
                return !comment.isEmpty() && uploaded.contains("_edited.png");
            }(),
            40000);
        QVERIFY(!created);
        QVERIFY(QJsonDocument(comment["body"].toObject()).toJson().contains("Reported from: "));
        QVERIFY(atspi("wait", "Added to WEB-2", 30));
    }

    // The company project: its required fields appear without asking,
    // publishing without them names them, and filled in, the issue is made
    // with every value (the sandbox checks each against the screen).
    void companyProjectAsksForWhatItRequires() {
        stopProgram();
        await(SecureStorageManager::instance().setPrefProject("10003", test::SandboxProcess::kOAuthClientId,
                                                              acme));
        sandbox.clearRequests();
        app.start(test::buildDir() + "/bin/quibbet", {});
        QVERIFY(app.waitForStarted());
        window = x.waitForMappedWindow(app.processId(), 20000).value_or(0);
        QVERIFY(window != 0);
        QVERIFY(atspi("wait", "Operations Desk", 30));
        for (const QString& field : {"Payments", "Severity *", "Affected customers", "Due date"}) {
            QVERIFY2(atspi("wait", field, 30), qPrintable(field));
        }
        QProcess::execute("xdotool", {"windowfocus", "--sync", QString::number(window)});
        QVERIFY(atspi("focus", "Summary"));
        QCOMPARE(QProcess::execute("xdotool", {"type", "--delay", "40", "refund total is wrong"}), 0);
        QVERIFY(atspi("press", "Publish to Jira"));
        QVERIFY(atspi(
            "wait",
            "Please complete Components, Severity, Affected customers and Due date before submitting."));
        QVERIFY(atspi("press", "OK"));

        // Filled in from the keyboard and the accessibility bus, as a user of either would.
        QVERIFY(atspi("press", "Payments"));
        // A drop-down is read out by its entry ("None"): reached with Tab
        // from the last component, as a keyboard user does.
        QVERIFY(atspi("focus", "Payments"));
        QCOMPARE(QProcess::execute("xdotool", {"key", "Tab", "Tab", "Down", "Down"}),
                 0);  // None, Critical, Major
        QVERIFY(atspi("wait", "Major"));
        QVERIFY(atspi("focus", "Affected customers"));
        // Return takes the first person found for what is typed.
        QCOMPARE(QProcess::execute("xdotool", {"type", "--delay", "40", "dan"}), 0);
        QCOMPARE(QProcess::execute("xdotool", {"key", "Return"}), 0);
        QVERIFY(atspi("wait", "Remove Dana Developer", 30));
        QVERIFY(atspi("focus", "Due date"));
        QCOMPARE(QProcess::execute("xdotool", {"key", "Up"}), 0);  // from "No date" to today
        QVERIFY(atspi("press", "Publish to Jira"));

        const QString issuePath = "/ex/jira/" + acme + "/rest/api/3/issue";
        QJsonObject fields;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue& value : sandbox.requestsTo(issuePath)) {
                    if (value.toObject()["method"].toString() == "POST") {
                        fields = json::parseObject(value.toObject()["body"].toString().toUtf8())["fields"]
                                     .toObject();
                    }
                }
                return !fields.isEmpty();
            }(),
            40000);
        QCOMPARE(fields["project"].toObject()["id"].toString(), QString("10003"));
        QCOMPARE(fields["components"], QJsonValue(QJsonArray{QJsonObject{{"id", "10101"}}}));
        QCOMPARE(fields["customfield_10040"], QJsonValue(QJsonObject{{"id", "10201"}}));
        QCOMPARE(fields["customfield_10041"],
                 QJsonValue(QJsonArray{QJsonObject{{"accountId", "60a1b2c3d4e5f60718293a4b"}}}));
        QCOMPARE(fields["duedate"].toString(), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(fields["priority"], QJsonValue(QJsonObject{{"id", "3"}}));
        // Every call of the journey is one Atlassian documents, none deprecated.
        const QStringList problems = test::jiraConformanceProblems(sandbox.requests());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    void cleanupTestCase() { stopProgram(); }
};

QUIBBET_TEST_MAIN(TestE2eJiraForm)
#include "tst_e2e_jira_form.moc"
