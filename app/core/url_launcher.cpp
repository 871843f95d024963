/*
 * Hands addresses to the platform's opener and announces failures through one shared signal
 * object. Immediate refusals and failures a handler discovers later both go through reportFailure,
 * so listeners connect in a single place.
 */
#include "url_launcher.h"

#include "logging.h"
#include "platform_services.h"

namespace quibbet {

UrlLaunchFailures& UrlLaunchFailures::instance() {
    static UrlLaunchFailures failures;
    return failures;
}

bool UrlLauncher::launchUrl(const QUrl& url) {
    if (!url.isValid()) {
        return false;
    }
    UrlOpener* opener = PlatformServices::instance().urlOpener();
    // Having no opener registered counts as a failure just like an opener that refuses.
    if (!opener || !opener->openUrl(url)) {
        reportFailure(url);
        return false;
    }
    return true;
}

void UrlLauncher::reportFailure(const QUrl& url) {
    // Scheme and host only: an authorization address carries its state.
    qCInfo(lcCore) << "No handler could open" << url.scheme() + "://" + url.host();
    Q_EMIT UrlLaunchFailures::instance().openFailed(url);
}

}  // namespace quibbet
