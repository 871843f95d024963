/*
 * Drives the tray menus, the global shortcuts and the recording bar through the app's real
 * singletons, with a fake hot key service underneath. init() installs stub actions that append to
 * `calls` and an exit handler that appends to `exits`, so a test compares these lists instead of
 * taking captures or ending the process. A test then picks a menu, triggers an entry or presses a
 * fake key, and checks the lists, the window and the menu. The singletons outlive a test, so
 * init() sets them up again and cleanup() detaches or resets them.
 */
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <stdexcept>

#include "await.h"
#include "core/method_channel.h"
#include "core/navigator.h"
#include "core/platform_services.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "core/window_manager.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "test_helpers.h"
#include "test_main.h"
#include "tray/hot_key_controller.h"
#include "tray/recording_bar.h"
#include "tray/system_tray_manager.h"
#include "tray/tray_handle.h"

using namespace quibbet;
using quibbet::test::await;

namespace {

// Grabs nothing; notes what the app registers and lets the test press keys.
struct FakeHotKeys : HotKeyService {
    struct Combination {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Keyed by the app's id: registering the same id again replaces its combination and does not
    // add a second one.
    QHash<QString, Combination> registered;
    // While true, registerHotKey() stores nothing and reports failure, like a desktop that will
    // not give the combination away.
    bool refuse = false;
    int unregisterAllCalls = 0;

    bool registerHotKey(const QString& id, Qt::Key key, Qt::KeyboardModifiers modifiers) override {
        if (refuse) {
            return false;
        }
        registered.insert(id, {key, modifiers});
        return true;
    }
    void unregisterHotKey(const QString& id) override { registered.remove(id); }
    void unregisterAll() override {
        ++unregisterAllCalls;
        registered.clear();
    }
    // Looks at the key alone and ignores the modifiers. Gives an empty id when no registered
    // combination has the key.
    QString idOf(Qt::Key key) const {
        for (auto it = registered.begin(); it != registered.end(); ++it) {
            if (it->key == key) {
                return it.key();
            }
        }
        return {};
    }
    // Goes the way a real key press would, as a keyDown signal with the registered id. For a key
    // that is not registered the signal still goes out, with an empty id.
    void press(Qt::Key key) { Q_EMIT keyDown(idOf(key)); }
};

// "Capture screen" -> the entry; "More/Window" -> the entry of the submenu.
QAction* entry(const QString& path) {
    QMenu* menu = TrayHandle::instance().menu();
    const QStringList parts = path.split('/');
    for (int i = 0; menu && i < parts.size(); ++i) {
        QAction* found = nullptr;
        // Compares the start of the text, so "Capture screen" also finds "Capture screen Ctrl +
        // Shift + B". The loop does not stop at a match: of several entries with the same start,
        // the last one counts.
        for (QAction* action : menu->actions()) {
            if (action->text().startsWith(parts[i])) {
                found = action;
            }
        }
        // For "More/Window", step 0 finds "More" and goes on into its submenu; step 1 is the last
        // part and returns "Window". A part that is not found returns null at once.
        if (!found || i == parts.size() - 1) {
            return found;
        }
        // Null for an entry without a submenu; the loop condition then ends the walk and the
        // result is null.
        menu = found->menu();
    }
    return nullptr;
}

// One line per entry, depth first, with two more spaces for each level: "More" with a submenu
// gives "More >", followed by "  Window". Comparing such a list checks order, separators, nesting
// and disabled entries together.
QStringList flatten(const QMenu* menu, const QString& indent = {}) {
    QStringList lines;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            lines.append(indent + "---");
            continue;
        }
        lines.append(indent + action->text() + (action->isEnabled() ? "" : " [disabled]") +
                     (action->menu() ? " >" : ""));
        if (action->menu()) {
            lines += flatten(action->menu(), indent + "  ");
        }
    }
    return lines;
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test function, and for each row of a `_data`
// table. A test can therefore change the fields below without restoring them.
class TestTray : public QObject {
    Q_OBJECT
    std::unique_ptr<QMainWindow> window;
    // Belongs to `window`, as its central widget: the pointer dangles once the window is reset.
    Navigator* navigator = nullptr;
    // Borrowed: init() moves the ownership to PlatformServices and keeps this pointer to look
    // inside the fake.
    FakeHotKeys* hotKeys = nullptr;
    // The work the stub actions did, in order. "capture(shown)" also tells whether the window was
    // visible at the moment of the call.
    QStringList calls;
    bool captureFails = false;
    // The statuses given to the exit handler, which notes them while the process runs on.
    QList<int> exits;

    // A kind other than "in" or "out" gives the recording menu, so a misspelt one in a data row
    // would not be noticed here.
    void installMenu(const QString& kind) {
        if (kind == "in") {
            SystemTrayManager::instance().showLoggedInBehavior();
        } else if (kind == "out") {
            SystemTrayManager::instance().showLoggedOutBehavior();
        } else {
            SystemTrayManager::instance().showRecordingBehaviour();
        }
    }

    QString windowState() const { return window->isVisible() ? "shown" : "hidden"; }

private Q_SLOTS:
    void init() {
        window = std::make_unique<QMainWindow>();
        RouteTable routes;
        routes.add(routes::kWelcome, [](const RouteSettings&) { return new QWidget; });
        routes.add(routes::kSettings, [](const RouteSettings&) { return new QWidget; });
        navigator = new Navigator(std::move(routes));
        navigator->addObserver(&routeObserver());
        navigatorKey().attach(navigator);
        window->setCentralWidget(navigator);
        navigator->pushNamed(routes::kWelcome);
        WindowManager::instance().attach(window.get());
        window->show();
        TrayHandle::instance().create(QIcon(":/assets/app_icon.png"));

        auto service = std::make_unique<FakeHotKeys>();
        // Taken before the move below, which leaves `service` empty.
        hotKeys = service.get();
        PlatformServices::instance().setHotKeyService(std::move(service));

        calls.clear();
        exits.clear();
        captureFails = false;
        SystemTrayManager::Actions actions;
        // The closure, not the coroutine's frame, holds the captured `this`. These bodies run to
        // their end without suspending; one that awaits something would need the closure to live
        // until it is done.
        actions.captureScreen = [this]() -> QCoro::Task<void> {
            calls.append("capture(" + windowState() + ")");
            if (captureFails) {
                // Thrown inside a coroutine, the exception is kept in the task and comes out where
                // the task is awaited. The call is already noted by then, so a failed capture
                // shows up in `calls` as well.
                throw std::runtime_error("capture failed");
            }
            // Makes the body a coroutine; without it the lambda would have to return a task object
            // itself.
            co_return;
        };
        actions.recordScreen = [this]() -> QCoro::Task<void> {
            calls.append("record");
            co_return;
        };
        actions.stopRecording = [this]() -> QCoro::Task<void> {
            calls.append("stop(" + windowState() + ")");
            co_return;
        };
        SystemTrayManager::instance().setActions(std::move(actions));
        SystemTrayManager::instance().setExitHandler([this](int status) { exits.append(status); });
        // Starts signed out, whatever an earlier test stored. Tests that need a session set the
        // token themselves.
        await(SessionManagerWrapper().clear());
    }

    void cleanup() {
        // Deletes the navigator along with the window, so the key is detached right after. In
        // logOutWithoutAScreenEndsTheProcess() the window is already gone, and a second reset does
        // nothing.
        window.reset();
        navigatorKey().attach(nullptr);
        routeObserver().reset();
        // Runs before the platform services are reset, while the fake is still the installed
        // service.
        HotKeyController::instance().unregisterAll();
        PlatformServices::instance().reset();
        MethodChannel::resetAll();
        TrayHandle::instance().remove();
    }

    void menusHoldTheirEntries_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("entries");
        // The rows hold complete lines as flatten() writes them, so an added, moved or newly
        // enabled entry has to be changed here too.
        QTest::newRow("signed in") << "in"
                                   << QStringList{"Capture screen Ctrl + Shift + B",
                                                  "Record screen",
                                                  "---",
                                                  "More >",
                                                  "  Window",
                                                  "  Entire screen",
                                                  "  Video [disabled]",
                                                  "---",
                                                  "Show app",
                                                  "---",
                                                  "Log out",
                                                  "---",
                                                  "Quit"};
        QTest::newRow("signed out") << "out"
                                    << QStringList{"Capture screen [disabled]", "---", "Show app", "---",
                                                   "Quit"};
        QTest::newRow("recording") << "recording" << QStringList{"Stop screen recording Ctrl + Shift + S"};
    }
    void menusHoldTheirEntries() {
        QFETCH(QString, kind);
        QFETCH(QStringList, entries);
        installMenu(kind);
        QCOMPARE(flatten(TrayHandle::instance().menu()), entries);
        QCOMPARE(TrayHandle::instance().title(), QString("Quibbet"));
        // The other menus have no "More"; entry() would give null there and the call would crash.
        if (kind == "in") {
            QVERIFY(!entry("More")->icon().isNull());
        }
    }

    void menuEntriesRunTheirWork_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<bool>("shownAfter");
        // The capture hides and shows the window itself: the tray leaves it alone.
        QTest::newRow("Capture screen") << "in"
                                        << "Capture screen" << false << QStringList{"capture(shown)"} << true;
        // The same calls as for a capture that works: the stub notes itself before it throws. The
        // row shows that the error neither brings a second call nor leaves the window hidden.
        QTest::newRow("failed capture") << "in"
                                        << "Capture screen" << true << QStringList{"capture(shown)"} << true;
        QTest::newRow("More/Window") << "in"
                                     << "More/Window" << false << QStringList{"capture(shown)"} << true;
        QTest::newRow("More/Entire screen")
            << "in"
            << "More/Entire screen" << false << QStringList{"capture(shown)"} << true;
        QTest::newRow("Record screen") << "in"
                                       << "Record screen" << false << QStringList{"record"} << true;
        // "stop(hidden)" with a visible window afterwards proves the order: recording is stopped
        // first, and only then does the window come back.
        QTest::newRow("stop, then show")
            << "recording"
            << "Stop screen recording" << false << QStringList{"stop(hidden)"} << true;
    }
    void menuEntriesRunTheirWork() {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(bool, fails);
        QFETCH(QStringList, expectedCalls);
        QFETCH(bool, shownAfter);
        installMenu(kind);
        captureFails = fails;
        // Without hiding it here, the window would be visible all along and the order of stopping
        // and showing could not be seen.
        if (kind == "recording") {
            window->hide();
        }
        entry(path)->trigger();
        // Waits, because the work is a coroutine and may need turns of the event loop to finish.
        QTRY_COMPARE(calls, expectedCalls);
        QTRY_COMPARE(window->isVisible(), shownAfter);
    }

    void showAppAndRightClickShowTheWindow_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("signed in") << "in";
        QTest::newRow("signed out") << "out";
    }
    void showAppAndRightClickShowTheWindow() {
        QFETCH(QString, kind);
        installMenu(kind);
        window->hide();
        entry("Show app")->trigger();
        QVERIFY(window->isVisible());
        // Hidden again so that the right click has to show the window by itself. Both checks come
        // without a wait: the window must be visible as soon as the signal returns.
        window->hide();
        Q_EMIT TrayHandle::instance().item()->activated(QSystemTrayIcon::Context);
        QVERIFY(window->isVisible());
    }

    void clickPopsTheMenu() {
        SystemTrayManager::instance().showLoggedOutBehavior();
        // No real tray is needed: the icon's own signal is emitted with the reason for a plain
        // click (Trigger) or a right click (Context).
        Q_EMIT TrayHandle::instance().item()->activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(TrayHandle::instance().menu()->isVisible());
        // Closes the popup so that it does not stay open into the next test.
        TrayHandle::instance().menu()->hide();
    }

    void quitEndsTheProcessWithoutATrayItem() {
        SystemTrayManager::instance().showLoggedInBehavior();
        entry("Quit")->trigger();
        // Checked without waiting: the exit status and the removal of the tray item must both be
        // done when trigger() returns.
        QCOMPARE(exits, QList<int>{0});
        QVERIFY(!TrayHandle::instance().item());
    }

    void signedOutQuitClosesTheWindow() {
        SystemTrayManager::instance().showLoggedOutBehavior();
        // Shared by all tests through the singleton, so it is switched back at the end. While it
        // is on, the request to close is announced by a signal that the spy counts.
        WindowManager::instance().setPreventClose(true);
        QSignalSpy closing(&WindowManager::instance(), &WindowManager::closeRequested);
        entry("Quit")->trigger();
        QTRY_COMPARE(closing.count(), 1);
        WindowManager::instance().setPreventClose(false);
    }

    void logOutSignsOutAndStartsOver() {
        await(SessionManagerWrapper().setToken("jira-token"));
        // Puts a second route above the welcome screen, depth 2, so that returning to depth 1
        // shows that logging out really started over.
        navigator->pushNamed(routes::kSettings);
        SystemTrayManager::instance().showLoggedInBehavior();
        // Installed after the set-up and empty at first, so the line looked for below can only
        // come from logging out.
        test::LogCapture log;
        entry("Log out")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(
            navigator->depth() == 1 && navigator->currentRoute()->name() == routes::kWelcome, 10000);
        QVERIFY(log.lines().contains("success clearing data"));
        // The tokens went too: the shortcut no longer captures.
        QCOMPARE(await(SessionManagerWrapper().token()), std::optional<QString>());
        // With a screen to go back to, logging out must not end the process; the next test covers
        // the other case.
        QVERIFY(exits.isEmpty());
    }

    void logOutWithoutAScreenEndsTheProcess() {
        SystemTrayManager::instance().showLoggedInBehavior();
        // Destroyed after the menu is installed: the tray stays usable while there is no navigator
        // left to show the welcome screen.
        window.reset();
        QVERIFY(!navigatorKey().currentState());
        entry("Log out")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(exits, QList<int>{0}, 10000);
    }

    // --- shortcuts ---

    void startUpRegistersTheCaptureShortcut() {
        HotKeyController::instance().unregisterAll();
        // The fake is new for this test, so the count covers exactly the call above.
        QCOMPARE(hotKeys->unregisterAllCalls, 1);
        HotKeyController::instance().registerHotkeys();
        QCOMPARE(hotKeys->registered.size(), 1);
        const auto combination = hotKeys->registered.begin().value();
        QCOMPARE(combination.key, Qt::Key_B);
        QCOMPARE(combination.modifiers, Qt::ControlModifier | Qt::ShiftModifier);
    }

    void shortcutThatCannotBeHadIsLogged() {
        hotKeys->refuse = true;
        test::LogCapture log;
        HotKeyController::instance().registerHotkeys();
        QVERIFY(hotKeys->registered.isEmpty());
        // A refusal has no other visible effect here than this line: the combination is named the
        // way the menu writes it.
        QVERIFY(log.lines().contains("Could not register the global hotkey \"Ctrl + Shift + B\""));
    }

    void shortcutWithoutSessionToken_data() {
        QTest::addColumn<bool>("withoutJira");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("signed out: nothing") << false << QStringList();
        QTest::newRow("reporting without Jira: captures") << true << QStringList{"capture(shown)"};
    }
    void shortcutWithoutSessionToken() {
        QFETCH(bool, withoutJira);
        QFETCH(QStringList, expected);
        if (withoutJira) {
            await(SecureStorageManager::instance().setIsWithoutJira());
        }
        // Repeated after each change of the stored flag, so that the shortcut, and later the next
        // row or test, does not go by an earlier answer.
        AccountService::instance().invalidateWithoutJira();
        HotKeyController::instance().registerHotkeys();
        // Awaited directly and not pressed: in the row that expects nothing, an empty list means
        // something only once the handler is known to have finished.
        await(HotKeyController::instance().runCaptureHotkey());
        QCOMPARE(calls, expected);
        QVERIFY(window->isVisible());
        await(SecureStorageManager::instance().clearIsWithoutJira());
        AccountService::instance().invalidateWithoutJira();
    }

    void shortcutRunsTheCapture() {
        await(SessionManagerWrapper().setToken("jira-token"));
        HotKeyController::instance().registerHotkeys();
        // Takes the whole way, from the service's signal through the registered id to the capture
        // action.
        hotKeys->press(Qt::Key_B);
        QTRY_COMPARE(calls, QStringList{"capture(shown)"});
    }

    void failedShortcutCapturePassesTheError() {
        await(SessionManagerWrapper().setToken("jira-token"));
        captureFails = true;
        // Called directly because the error needs a caller to reach. errorOf() puts "other: "
        // before the text of a std::runtime_error.
        const QString error = test::errorOf([] { await(HotKeyController::instance().runCaptureHotkey()); });
        QCOMPARE(error, QString("other: capture failed"));
    }

    void recordingStateSwitchesTheMenuAndTheStopShortcut() {
        SystemTrayManager::instance().showLoggedInBehavior();
        SystemTrayManager::instance().setRecording(true);
        QCOMPARE(flatten(TrayHandle::instance().menu()),
                 QStringList{"Stop screen recording Ctrl + Shift + S"});
        // The test does not know the app's ids, so it finds the stop shortcut by its key and then
        // checks the modifiers separately.
        const QString stopId = hotKeys->idOf(Qt::Key_S);
        QVERIFY(!stopId.isEmpty());
        QCOMPARE(hotKeys->registered.value(stopId).modifiers, Qt::ControlModifier | Qt::ShiftModifier);

        window->hide();
        hotKeys->press(Qt::Key_S);
        QTRY_COMPARE(calls, QStringList{"stop(hidden)"});
        QTRY_VERIFY(window->isVisible());

        SystemTrayManager::instance().setRecording(false);
        // With no recording to stop, the combination must be given back to the desktop.
        QVERIFY(hotKeys->idOf(Qt::Key_S).isEmpty());
        QCOMPARE(flatten(TrayHandle::instance().menu()).first(), QString("Capture screen Ctrl + Shift + B"));
    }

    void withoutATrayABarShowsTheRecordingAndStopsIt() {
        // The offscreen platform has no status bar, as some desktops have none.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        // Installing the recording menu is enough to bring up the bar when no system tray is
        // available.
        installMenu("recording");
        RecordingBar* bar = RecordingBar::current();
        QVERIFY(bar);
        QVERIFY(bar->isVisible());
        QVERIFY(bar->windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(bar->stopButton()->accessibleName(), QString("Stop"));
        bar->stopButton()->click();
        // "shown", unlike in the menu tests: nothing hid the window here.
        QTRY_COMPARE(calls, QStringList{"stop(shown)"});
        installMenu("in");
        // Leaving the recording menu must take the bar away, so that no stop button stays behind.
        QVERIFY(!RecordingBar::current());
    }
};

QUIBBET_TEST_MAIN(TestTray)
#include "tst_tray.moc"
