#pragma once

#include "core/platform_services.h"

namespace quibbet {

// The desktop's default handlers (xdg-open on Linux).
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

}  // namespace quibbet
