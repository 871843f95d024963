#include "app_startup.h"

#include <QMainWindow>

#include "core/window_manager.h"
#include "my_app.h"
#include "routes.h"
#include "tray_handle.h"

namespace quibbet {

namespace {
constexpr QSize kWindowSize(1280, 720);
}

void AppStartup::run(QMainWindow* window) {
    WindowManager& manager = WindowManager::instance();
    manager.attach(window);
    manager.setSize(kWindowSize);
    manager.setMinimumSize(kWindowSize);
    manager.center();

    TrayHandle::instance().create();
    manager.setPreventClose(true);

    manager.setTitle(QObject::tr("Quibbet"));
    window->setCentralWidget(new MyApp(buildRouteTable()));
    manager.center();
    manager.show();
    manager.focus();
}

}  // namespace quibbet
