#include "app_startup.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMainWindow>
#include <QTimer>

#include "core/window_manager.h"
#include "my_app.h"
#include "routes.h"
#include "tray_handle.h"

namespace quibbet {

namespace {
constexpr QSize kWindowSize(1280, 720);
}

void AppStartup::run(QMainWindow* window) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WindowManager& manager = WindowManager::instance();
    manager.attach(window);
    manager.setSize(kWindowSize);
    manager.setMinimumSize(kWindowSize);
    manager.setTitle(QObject::tr("Quibbet"));
    manager.setPreventClose(true);

    window->setCentralWidget(new MyApp(buildRouteTable()));
    manager.center();
    manager.show();
    manager.focus();

    // The tray item and the window icon decode the app icon, which costs as
    // much as the rest of start-up together; they follow one event-loop turn
    // after the window is on screen. The tray has no menu yet either way:
    // the first screen installs one.
    QTimer::singleShot(0, [] {
        const QIcon icon(QStringLiteral(":/assets/app_icon.png"));
        QApplication::setWindowIcon(icon);
        TrayHandle::instance().create(icon);
    });
}

}  // namespace quibbet
