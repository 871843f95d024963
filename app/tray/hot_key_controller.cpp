/*
 * Registers the global capture and stop shortcuts and runs what they stand for. Each registration
 * gets a fresh id, and a key press comes back from the service with that id, which onKeyDown
 * compares with the stored ones. An empty stored id means that the shortcut is not registered.
 */
#include "hot_key_controller.h"

#include <QUuid>

#include "core/detached_task.h"
#include "core/logging.h"
#include "core/platform_services.h"
#include "persistence/session_manager_wrapper.h"
#include "system_tray_manager.h"

namespace quibbet {
namespace {

// On macOS Qt reports the Command key as ControlModifier, so this one value fits both shortcut
// texts below.
constexpr Qt::KeyboardModifiers kModifiers = Qt::ControlModifier | Qt::ShiftModifier;

}  // namespace

HotKeyController& HotKeyController::instance() {
    static HotKeyController* controller = new HotKeyController();  // lives as long as the process
    return *controller;
}

QString HotKeyController::captureShortcutText() {
#ifdef Q_OS_MACOS
    return QStringLiteral("⌘ + ⇧ + B");
#else
    return tr("Ctrl + Shift + B");
#endif
}

QString HotKeyController::stopShortcutText() {
#ifdef Q_OS_MACOS
    return QStringLiteral("⌘ + ⇧ + S");
#else
    return tr("Ctrl + Shift + S");
#endif
}

HotKeyService* HotKeyController::service() {
    HotKeyService* current = PlatformServices::instance().hotKeyService();
    // Connecting only on a change keeps one connection per service, however often this is called;
    // a second one would run onKeyDown twice for one press.
    if (current != m_service) {
        // A new service (tests swap them): listen to it, forget the old ids.
        m_service = current;
        m_captureId.clear();
        m_stopId.clear();
        if (current) {
            connect(current, &HotKeyService::keyDown, this, &HotKeyController::onKeyDown);
        }
    }
    return current;
}

void HotKeyController::unregisterAll() {
    if (HotKeyService* hotKeys = service()) {
        hotKeys->unregisterAll();
    }
    // Cleared even without a service, so that a later registerHotkeys is not turned away by an old
    // id.
    m_captureId.clear();
    m_stopId.clear();
}

void HotKeyController::registerHotkeys() {
    HotKeyService* hotKeys = service();
    if (!hotKeys) {
        qCWarning(lcShell) << "No global hotkey service; the capture shortcut is not available";
        return;
    }
    if (!m_captureId.isEmpty()) {
        return;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!hotKeys->registerHotKey(id, Qt::Key_B, kModifiers)) {
        qCWarning(lcShell) << "Could not register the global hotkey" << captureShortcutText();
        return;
    }
    // Stored only after success: a refused registration leaves the id empty, and the next call
    // tries again.
    m_captureId = id;
}

void HotKeyController::registerStopHotkey() {
    HotKeyService* hotKeys = service();
    if (!hotKeys || !m_stopId.isEmpty()) {
        return;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!hotKeys->registerHotKey(id, Qt::Key_S, kModifiers)) {
        qCWarning(lcShell) << "Could not register the global hotkey" << stopShortcutText();
        return;
    }
    m_stopId = id;
}

// May be called when no stop shortcut is registered; it then only clears an id that is already
// empty.
void HotKeyController::unregisterStopHotkey() {
    HotKeyService* hotKeys = service();
    if (hotKeys && !m_stopId.isEmpty()) {
        hotKeys->unregisterHotKey(m_stopId);
    }
    m_stopId.clear();
}

// A stored token answers yes at once; the account service is asked only when there is none.
QCoro::Task<bool> HotKeyController::mayReport() {
    const SessionManagerWrapper session;
    const std::optional<QString> token = co_await session.token();
    if (token) {
        co_return true;
    }
    // Nobody signed in: the shortcut is not ours. Users who report without
    // Jira have no session token either, yet capture from the report screen;
    // a shortcut that does nothing for them only looks broken.
    QCoro::Task<bool> asking = AccountService::instance().isWithoutJira();
    const bool withoutJira = co_await asking;
    co_return withoutJira;
}

// Shared by the shortcut and by DesktopActions, so both pass the same mayReport check before a
// capture.
QCoro::Task<void> HotKeyController::runCaptureHotkey() {
    QCoro::Task<bool> asking = mayReport();
    if (!co_await asking) {
        co_return;
    }
    QCoro::Task<void> capturing = SystemTrayManager::instance().captureScreen();
    co_await capturing;
}

void HotKeyController::onKeyDown(const QString& identifier) {
    // An unregistered shortcut has an empty id, so an empty identifier would match it: with
    // m_captureId still "", it would start a capture.
    if (identifier.isEmpty()) {
        return;
    }
    if (identifier == m_captureId) {
        runDetached(runCaptureHotkey(), QStringLiteral("The capture shortcut failed:"), lcShell());
    } else if (identifier == m_stopId) {
        // Stopping does not ask mayReport, so a running recording can be ended whatever the
        // session state.
        SystemTrayManager::instance().stopRecordingAndShowWindow();
    }
}

}  // namespace quibbet
