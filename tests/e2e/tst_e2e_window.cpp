/*
 * Runs one long-lived instance of the program and checks its window through X11 and its hand-over
 * behaviour through the standard output of both processes. Qt Test calls the slots in the order
 * they are declared, and they share that instance and its window, so the order matters. The slots
 * up to the close button test need the instance running. That test ends it, and the one after it
 * starts a process of its own that can then be the first instance.
 */
#include <QProcess>

#include "test_main.h"
#include "x11_probe.h"

// Starts the real program on the X server of scripts/test and looks at it from
// outside, as a user and the desktop see it.
class TestE2eWindow : public QObject {
    Q_OBJECT
    X11Probe x;
    QProcess app;
    unsigned long window = 0;

    QString program() const { return quibbet::test::buildDir() + "/bin/quibbet"; }

    // Returns the exit code of a further start, or -1 if it outlasts ten seconds or crashes, so
    // comparing with 0 fails in both cases. After a time-out the output stays unfilled.
    int runSecondInstance(const QStringList& args, QByteArray* output = nullptr) {
        QProcess second;
        second.start(program(), args);
        if (!second.waitForFinished(10000)) {
            second.kill();
            return -1;
        }
        if (output) {
            *output = second.readAllStandardOutput();
        }
        return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
    }

    // Reads the running app's console until `line` shows up.
    bool consoleShows(const QByteArray& line, QByteArray* seen) {
        // Up to 100 rounds of at most 100 ms give about ten seconds. The text is gathered in seen
        // because a line may arrive in pieces, and callers search it again afterwards.
        for (int i = 0; i < 100 && !seen->contains(line); ++i) {
            app.waitForReadyRead(100);
            *seen += app.readAllStandardOutput();
        }
        return seen->contains(line);
    }

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !x.isConnected()) {
            QSKIP("needs an X server; scripts/test provides one");
        }
        // Comes before the start so that the program's first window is mapped while the watch is
        // already on.
        x.watchMaps();
        app.start(program(), {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        const auto mapped = x.waitForMappedWindow(app.processId(), 20000);
        QVERIFY2(mapped, "no window mapped");
        window = *mapped;
    }

    void oneCentredWindowThatShrinksToAScreenWithAPanel() {
        QTRY_COMPARE(x.mappedWindowsOf(app.processId()).size(), 1);
        QCOMPARE(x.title(window), QString("Quibbet"));
        QCOMPARE(x.size(window), QSize(1280, 720));
        // Small enough for a 1366 x 768 screen with a panel.
        QCOMPARE(x.minimumSize(window), QSize(1024, 640));
        const QSize screen = x.screenSize();
        // On a 1920 x 1080 screen this gives 320,180. The horizontal and vertical offsets together
        // may come to 2 pixels.
        const QPoint centred((screen.width() - 1280) / 2, (screen.height() - 720) / 2);
        QVERIFY2((x.position(window) - centred).manhattanLength() <= 2,
                 qPrintable(QString("at %1,%2").arg(x.position(window).x()).arg(x.position(window).y())));
    }

    void addressGoesToTheRunningApp() {
        QByteArray seen;
        QByteArray secondOutput;
        QCOMPARE(runSecondInstance({"quibbet://cb?code=abc&state=xyz"}, &secondOutput), 0);
        QVERIFY(consoleShows("🎯 Protocol URL received: quibbet://cb?code=***&state=xyz\n", &seen));
        QVERIFY(!seen.contains("code=abc"));
        // The second process hands over and ends without a window of its own.
        QVERIFY(!secondOutput.contains("Protocol URL received"));
        QCOMPARE(x.mappedWindowsOf(app.processId()).size(), 1);
    }

    void addressWithoutQueryOnlyPrints() {
        QByteArray seen;
        QCOMPARE(runSecondInstance({"quibbet://cb"}), 0);
        QVERIFY(consoleShows("🎯 No query parameters found in the URL.\n", &seen));
        // Checked without further waiting, so this line has to be printed no later than the one
        // awaited above.
        QVERIFY(seen.contains("🎯 Protocol URL received: quibbet://cb\n"));
    }

    void secondPlainStartLeavesTheFirstAlone() {
        QByteArray output;
        QCOMPARE(runSecondInstance({}, &output), 0);
        QVERIFY(output.contains("already running"));
        QCOMPARE(app.state(), QProcess::Running);
    }

    void closeButtonEndsTheProcessWithStatusZero() {
        x.sendDeleteWindow(window);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    void firstInstanceTakesTheAddressOnItsCommandLine() {
        QProcess first;
        first.start(program(), {"quibbet://cb?code=first&state=s"});
        QVERIFY(first.waitForStarted());
        const auto mapped = x.waitForMappedWindow(first.processId(), 20000);
        QVERIFY(mapped);
        QByteArray seen;
        // The newline in the awaited text means the whole address line has been read before the
        // checks below look at it.
        for (int i = 0; i < 100 && !seen.contains("state=s\n"); ++i) {
            first.waitForReadyRead(100);
            seen += first.readAllStandardOutput();
        }
        QVERIFY(seen.contains("🎯 Protocol URL received: quibbet://cb?code=***&state=s\n"));
        QVERIFY(!seen.contains("code=first"));  // the code itself is never printed
        x.sendDeleteWindow(*mapped);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitCode(), 0);
    }

    void cleanupTestCase() {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
    }
};

QUIBBET_TEST_MAIN(TestE2eWindow)
#include "tst_e2e_window.moc"
