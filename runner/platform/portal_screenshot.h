#pragma once

#include <QObject>
#include <QVariantMap>

#include "core/platform_services.h"

namespace quibbet {

// Region capture on a Wayland desktop, where programs cannot read the screen
// themselves: the desktop portal's interactive screenshot lets the user pick
// the region in the desktop's own tool and hands back the picture.
class PortalScreenshotService : public ScreenCaptureService {
public:
    static constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";

    // Whether a portal answers on the session bus.
    static bool isAvailable();

    // The portal asks the user itself, every time.
    QCoro::Task<bool> isAccessAllowed() override;
    QCoro::Task<void> requestAccess(bool onlyOpenPrefPane) override;
    QCoro::Task<void> captureRegion(QString path) override;
};

// Keeps the answer of one portal request, which may come before anyone waits for it.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool received = false;
    uint code = 2;  // 0 done, 1 cancelled by the user, 2 failed
    QVariantMap results;

public Q_SLOTS:
    void onResponse(uint response, const QVariantMap& answer) {
        if (!received) {
            received = true;
            code = response;
            results = answer;
            Q_EMIT answered();
        }
    }

Q_SIGNALS:
    void answered();
};

}  // namespace quibbet
