// Latency from pressing the capture shortcut to the capture overlay being on
// screen, against Flameshot's "flameshot gui" in the same run on the same X
// server. Ours: xdotool presses Ctrl+Shift+B, our X11 shortcut service hands
// the press to the region capture, whose overlay maps. Flameshot: its daemon
// already runs (as it does when a desktop shortcut is bound to it) and
// "flameshot gui" is started. Both clocks start before a helper process is
// spawned and stop at the X server's MapNotify of a window covering the
// screen, seen by a separate X connection. Medians of several runs. Without
// flameshot installed only our figure is reported.
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/x11_hotkey_service.h"
#include "platform/x11_region_capture.h"

// Xlib's macros clash with Qt's headers: after them.
#include <X11/Xlib.h>
#undef KeyPress  // Xlib's event number, not QEvent::KeyPress

namespace {

using quibbet::RegionCaptureOverlay;
using quibbet::X11HotKeyService;
using quibbet::X11RegionCaptureService;

// Watches the root window for a window the size of the screen being mapped.
class MapWatcher {
public:
    MapWatcher() : m_display(XOpenDisplay(nullptr)) {
        if (!m_display) {
            return;
        }
        Window root = DefaultRootWindow(m_display);
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, root, &attributes);
        m_screen = QSize(attributes.width, attributes.height);
        XSelectInput(m_display, root, SubstructureNotifyMask);
        XSync(m_display, False);
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    ~MapWatcher() {
        m_notifier.reset();
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    bool isConnected() const { return m_display != nullptr; }

    // Runs the event loop until a full-screen window maps; its time in ms since `clock` started.
    std::optional<double> waitForFullScreenMap(const QElapsedTimer& clock, int timeoutMs) {
        m_mappedAt.reset();
        m_clock = &clock;
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        QTimer poll;  // Xlib may have read events into its queue already
        QObject::connect(&poll, &QTimer::timeout, [this, &loop] {
            drain();
            if (m_mappedAt) {
                loop.quit();
            }
        });
        poll.start(1);
        loop.exec();
        return m_mappedAt;
    }

private:
    void drain() {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type != MapNotify || m_mappedAt || !m_clock) {
                continue;
            }
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, event.xmap.window, &attributes) &&
                attributes.width >= m_screen.width() && attributes.height >= m_screen.height()) {
                m_mappedAt = static_cast<double>(m_clock->nsecsElapsed()) / 1e6;
            }
        }
    }

    Display* m_display;
    QSize m_screen;
    std::unique_ptr<QSocketNotifier> m_notifier;
    const QElapsedTimer* m_clock = nullptr;
    std::optional<double> m_mappedAt;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void pressKeys(const QString& keys) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

std::vector<double> measureQuibbet(MapWatcher& watcher, int runs, const QString& folder) {
    X11HotKeyService hotKeys;
    X11RegionCaptureService capture;
    std::vector<double> samples;
    if (!hotKeys.registerHotKey(QStringLiteral("capture"), Qt::Key_B,
                                Qt::ControlModifier | Qt::ShiftModifier)) {
        std::fputs("quibbet: Ctrl+Shift+B could not be grabbed\n", stderr);
        return samples;
    }
    std::optional<QCoro::Task<void>> running;
    QObject::connect(&hotKeys, &X11HotKeyService::keyDown, [&](const QString&) {
        running.emplace(capture.captureRegion(folder + QStringLiteral("/bench.png")));
    });
    for (int i = 0; i < runs; ++i) {
        QProcess xdotool;
        QElapsedTimer clock;
        clock.start();
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+b")});
        const std::optional<double> mapped = watcher.waitForFullScreenMap(clock, 5000);
        xdotool.waitForFinished();
        if (mapped) {
            samples.push_back(*mapped);
        }
        if (RegionCaptureOverlay* overlay = capture.overlay()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(overlay, &escape);
        }
        settle(700);  // the overlay is gone and the next press is not a key repeat
    }
    return samples;
}

std::vector<double> measureFlameshot(MapWatcher& watcher, int runs, const QString& flameshot) {
    std::vector<double> samples;
    // Its own settings: no welcome message, tray icon or notifications in the way.
    QTemporaryDir home;
    QDir().mkpath(home.filePath(QStringLiteral(".config/flameshot")));
    QFile config(home.filePath(QStringLiteral(".config/flameshot/flameshot.ini")));
    if (config.open(QIODevice::WriteOnly)) {
        config.write(
            "[General]\nshowStartupLaunchMessage=false\nshowHelp=false\nshowDesktopNotification=false\n"
            "disabledTrayIcon=true\nstartupLaunch=false\n");
        config.close();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));

    QProcess daemon;
    daemon.setProcessEnvironment(env);
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start(flameshot, {});
    settle(2500);  // registered on the session bus
    for (int i = 0; i < runs; ++i) {
        QProcess gui;
        gui.setProcessEnvironment(env);
        gui.setStandardOutputFile(QProcess::nullDevice());
        gui.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        gui.start(flameshot, {QStringLiteral("gui")});
        const std::optional<double> mapped = watcher.waitForFullScreenMap(clock, 10000);
        if (mapped) {
            samples.push_back(*mapped);
        }
        pressKeys(QStringLiteral("Escape"));
        gui.waitForFinished(3000);
        settle(700);
    }
    daemon.terminate();
    if (!daemon.waitForFinished(3000)) {
        daemon.kill();
        daemon.waitForFinished();
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fputs("needs an X11 display (bench/run-capture starts one)\n", stderr);
        return 1;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        std::fputs("needs xdotool\n", stderr);
        return 1;
    }
    MapWatcher watcher;
    QTemporaryDir folder;

    // One unmeasured round each warms caches.
    measureQuibbet(watcher, 1, folder.path());
    const std::vector<double> ours = measureQuibbet(watcher, runs, folder.path());
    const QString flameshot = QStandardPaths::findExecutable(QStringLiteral("flameshot"));
    std::vector<double> theirs;
    if (!flameshot.isEmpty()) {
        measureFlameshot(watcher, 1, flameshot);
        theirs = measureFlameshot(watcher, runs, flameshot);
    }

    std::printf("shortcut to capture overlay on screen, median of %d runs\n", runs);
    std::printf("%-34s %10s %8s\n", "", "ms", "samples");
    std::printf("%-34s %10.1f %8zu\n", "quibbet (xdotool Ctrl+Shift+B)", median(ours), ours.size());
    if (flameshot.isEmpty()) {
        std::printf("%-34s %10s\n", "flameshot gui", "not installed");
    } else {
        std::printf("%-34s %10.1f %8zu\n", "flameshot gui (daemon running)", median(theirs), theirs.size());
    }
    return 0;
}
