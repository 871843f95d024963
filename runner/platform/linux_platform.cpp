#include "linux_platform.h"

#include "core/method_channel.h"
#include "core/platform_services.h"
#include "desktop_url_opener.h"
#include "email_composer_channel.h"
#include "linux_device_info.h"
#include "single_instance.h"

namespace quibbet {

void registerPlatformServices(std::unique_ptr<SingleInstanceUrlService> urlIntake) {
    PlatformServices::instance().setUrlSchemeService(std::move(urlIntake));
    PlatformServices::instance().setDeviceInfoService(std::make_unique<LinuxDeviceInfo>());
    PlatformServices::instance().setUrlOpener(std::make_unique<DesktopUrlOpener>());
    EmailComposerChannel::registerChannel();
}

void unregisterPlatformServices() {
    MethodChannel::resetAll();
    PlatformServices::instance().reset();
}

}  // namespace quibbet
