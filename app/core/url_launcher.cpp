#include "url_launcher.h"

#include "logging.h"
#include "platform_services.h"

namespace quibbet {

bool UrlLauncher::launchUrl(const QUrl& url) {
    UrlOpener* opener = PlatformServices::instance().urlOpener();
    if (!opener || !url.isValid()) {
        return false;
    }
    const bool opened = opener->openUrl(url);
    if (!opened) {
        qCInfo(lcCore) << "No handler could open" << url.scheme() + "://" + url.host();
    }
    return opened;
}

}  // namespace quibbet
