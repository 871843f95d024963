#pragma once

#include <QObject>
#include <QUrl>

namespace quibbet {

// Tells whoever shows it that an address could not be opened, so the user
// still gets the address: right away when no handler took it, or later when
// the handler itself gave up (xdg-open without a browser).
class UrlLaunchFailures : public QObject {
    Q_OBJECT
public:
    static UrlLaunchFailures& instance();

Q_SIGNALS:
    void openFailed(const QUrl& url);
};

// Opens web addresses (the authorization page, the product's site, the
// privacy policy) and folders with the desktop's handler.
class UrlLauncher {
public:
    // false when nothing took the address; the failure is also announced.
    static bool launchUrl(const QUrl& url);
    // For handlers that learn of their failure after launchUrl returned.
    static void reportFailure(const QUrl& url);
};

}  // namespace quibbet
