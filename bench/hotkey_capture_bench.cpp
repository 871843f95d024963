// From pressing the capture shortcut to the capture overlay on screen, in the
// real program against "flameshot gui", on a desktop session (bench/run-capture
// starts one). Quibbet runs as a user has it: signed in (the keychain seeded
// with a session from a sandbox, as a finished sign-in leaves it), resident,
// its report screen up. xdotool presses Ctrl+Shift+B; the program reads its
// token from the keychain, hides its window, lets the screen settle and maps
// its overlay. Flameshot's daemon runs (as when a desktop shortcut is bound
// to it) and "flameshot gui" is started. Both clocks start before the helper
// process is spawned and stop at the X server's map of a window covering the
// screen, seen from a separate X connection. Presses alternate between the two.
// Usage: bench_hotkey_capture [RUNS]
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "core/route_names.h"
#include "floor_figures.h"
#include "persistence/keychain_store.h"
#include "sandbox_process.h"
#include "signed_in_session.h"
#include "test_helpers.h"
#include "window_watch.h"

using namespace quibbet;

namespace {

const QString kAcme = QStringLiteral("a3c1e0f2-5b7d-4e9a-8c6b-1d2f3e4a5b6c");

// Runs the event loop until `done` holds or `timeoutMs` passes.
bool waitFor(WindowWatch& watch, const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
        watch.drain();
    }
    return done();
}

// One press: starts the helper, waits for the full-screen map, ends the
// capture with `finish` (xdotool's arguments) and waits for the overlay to go.
// The map time, or -1.
double press(WindowWatch& watch, const QString& program, const QStringList& arguments,
             const QProcessEnvironment& env, const QStringList& finish, bool take = false) {
    QElapsedTimer clock;
    QProcess helper;
    helper.setProcessEnvironment(env);
    helper.setStandardOutputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    watch.reset(-1, &clock);
    clock.start();
    helper.start(program, arguments);
    const bool mapped = waitFor(
        watch, [&] { return watch.largeMappedAt().has_value(); }, 10000);
    const double ms = mapped ? *watch.largeMappedAt() : -1;
    QProcess::execute(QStringLiteral("xdotool"), finish);
    // The overlay keeps a dragged selection for its handles until Return;
    // builds from before it had handles took the region on release.
    if (!waitFor(
            watch, [&] { return watch.largeUnmapped(); }, 1000) &&
        take) {
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    }
    waitFor(
        watch, [&] { return watch.largeUnmapped(); }, 5000);
    helper.waitForFinished(5000);
    watch.reset(-1, nullptr);
    // The program shows its window again after the overlay; a press in that
    // moment would be measured against the re-show.
    waitFor(
        watch, [] { return false; }, 600);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    WindowWatch watch;
    if (!watch.isConnected() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fputs("needs an X server and a session bus (bench/run-capture starts them)\n", stderr);
        return 1;
    }
    watch.setLargeSize(watch.screenWidth(), watch.screenHeight());
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    const QString flameshot = QStandardPaths::findExecutable(QStringLiteral("flameshot"));
    if (xdotool.isEmpty() || flameshot.isEmpty()) {
        std::fputs("needs xdotool and flameshot (scripts/bootstrap installs them)\n", stderr);
        return 1;
    }

    test::SandboxProcess sandbox;
    if (!sandbox.start()) {
        std::fputs("the sandbox did not start\n", stderr);
        return 1;
    }
    sandbox.useForAppWithAtlassian();
    test::seedSignedInJiraSession(sandbox, QStringLiteral("reporter@example.com"), kAcme);

    // The program, started as at log-in, up to its report screen.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quibbet.shell.debug=true"));
    QProcess quibbet;
    quibbet.setProcessEnvironment(env);
    quibbet.setStandardOutputFile(QProcess::nullDevice());
    QByteArray log;
    QObject::connect(&quibbet, &QProcess::readyReadStandardError,
                     [&] { log += quibbet.readAllStandardError(); });
    // QUIBBET_BENCH_PROGRAM measures another build (say, one from before a change) in the same way.
    const QString program = qEnvironmentVariableIsSet("QUIBBET_BENCH_PROGRAM")
                                ? qEnvironmentVariable("QUIBBET_BENCH_PROGRAM")
                                : QCoreApplication::applicationDirPath() + QStringLiteral("/quibbet");
    quibbet.start(program, {});
    if (!waitFor(
            watch, [&] { return log.contains(test::routeOnTopLine(routes::kDashboard)); }, 60000)) {
        std::fprintf(stderr, "quibbet did not reach its report screen:\n%s\n", log.constData());
        return 1;
    }

    // Flameshot's daemon with settings of its own: no welcome, help or tray icon in the way.
    QTemporaryDir flameshotHome;
    QDir().mkpath(flameshotHome.filePath(QStringLiteral(".config/flameshot")));
    QFile config(flameshotHome.filePath(QStringLiteral(".config/flameshot/flameshot.ini")));
    if (config.open(QIODevice::WriteOnly)) {
        config.write(
            "[General]\nshowStartupLaunchMessage=false\nshowHelp=false\nshowDesktopNotification=false\n"
            "disabledTrayIcon=true\nstartupLaunch=false\n");
        config.close();
    }
    QProcessEnvironment flameshotEnv = QProcessEnvironment::systemEnvironment();
    flameshotEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), flameshotHome.filePath(QStringLiteral(".config")));
    QProcess daemon;
    daemon.setProcessEnvironment(flameshotEnv);
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start(flameshot, {});
    // Its name on the session bus means it takes "gui" requests.
    waitFor(
        watch,
        [] {
            QProcess query;
            query.start(
                QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                 QStringLiteral("string:org.flameshot.Flameshot")});
            query.waitForFinished();
            return query.readAllStandardOutput().contains("true");
        },
        20000);

    const QStringList shortcut{QStringLiteral("key"), QStringLiteral("ctrl+shift+b")};
    // Ours ends with a selected region, as a user's capture does (cancelled
    // captures in a row bring up the help); flameshot's with Escape.
    const QStringList select =
        QStringLiteral("mousemove 200 200 mousedown 1 mousemove 420 360 mouseup 1").split(' ');
    const QStringList escape{QStringLiteral("key"), QStringLiteral("Escape")};
    press(watch, xdotool, shortcut, env, select, true);  // one unmeasured round each
    press(watch, flameshot, {QStringLiteral("gui")}, flameshotEnv, escape);
    QList<double> ours;
    QList<double> theirs;
    for (int i = 0; i < runs; ++i) {
        if (const double ms = press(watch, xdotool, shortcut, env, select, true); ms >= 0) {
            ours << ms;
        }
        if (const double ms = press(watch, flameshot, {QStringLiteral("gui")}, flameshotEnv, escape);
            ms >= 0) {
            theirs << ms;
        }
    }
    std::printf("shortcut to capture overlay mapped, %d runs each, interleaved\n", runs);
    printAgainstFloor("hotkey → overlay mapped", ours, theirs, "ms", "flameshot gui");

    daemon.terminate();
    quibbet.terminate();
    for (QProcess* process : {&daemon, &quibbet}) {
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
    }
    QProcess::execute(QStringLiteral("secret-tool"),
                      {QStringLiteral("clear"), QStringLiteral("server"), KeychainStore::kServiceName});
    return 0;
}
