/*
 * Holds the single process-wide set of host services, each owned here and replaced or dropped as a
 * whole.
 */
#include "platform_services.h"

namespace quibbet {

PlatformServices& PlatformServices::instance() {
    static PlatformServices services;
    return services;
}

// As with the other setters, the previous service is destroyed, so a pointer got earlier from the
// getter must not be kept across this call; null leaves none registered.
void PlatformServices::setUrlSchemeService(std::unique_ptr<UrlSchemeService> service) {
    m_urlScheme = std::move(service);
}

void PlatformServices::setDeviceInfoService(std::unique_ptr<DeviceInfoService> service) {
    m_deviceInfo = std::move(service);
}

void PlatformServices::setUrlOpener(std::unique_ptr<UrlOpener> opener) {
    m_urlOpener = std::move(opener);
}

void PlatformServices::setScreenCaptureService(std::unique_ptr<ScreenCaptureService> service) {
    m_screenCapture = std::move(service);
}

void PlatformServices::setHotKeyService(std::unique_ptr<HotKeyService> service) {
    m_hotKeys = std::move(service);
}

void PlatformServices::setWindowAtPointService(std::unique_ptr<WindowAtPointService> service) {
    m_windowAtPoint = std::move(service);
}

// After this the getters return null until a service is set again.
void PlatformServices::reset() {
    m_windowAtPoint.reset();
    m_hotKeys.reset();
    m_screenCapture.reset();
    m_urlOpener.reset();
    m_urlScheme.reset();
    m_deviceInfo.reset();
}

}  // namespace quibbet
