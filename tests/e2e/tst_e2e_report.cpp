#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include "atspi_driver.h"
#include "await.h"
#include "core/route_names.h"
#include "persistence/keychain_store.h"
#include "persistence/session_manager_wrapper.h"
#include "sandbox_process.h"
#include "test_helpers.h"
#include "test_main.h"
#include "x11_probe.h"

using quibbet::test::await;
using quibbet::test::filesUnder;

// The real program on the X server, driven through the accessibility bus by
// the names its controls carry: a returning user lands on the report screen,
// captures a region with the shortcut, closes the editor with Done and finds
// the screenshot framed in the strip.
class TestE2eReport : public QObject {
    Q_OBJECT
    X11Probe x;
    quibbet::test::SandboxProcess sandbox;
    QProcess app;
    QByteArray log;

    std::optional<QString> atspi(const QString& command, const QString& name, int seconds = 20) {
        return runAtspi(app.processId(), command, name, seconds);
    }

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


private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !x.isConnected()) {
            QSKIP("needs an X server; scripts/test provides one");
        }
        QCOMPARE(QProcess::execute("/usr/bin/python3", {"-c", "import pyatspi"}), 0);
        QVERIFY(sandbox.start());
        sandbox.useForApp();
        // A returning user who works without Jira.
        await(quibbet::SessionManagerWrapper().setToken("e2e-session-token"));
        await(quibbet::KeychainStore::write("login_without_jira", "true"));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("QT_LOGGING_RULES", "quibbet.*.debug=true");
        env.remove("QT_QPA_PLATFORM");
        app.setProcessEnvironment(env);
        x.watchMaps();
        app.start(quibbet::test::buildDir() + "/bin/quibbet", {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        QVERIFY2(x.waitForMappedWindow(app.processId(), 20000), "no window mapped");
    }

    void cleanupTestCase() {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
        await(quibbet::SessionManagerWrapper().clear());
        await(quibbet::KeychainStore::remove("login_without_jira"));
    }

    void rememberedSessionOpensTheReportScreen() {
        QVERIFY(logShows(quibbet::test::routeOnTopLine(quibbet::routes::kDashboard)));
        QVERIFY(atspi("wait", "Create an issue"));
        for (const char* option : {"Take screenshot", "Screen record", "Upload files"}) {
            QVERIFY(atspi("wait", option));
        }
    }

    void captureOpensTheEditorAndDoneFramesTheThumbnail() {
        // The shortcut is registered just after the window shows; press until it is.
        std::optional<unsigned long> overlay;
        for (int attempt = 0; attempt < 15 && !overlay; ++attempt) {
            QProcess::execute("xdotool", {"key", "ctrl+shift+b"});
            overlay = x.waitForMappedWindow(app.processId(), 1000);
        }
        QVERIFY2(overlay, "the capture overlay did not open");
        QProcess::execute("xdotool", {"mousemove", "300", "250", "mousedown", "1", "mousemove", "500", "400",
                                      "mousemove", "700", "550", "mouseup", "1", "key", "Return"});
        // The editor opens on the new screenshot in the report screen.
        QVERIFY(atspi("wait", "Annotate*", 30));
        QVERIFY(atspi("wait", "Attachment 1: *"));
        // The screenshot's own file is named after the capture time ("captured.png"
        // is the capture's scratch file).
        const QStringList shots = filesUnder(QDir::homePath() + "/Documents/quibbet", "1*.png");
        QCOMPARE(shots.size(), 1);
        const QImage shot(shots.first());
        QVERIFY2(qAbs(shot.width() - 400) <= 1 && qAbs(shot.height() - 300) <= 1,
                 qPrintable(QString("%1x%2").arg(shot.width()).arg(shot.height())));

        QVERIFY(atspi("press", "Done", 30));
        QVERIFY(atspi("wait", "Take screenshot", 30));  // the idle view is back
        const std::optional<QString> states = atspi("states", "Attachment 1: *");
        QVERIFY(states);
        QVERIFY2(states->contains("checked"), qPrintable(*states));
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(QDir::homePath() + "/Documents/quibbet", "*_edited.png").size(),
                                  1, 20000);
    }
};

QUIBBET_TEST_MAIN(TestE2eReport)
#include "tst_e2e_report.moc"
