#include <QDeadlineTimer>
#include <QProcess>

#include "await.h"
#include "persistence/session_manager_wrapper.h"
#include "test_main.h"
#include "x11_probe.h"

using quibbet::test::await;

// The real program on the X server of scripts/test: the capture shortcut,
// pressed while the program is in the background, opens the capture overlay.
class TestE2eCapture : public QObject {
    Q_OBJECT
    X11Probe x;
    QProcess app;

    static void press(const QString& keys) { QProcess::execute("xdotool", {"key", keys}); }

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !x.isConnected()) {
            QSKIP("needs an X server; scripts/test provides one");
        }
        // The shortcut captures only for a user with a session token.
        await(quibbet::SessionManagerWrapper().setToken("e2e-session-token"));
        x.watchMaps();
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    }

    void shortcutOpensTheOverlayAndEscapeBringsTheWindowBack() {
        // The shortcut is registered just after the window shows; press until it is.
        std::optional<unsigned long> overlay;
        for (int attempt = 0; attempt < 15 && !overlay; ++attempt) {
            press("ctrl+shift+b");
            overlay = x.waitForMappedWindow(app.processId(), 1000);
        }
        QVERIFY2(overlay, "the capture overlay did not open");
        QCOMPARE(x.size(*overlay), x.screenSize());
        // The app window steps aside while the user picks a region.
        QTRY_COMPARE(x.mappedWindowsOf(app.processId()).size(), 0);

        press("Escape");
        QTRY_COMPARE_WITH_TIMEOUT(x.mappedWindowsOf(app.processId()).size(), 1, 10000);
    }

    // What a key bound in the desktop's own settings runs: a second start
    // hands the capture to the running program and ends.
    void captureCommandOpensTheOverlayInTheRunningProgram() {
        QProcess command;
        command.start(quibbet::test::buildDir() + "/bin/quibbet", {"--capture"});
        QVERIFY(command.waitForFinished(20000));
        QCOMPARE(command.exitCode(), 0);
        // The map of the window coming back from the last capture may come first.
        std::optional<unsigned long> overlay;
        const QDeadlineTimer deadline(20000);
        while (!overlay && !deadline.hasExpired()) {
            const auto mapped = x.waitForMappedWindow(app.processId(), int(deadline.remainingTime()));
            if (!mapped) {
                break;
            }
            if (x.size(*mapped) == x.screenSize()) {
                overlay = mapped;
            }
        }
        QVERIFY2(overlay, "the capture overlay did not open");
        QTRY_COMPARE(x.mappedWindowsOf(app.processId()).size(), 0);

        press("Escape");
        QTRY_COMPARE_WITH_TIMEOUT(x.mappedWindowsOf(app.processId()).size(), 1, 10000);
    }
};

QUIBBET_TEST_MAIN(TestE2eCapture)
#include "tst_e2e_capture.moc"
