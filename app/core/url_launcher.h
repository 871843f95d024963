#pragma once

#include <QUrl>

namespace quibbet {

// Opens web addresses (the authorization page, the product's site, the
// privacy policy) with the desktop's handler. Nothing happens when the system
// cannot open the address.
class UrlLauncher {
public:
    static bool launchUrl(const QUrl& url);
};

}  // namespace quibbet
