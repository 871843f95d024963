#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QImage>
#include <QJsonObject>
#include <QProcess>

#include "await.h"
#include "persistence/session_manager_wrapper.h"
#include "sway_probe.h"
#include "test_helpers.h"
#include "test_main.h"

using quibbet::test::await;
using quibbet::test::filesUnder;

// The real program on the headless Wayland desktop of scripts/wayland-session
// (sway, the desktop portal, PipeWire), driven as a user would: a key bound
// to "quibbet --capture" in the desktop's settings runs that command, and the
// pointer and keyboard reach the overlay through the compositor.
class TestE2eWayland : public QObject {
    Q_OBJECT
    std::unique_ptr<SwayProbe> sway;
    QProcess app;
    QByteArray output;

    static QString program() { return quibbet::test::buildDir() + "/bin/quibbet"; }


    static int runCommand(const QStringList& arguments) {
        QProcess command;
        command.start(program(), arguments);
        if (!command.waitForFinished(20000)) {
            command.kill();
            return -1;
        }
        return command.exitCode();
    }

    bool isApp(const QJsonObject& window) const { return window.value("pid").toInteger() == app.processId(); }

    // The program's own window back on the desktop, after a capture.
    bool waitForMainWindow() {
        return sway
            ->waitForWindow(
                [this](const QJsonObject& w) {
                    return isApp(w) && w.value("fullscreen_mode").toInt() == 0 && w.value("visible").toBool();
                },
                30000)
            .has_value();
    }

    // Full screen and with the keyboard: input sent now reaches it.
    std::optional<QJsonObject> waitForOverlay() {
        return sway->waitForWindow(
            [this](const QJsonObject& w) {
                return isApp(w) && w.value("fullscreen_mode").toInt() == 1 && w.value("focused").toBool();
            },
            30000);
    }

private Q_SLOTS:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("SWAYSOCK") || qEnvironmentVariable("QT_QPA_PLATFORM") != "wayland") {
            QSKIP("needs the Wayland desktop of scripts/wayland-session");
        }
        sway = std::make_unique<SwayProbe>();
        QVERIFY(sway->isRunning());
        // The capture is for a signed-in user.
        await(quibbet::SessionManagerWrapper().setToken("e2e-session-token"));
        app.setProcessChannelMode(QProcess::MergedChannels);
        connect(&app, &QProcess::readyRead, this, [this] { output += app.readAll(); });
        app.start(program(), {});
        QVERIFY2(app.waitForStarted(), qPrintable(app.errorString()));
        QVERIFY2(sway->waitForWindow([this](const QJsonObject& w) { return isApp(w); }, 30000),
                 "the program's window did not appear");
    }

    void cleanupTestCase() {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
        }
        if (sway) {
            await(quibbet::SessionManagerWrapper().clear());
        }
    }

    void boundCommandOpensTheOverlayAndADraggedRegionJoinsTheReport() {
        sway->forget();
        QCOMPARE(runCommand({"--capture"}), 0);
        const std::optional<QJsonObject> overlay = waitForOverlay();
        QVERIFY2(overlay, output.constData());
        // Drawn: the program says so once its first picture is out.
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("The capture overlay is on screen"), 20000);

        // Dragged with the session's pointer and taken with Return, as the
        // compositor delivers a mouse and a keyboard.
        sway->drag({700, 300}, {1000, 500});
        sway->keyCode(28);  // Return
        QVERIFY2(waitForMainWindow(), output.constData());
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(QDir::homePath() + "/Documents/quibbet", "1*.png").size(), 1, 20000);
        const QImage shot(filesUnder(QDir::homePath() + "/Documents/quibbet", "1*.png").first());
        QCOMPARE(shot.size(), QSize(300, 200));
    }

    // The same key twice: a recording starts after the countdown and stops,
    // and the movie is the report's newest attachment.
    void recordCommandStartsAndStopsARecording() {
        QCOMPARE(runCommand({"--record"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("Recording the shared screen"), 30000);
        QTest::qWait(3000);  // three seconds of screen in the movie
        sway->forget();
        QCOMPARE(runCommand({"--record"}), 0);
        QVERIFY2(waitForMainWindow(), output.constData());
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(QDir::homePath() + "/Documents/quibbet", "*.mov").size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("Recording stopped"), 20000);
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                  filesUnder(QDir::homePath() + "/Documents/quibbet", "*.mov").first()});
        QVERIFY(ffprobe.waitForFinished(30000));
        const double seconds = ffprobe.readAllStandardOutput().trimmed().toDouble();
        QVERIFY2(seconds > 2.0 && seconds < 8.0, qPrintable(QString::number(seconds)));
    }

    // The desktop fails to take the screenshot (its wlroots backend writes
    // every one to /tmp/out.png, here made a folder it cannot write): the
    // capture ends empty and the program carries on.
    void refusedScreenshotLeavesTheProgramWorking() {
        QFile::remove("/tmp/out.png");
        QVERIFY(QDir().mkdir("/tmp/out.png"));
        const auto restore = qScopeGuard([] { QDir().rmdir("/tmp/out.png"); });
        sway->forget();
        QCOMPARE(runCommand({"--capture"}), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(output.contains("No screenshot:") ||
                                      output.contains("The desktop could not take the screenshot"),
                                  output.right(3000).constData(), 30000);
        QVERIFY2(waitForMainWindow(), output.right(3000).constData());
        QCOMPARE(app.state(), QProcess::Running);
        QCOMPARE(filesUnder(QDir::homePath() + "/Documents/quibbet", "1*.png").size(), 1);
    }
};

QUIBBET_TEST_MAIN(TestE2eWayland)
#include "tst_e2e_wayland.moc"
