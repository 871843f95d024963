#include "desktop_actions.h"

#include <QTimer>

#include "core/detached_task.h"
#include "core/logging.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "hot_key_controller.h"
#include "system_tray_manager.h"

namespace quibbet {
namespace {

// The welcome screen's route: it replaces itself once it knows where the stored session leads.
bool welcomeShowing() {
    const std::optional<QString> current = routeObserver().currentRouteName();
    return !current || *current == routes::kWelcome;
}

}  // namespace

DesktopActions& DesktopActions::instance() {
    static DesktopActions* actions = new DesktopActions();  // lives as long as the process
    return *actions;
}

void DesktopActions::request(DesktopAction action) {
    if (welcomeShowing()) {
        m_pending = action;
        return;
    }
    run(action);
}

void DesktopActions::didPush(Route* route, Route*) {
    routeShown(route);
}

void DesktopActions::didReplace(Route* newRoute, Route*) {
    routeShown(newRoute);
}

void DesktopActions::routeShown(Route* route) {
    if (!m_pending || !route || route->name() == routes::kWelcome) {
        return;
    }
    // After the navigation in progress, so the new screen is in place.
    QTimer::singleShot(0, this, [this] {
        if (const std::optional<DesktopAction> action = std::exchange(m_pending, std::nullopt)) {
            run(*action);
        }
    });
}

void DesktopActions::run(DesktopAction action) {
    switch (action) {
        case DesktopAction::Capture:
            qCInfo(lcShell) << "Capture asked for from the command line";
            runDetached(HotKeyController::instance().runCaptureHotkey(), QStringLiteral("The capture failed:"),
                        lcShell());
            return;
        case DesktopAction::Record:
            qCInfo(lcShell) << "Recording asked for from the command line";
            runDetached(record(), QStringLiteral("The recording failed:"), lcShell());
            return;
    }
}

QCoro::Task<void> DesktopActions::record() {
    SystemTrayManager& tray = SystemTrayManager::instance();
    if (tray.isRecording()) {
        // The same key starts and stops: the stop, as from the tray.
        QCoro::Task<void> stopping = tray.stopRecordingAndShow();
        co_await stopping;
        co_return;
    }
    // As the capture shortcut: only for someone who may report.
    QCoro::Task<bool> asking = HotKeyController::mayReport();
    if (!co_await asking) {
        co_return;
    }
    QCoro::Task<void> recording = tray.recordScreen();
    co_await recording;
}

}  // namespace quibbet
