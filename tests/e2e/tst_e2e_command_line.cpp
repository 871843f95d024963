/*
 * Starts the built program as a child process and checks its exit status and what it prints. A
 * table of argument lists feeds one test, which runs without display variables; the other keeps a
 * background instance alive and hands it an address from a second process. Short-lived starts go
 * through run(), which blocks until its process ends, so the background instance has a QProcess of
 * its own.
 */
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/single_instance.h"
#include "test_main.h"
#include "x11_probe.h"

// The real program's command line, as a user or the session start types it.
class TestE2eCommandLine : public QObject {
    Q_OBJECT
    X11Probe x;

    QString program() const { return quibbet::test::buildDir() + "/bin/quibbet"; }

    // A status of -1 means there was no normal exit; it matches no row of the table, which expects
    // 0 or 2.
    struct Run {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };

    Run run(const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program(), args);
        Run result;
        // False on a timeout and also when the program could not be started; either way the caller
        // gets -1 and empty output.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // exitCode() means something only after a normal exit, so a crash is turned into -1.
        result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

private Q_SLOTS:
    // None of these needs a display: they answer and end before any window work.
    void answersWithoutAWindow_data() {
        // Names and types here must match the QFETCH lines of the test. In the rows below, out is
        // a fragment to be found in the output, while err is the whole text expected.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QByteArray tryHelp = "Try 'quibbet --help' for more information.\n";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: quibbet [--background]")
                                << QByteArray();
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QByteArray("--background   start in the system tray")
                            << QByteArray();
        QTest::newRow("--version") << QStringList{"--version"} << 0
                                   << QByteArray("Quibbet " QUIBBET_VERSION "\n") << QByteArray();
        QTest::newRow("help wins over background")
            << QStringList{"--background", "--help"} << 0 << QByteArray("Usage: quibbet") << QByteArray();
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QByteArray()
                                        << "quibbet: unknown option '--frobnicate'\n" + tryHelp;
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << 2 << QByteArray() << "quibbet: unknown option '-x'\n" + tryHelp;
        QTest::newRow("a file, not an address")
            << QStringList{"report.txt"} << 2 << QByteArray()
            << "quibbet: unexpected argument 'report.txt' (only a quibbet:// address is taken)\n" + tryHelp;
        QTest::newRow("two addresses") << QStringList{"quibbet://a", "quibbet://b"} << 2 << QByteArray()
                                       << "quibbet: more than one address given\n" + tryHelp;
        QTest::newRow("help names the actions")
            << QStringList{"--help"} << 0 << QByteArray("--capture      take a screenshot") << QByteArray();
        QTest::newRow("capture and record at once")
            << QStringList{"--capture", "--record"} << 2 << QByteArray()
            << "quibbet: --capture and --record cannot be given together\n" + tryHelp;
        QTest::newRow("an action with an address")
            << QStringList{"--record", "quibbet://a"} << 2 << QByteArray()
            << "quibbet: an address cannot be given with --capture or --record\n" + tryHelp;
        QTest::newRow("Qt option without its value")
            << QStringList{"-platform"} << 2 << QByteArray()
            << "quibbet: option '-platform' needs a value\n" + tryHelp;
    }
    void answersWithoutAWindow() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no display to connect to, a run that went on to window work would fail instead of
        // giving the expected status. QT_QPA_PLATFORM goes too, as a value such as offscreen would
        // hide that.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        const Run result = run(args, env);
        QCOMPARE(result.status, status);
        // Any output contains an empty fragment, so a row expecting no output needs this exact
        // comparison.
        if (out.isEmpty()) {
            QCOMPARE(result.out, QByteArray());
        } else {
            QVERIFY2(result.out.startsWith(out) || result.out.contains(out), result.out.constData());
        }
        QCOMPARE(result.err, err);
    }

    // The session start: the app runs and takes addresses, but maps no window.
    void backgroundStartStaysInTheTray() {
        // Checked here and not for the whole class, so the table test still runs without an X
        // server.
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !x.isConnected()) {
            QSKIP("needs an X server; scripts/test provides one");
        }
        x.watchMaps();
        QProcess app;
        app.start(program(), {"--background"});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        // waitForStarted() tells only that the process exists; the second start below needs an
        // instance that can already be reached.
        QTRY_VERIFY_WITH_TIMEOUT(quibbet::SingleInstanceUrlService::isRunning(), 30000);
        // A handed-over address is answered only once the app's event loop
        // runs, after everything start-up asked of the X server.
        QCOMPARE(run({"quibbet://cb"}).status, 0);
        // Output comes in pieces, so it is gathered until the marker appears, for at most 200
        // waits of 100 ms, about 20 seconds.
        QByteArray seen;
        for (int i = 0; i < 200 && !seen.contains("No query parameters found"); ++i) {
            app.waitForReadyRead(100);
            seen += app.readAllStandardOutput();
        }
        QVERIFY2(seen.contains("🎯 Protocol URL received: quibbet://cb\n"), seen.constData());
        QCOMPARE(x.mappedWindowsOf(app.processId()).size(), 0);
        // A program that had died would have no windows either, so the zero above counts only if
        // it is still running.
        QCOMPARE(app.state(), QProcess::Running);
        app.kill();
        app.waitForFinished();
    }
};

QUIBBET_TEST_MAIN(TestE2eCommandLine)
#include "tst_e2e_command_line.moc"
