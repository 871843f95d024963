#include "linux_platform.h"

#include <QGuiApplication>

#include "core/logging.h"
#include "core/method_channel.h"
#include "core/platform_services.h"
#include "desktop_url_opener.h"
#include "email_composer_channel.h"
#include "ffmpeg_screen_recorder.h"
#include "linux_device_info.h"
#include "portal_global_shortcuts.h"
#include "portal_screen_recorder.h"
#include "portal_screenshot.h"
#include "single_instance.h"
#include "x11_hotkey_service.h"
#include "x11_region_capture.h"
#include "x11_window_at_point.h"

namespace quibbet {

namespace {

// A Wayland session, whether Qt speaks Wayland itself or runs through
// XWayland: either way only the compositor sees the whole screen.
bool isWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
           (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qEnvironmentVariableIsEmpty("DISPLAY"));
}

// On a Wayland session programs cannot read the screen: the desktop portal
// hands over the picture there. On X11 the screen is read directly.
std::unique_ptr<ScreenCaptureService> regionCapture() {
    const bool wayland = isWayland();
    if (wayland && PortalScreenshotService::isAvailable()) {
        return std::make_unique<PortalScreenshotService>();
    }
    if (wayland) {
        qCWarning(lcRunner) << "Wayland session without the desktop portal: captures may come out blank";
    }
    return std::make_unique<X11RegionCaptureService>();
}

}  // namespace

void registerPlatformServices(std::unique_ptr<SingleInstanceUrlService> urlIntake) {
    PlatformServices::instance().setUrlSchemeService(std::move(urlIntake));
    PlatformServices::instance().setDeviceInfoService(std::make_unique<LinuxDeviceInfo>());
    PlatformServices::instance().setUrlOpener(std::make_unique<DesktopUrlOpener>());
    PlatformServices::instance().setScreenCaptureService(regionCapture());
    // An X11 key grab on a Wayland desktop fires only while an XWayland
    // window has the keyboard: there the desktop's own global shortcuts
    // take them, where its portal offers them, or it binds "quibbet --capture"
    // (the settings screen says how).
    if (!isWayland()) {
        PlatformServices::instance().setHotKeyService(std::make_unique<X11HotKeyService>());
    } else if (PortalGlobalShortcuts::isOffered()) {
        PlatformServices::instance().setHotKeyService(std::make_unique<PortalGlobalShortcuts>());
    }
    // Wayland tells no program which windows others have; the portal's
    // capture says nowhere where it was taken either.
    if (!isWayland()) {
        PlatformServices::instance().setWindowAtPointService(std::make_unique<X11WindowAtPoint>());
    }
    if (isWayland()) {
        PortalScreenRecorder::registerChannel();
    } else {
        FfmpegScreenRecorder::registerChannel();
    }
    EmailComposerChannel::registerChannel();
}

void unregisterPlatformServices() {
    MethodChannel::resetAll();
    PlatformServices::instance().reset();
}

}  // namespace quibbet
