#include <QDirIterator>
#include <QImage>
#include <QJsonObject>
#include <QProcess>

#include "await.h"
#include "persistence/session_manager_wrapper.h"
#include "sway_probe.h"
#include "test_main.h"

using quibbet::test::await;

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

    static QStringList filesUnder(const QString& folder, const QString& pattern) {
        QStringList found;
        QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    }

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

    std::optional<QJsonObject> waitForOverlay() {
        return sway->waitForWindow(
            [this](const QJsonObject& w) { return isApp(w) && w.value("fullscreen_mode").toInt() == 1; }, 30000);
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
        QCOMPARE(runCommand({"--capture"}), 0);
        const std::optional<QJsonObject> overlay = waitForOverlay();
        QVERIFY2(overlay, output.constData());

        // The pointer and the keyboard as the compositor delivers them.
        sway->drag({700, 300}, {1000, 500});
        sway->key("Return");
        QVERIFY2(waitForMainWindow(), output.constData());
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(QDir::homePath() + "/Documents/quibbet", "1*.png").size(), 1, 20000);
        const QImage shot(filesUnder(QDir::homePath() + "/Documents/quibbet", "1*.png").first());
        QCOMPARE(shot.size(), QSize(300, 200));
    }

    // Without the portal's backend the desktop refuses the screenshot: the
    // capture ends empty and the program carries on.
    void refusedScreenshotLeavesTheProgramWorking() {
        QCOMPARE(QProcess::execute("pkill", {"-x", "xdg-desktop-por"}) >= 0, true);
        QCOMPARE(runCommand({"--capture"}), 0);
        QVERIFY2(waitForMainWindow(), output.constData());
        QTRY_VERIFY_WITH_TIMEOUT(output.contains("No screenshot:"), 20000);
        QCOMPARE(app.state(), QProcess::Running);
        QCOMPARE(filesUnder(QDir::homePath() + "/Documents/quibbet", "1*.png").size(), 1);
    }
};

QUIBBET_TEST_MAIN(TestE2eWayland)
#include "tst_e2e_wayland.moc"
