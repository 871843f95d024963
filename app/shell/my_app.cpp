/*
 * Mounts the navigator and the toast host, connects them to the process-wide services and opens
 * the welcome route. Route changes reach the observers added here, while close requests and
 * received addresses arrive as signals. Navigation from outside goes through navigatorKey, which
 * is attached only while this widget lives.
 */
#include "my_app.h"

#include <QCoreApplication>
#include <QPalette>
#include <QResizeEvent>

#include "core/navigator.h"
#include "core/platform_services.h"
#include "core/route_names.h"
#include "core/route_observer.h"
#include "core/window_manager.h"
#include "publication_resumer.h"
#include "received_url.h"
#include "tray/desktop_actions.h"
#include "tray/tray_handle.h"
#include "ui/palette.h"
#include "ui/toast_host.h"

namespace quibbet {

MyApp::MyApp(RouteTable routes, QWidget* parent)
    : QWidget(parent),
      m_navigator(new Navigator(std::move(routes), this)),
      m_toasts(new ui::ToastHost(this)) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::brandColor());
    setPalette(pal);
    setAutoFillBackground(true);

    // Observers and the key come before the first push, so that the welcome route is already
    // reported to them.
    m_navigator->addObserver(&routeObserver());
    m_navigator->addObserver(&publicationResumer());
    m_navigator->addObserver(&DesktopActions::instance());
    navigatorKey().attach(m_navigator);

    connect(&WindowManager::instance(), &WindowManager::closeRequested, this, &MyApp::handleCloseRequest);
    listenForUrls();

    m_navigator->pushNamed(routes::kWelcome);
}

// This body runs before QWidget deletes its children, so the key is cleared while the navigator
// still exists.
MyApp::~MyApp() {
    // Leaving: no more navigation through the process-wide handle.
    navigatorKey().attach(nullptr);
}

void MyApp::listenForUrls() {
    UrlSchemeService* urls = PlatformServices::instance().urlSchemeService();
    if (!urls) {
        return;
    }
    // Remove first, so that mounting the root again never listens twice.
    disconnect(urls, &UrlSchemeService::urlReceived, this, nullptr);
    connect(urls, &UrlSchemeService::urlReceived, this, [](const QString& url) { handleReceivedUrl(url); });
    disconnect(urls, &UrlSchemeService::actionRequested, this, nullptr);
    connect(urls, &UrlSchemeService::actionRequested, this,
            [](DesktopAction action) { DesktopActions::instance().request(action); });
}

void MyApp::handleCloseRequest() {
    TrayHandle::instance().remove();
    WindowManager& window = WindowManager::instance();
    // Interception has to end before close(), otherwise the window would hold this close back too.
    window.setPreventClose(false);
    window.close();
    QCoreApplication::exit(0);
}

void MyApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the navigator, so it follows the size of the root here.
    m_navigator->setGeometry(rect());
}

}  // namespace quibbet
