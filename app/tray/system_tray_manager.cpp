#include "system_tray_manager.h"

#include <QMenu>

#include "tray_handle.h"

namespace quibbet {

SystemTrayManager& SystemTrayManager::instance() {
    static SystemTrayManager* manager = new SystemTrayManager();  // lives as long as the process
    return *manager;
}

// First cut: the menus' entries and the window entries. The capture, recording
// and sign-out entries are wired with the capture service.
void SystemTrayManager::showLoggedInBehavior() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Capture screen ⌘ + ⇧ + B"));
    menu->addAction(tr("Record screen"));
    menu->addSeparator();
    QMenu* more = menu->addMenu(tr("More"));
    more->addAction(tr("Window"));
    more->addAction(tr("Entire screen"));
    more->addAction(tr("Video"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(tr("Show app"));
    menu->addSeparator();
    menu->addAction(tr("Log out"));
    menu->addSeparator();
    menu->addAction(tr("Quit"));
    TrayHandle::instance().setMenu(std::move(menu));
}

void SystemTrayManager::showLoggedOutBehavior() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Capture screen"))->setEnabled(false);
    menu->addSeparator();
    menu->addAction(tr("Show app"));
    menu->addSeparator();
    menu->addAction(tr("Quit"));
    TrayHandle::instance().setMenu(std::move(menu));
}

void SystemTrayManager::showRecordingBehaviour() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(tr("Stop screen recording ⌘ + ⇧ + S"));
    TrayHandle::instance().setMenu(std::move(menu));
}

}  // namespace quibbet
