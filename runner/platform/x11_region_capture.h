#pragma once

#include <QPointer>

#include "core/platform_services.h"
#include "region_capture_overlay.h"

namespace quibbet {

// Region capture on an X11 desktop: the screens are read at once and frozen
// under an overlay in which the user drags out the region. X11 lets every
// client read the screen, so access is always granted.
class X11RegionCaptureService : public ScreenCaptureService {
public:
    QCoro::Task<bool> isAccessAllowed() override;
    QCoro::Task<void> requestAccess(bool onlyOpenPrefPane) override;
    QCoro::Task<void> captureRegion(QString path) override;

    // The overlay while a capture runs (tests and the benchmark drive it).
    RegionCaptureOverlay* overlay() const { return m_overlay; }

    // Every screen as one image of the whole desktop.
    static QImage grabDesktop(QRect* desktop);

private:
    QPointer<RegionCaptureOverlay> m_overlay;
};

}  // namespace quibbet
