#include "desktop_url_opener.h"

#include <QDesktopServices>

namespace quibbet {

bool DesktopUrlOpener::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace quibbet
