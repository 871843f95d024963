#pragma once

#include <QImage>
#include <QList>
#include <memory>

#include "overlay_region_capture.h"

class QScreen;

namespace quibbet {

// Region capture on an X11 desktop: every screen is read at once and frozen
// under an overlay of its own. X11 lets every client read the screen, so
// access is always granted.
class X11RegionCaptureService : public OverlayRegionCapture {
public:
    // `windows`: where a click on a window finds it (the X server's own list
    // when none is given).
    explicit X11RegionCaptureService(std::shared_ptr<WindowListService> windows = nullptr);
    QCoro::Task<bool> isAccessAllowed() override;
    QCoro::Task<void> requestAccess(bool onlyOpenPrefPane) override;

    struct ScreenImage {
        QScreen* screen = nullptr;
        QImage image;  // in real pixels, at the screen's device pixel ratio
    };
    // Each screen as it is now; screens showing the same area count once.
    static QList<ScreenImage> grabScreens();
    // The screens as one desktop in real pixels.
    static CaptureLayout layoutOf(const QList<ScreenImage>& shots);

protected:
    QCoro::Task<std::optional<Frozen>> freeze() override;
};

}  // namespace quibbet
