#include "linux_platform.h"

#include "core/method_channel.h"
#include "core/platform_services.h"
#include "desktop_url_opener.h"
#include "email_composer_channel.h"
#include "ffmpeg_screen_recorder.h"
#include "linux_device_info.h"
#include "single_instance.h"
#include "x11_hotkey_service.h"
#include "x11_region_capture.h"

namespace quibbet {

void registerPlatformServices(std::unique_ptr<SingleInstanceUrlService> urlIntake) {
    PlatformServices::instance().setUrlSchemeService(std::move(urlIntake));
    PlatformServices::instance().setDeviceInfoService(std::make_unique<LinuxDeviceInfo>());
    PlatformServices::instance().setUrlOpener(std::make_unique<DesktopUrlOpener>());
    PlatformServices::instance().setScreenCaptureService(std::make_unique<X11RegionCaptureService>());
    PlatformServices::instance().setHotKeyService(std::make_unique<X11HotKeyService>());
    FfmpegScreenRecorder::registerChannel();
    EmailComposerChannel::registerChannel();
}

void unregisterPlatformServices() {
    MethodChannel::resetAll();
    PlatformServices::instance().reset();
}

}  // namespace quibbet
