/*
 * Builds the tray menu for the signed-in, signed-out and recording states and turns its entries
 * into calls on the operations handed in through setActions(). Each build makes a fresh QMenu and
 * gives it to TrayHandle, which owns it and drops the old one. Coroutines started from an entry
 * run detached, so their failures end up in the log. setRecording() keeps the menu, the stop
 * shortcut and the recording bar in step.
 */
#include "system_tray_manager.h"

#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <chrono>

#include "core/async.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "core/window_manager.h"
#include "hot_key_controller.h"
#include "jira/auth_manager.h"
#include "recording_bar.h"
#include "tray_handle.h"
#include "ui/icons.h"

namespace quibbet {
namespace {

constexpr auto kSignOutPause = std::chrono::seconds(1);

void showWindow() {
    WindowManager::instance().show();
    WindowManager::instance().focus();
}

// A menu entry that starts `run` when chosen; its failure is logged.
QAction* addEntry(QMenu* menu, const QString& label, std::function<QCoro::Task<void>()> run) {
    QAction* action = menu->addAction(label);
    // The action is also the context object, so the connection and the stored `run` go away with
    // the menu. Each choice calls `run` again and gets a task of its own.
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run), label] {
        runDetached(run(), label + QStringLiteral(" failed:"), lcShell());
    });
    return action;
}

}  // namespace

SystemTrayManager& SystemTrayManager::instance() {
    static SystemTrayManager* manager = new SystemTrayManager();  // lives as long as the process
    return *manager;
}

void SystemTrayManager::showLoggedInBehavior() {
    // The bar belongs to the recording state; the signed-in and signed-out menus both take it
    // down.
    RecordingBar::close();
    TrayHandle::instance().setTitle(tr("Quibbet"));
    auto menu = std::make_unique<QMenu>();
    addEntry(menu.get(), tr("Capture screen %1").arg(HotKeyController::captureShortcutText()),
             [this] { return captureScreen(); });
    addEntry(menu.get(), tr("Record screen"), [this]() -> QCoro::Task<void> {
        if (m_actions.recordScreen) {
            // This lambda is itself a coroutine, and its captured `this` sits in the closure the
            // menu entry holds. A menu replaced during the wait takes that closure with it, so
            // nothing captured may be used after the await. The entries that call member
            // coroutines have no such limit, as the manager outlives the menus.
            QCoro::Task<void> recording = m_actions.recordScreen();
            co_await recording;
        }
    });
    menu->addSeparator();
    QMenu* more =
        menu->addMenu(QIcon(ui::bundledPicture(QStringLiteral("ic_arrow_right_rounded_black"))), tr("More"));
    addEntry(more, tr("Window"), [this] { return captureScreen(); });
    addEntry(more, tr("Entire screen"), [this] { return captureScreen(); });
    more->addAction(tr("Video"))->setEnabled(false);
    menu->addSeparator();
    QObject::connect(menu->addAction(tr("Show app")), &QAction::triggered, this, &showWindow);
    menu->addSeparator();
    addEntry(menu.get(), tr("Log out"), [this] { return signOut(); });
    menu->addSeparator();
    QObject::connect(menu->addAction(tr("Quit")), &QAction::triggered, this, &SystemTrayManager::quitNow);
    TrayHandle::instance().setMenu(std::move(menu));
}

void SystemTrayManager::showLoggedOutBehavior() {
    RecordingBar::close();
    TrayHandle::instance().setTitle(tr("Quibbet"));
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Capture screen"))->setEnabled(false);
    menu->addSeparator();
    QObject::connect(menu->addAction(tr("Show app")), &QAction::triggered, this, &showWindow);
    menu->addSeparator();
    // Closing the window goes through its close handling, which ends the app
    // while close interception is on.
    QObject::connect(menu->addAction(tr("Quit")), &QAction::triggered, this,
                     [] { WindowManager::instance().close(); });
    TrayHandle::instance().setMenu(std::move(menu));
}

void SystemTrayManager::showRecordingBehaviour() {
    auto menu = std::make_unique<QMenu>();
    QObject::connect(
        menu->addAction(tr("Stop screen recording %1").arg(HotKeyController::stopShortcutText())),
        &QAction::triggered, this, &SystemTrayManager::stopRecordingAndShowWindow);
    TrayHandle::instance().setMenu(std::move(menu));
    TrayHandle::instance().setTitle(tr("Quibbet"));
    // Without a status bar the menu above is out of reach: the bar says the
    // screen is being recorded and stops it.
    RecordingBar::showIfNoTray([this] { stopRecordingAndShowWindow(); });
}

void SystemTrayManager::setRecording(bool recording) {
    // Stored before the menu and shortcut change, so isRecording() already gives the new value to
    // whatever they call. Each call rebuilds the menu, even when the value is the same as before.
    m_recording = recording;
    if (recording) {
        showRecordingBehaviour();
        HotKeyController::instance().registerStopHotkey();
    } else {
        HotKeyController::instance().unregisterStopHotkey();
        showLoggedInBehavior();
    }
}

QCoro::Task<void> SystemTrayManager::captureScreen() {
    // An operation that was never handed in ends quietly as done, not as a failure.
    if (!m_actions.captureScreen) {
        co_return;
    }
    QCoro::Task<void> capturing = m_actions.captureScreen();
    co_await capturing;
}

QCoro::Task<void> SystemTrayManager::recordScreen() {
    if (!m_actions.recordScreen) {
        co_return;
    }
    QCoro::Task<void> recording = m_actions.recordScreen();
    co_await recording;
}

QCoro::Task<void> SystemTrayManager::stopRecordingAndShow() {
    if (!m_actions.stopRecording) {
        co_return;
    }
    QCoro::Task<void> stopping = m_actions.stopRecording();
    // A failed stop throws out of this await, which is what skips showWindow() below.
    co_await stopping;
    showWindow();
}

// The plain entry point for slots and callbacks that cannot await: it starts the coroutine and
// returns without waiting for the stop to finish.
void SystemTrayManager::stopRecordingAndShowWindow() {
    runDetached(stopRecordingAndShow(), QStringLiteral("Stopping the recording failed:"), lcShell());
}

QCoro::Task<void> SystemTrayManager::signOut() {
    // The whole account sign-out, tokens included: a user who signed out from
    // the tray must not keep a working capture shortcut and stored tokens.
    co_await AuthManager::instance().logout();
    qCInfo(lcShell) << "success clearing data";
    co_await sleepFor(kSignOutPause);
    // Looked up after the pause, not before it, so no navigator pointer is held across a wait in
    // which it could go away.
    Navigator* navigator = navigatorKey().currentState();
    if (!navigator) {
        // Without a navigator there is no screen to show, so the sign-out ends the process.
        // quitNow() may return, hence the explicit co_return: the code below would use the null
        // pointer.
        quitNow();
        co_return;
    }
    navigator->pushNamedAndRemoveUntil(routes::kWelcome, {}, nullptr);
}

void SystemTrayManager::quitNow() {
    // The icon goes before the exit is requested. QCoreApplication::exit() only tells the event
    // loop to end, so code after a call to quitNow() still runs.
    TrayHandle::instance().remove();
    if (m_exit) {
        m_exit(0);
    } else {
        QCoreApplication::exit(0);
    }
}

}  // namespace quibbet
