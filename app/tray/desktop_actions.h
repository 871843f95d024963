#pragma once

#include <QObject>
#include <optional>

#include "core/navigator.h"
#include "core/platform_services.h"

namespace quibbet {

// Runs what the desktop asks of the running program ("quibbet --capture",
// "quibbet --record") the way the shortcut and the tray menu do. An action
// that arrives while the welcome screen still decides where to go (the
// program was started by the command itself) waits until it has.
class DesktopActions : public QObject, public NavigatorObserver {
    Q_OBJECT
public:
    static DesktopActions& instance();

    void request(DesktopAction action);
    // Whether an action waits for the first screen.
    bool isWaiting() const { return m_pending.has_value(); }

    void didPush(Route* route, Route* previousRoute) override;
    void didPop(Route*, Route*) override {}
    void didReplace(Route* newRoute, Route* oldRoute) override;
    void didRemove(Route*, Route*) override {}

private:
    DesktopActions() = default;
    void routeShown(Route* route);
    void run(DesktopAction action);
    QCoro::Task<void> record();

    std::optional<DesktopAction> m_pending;
};

}  // namespace quibbet
