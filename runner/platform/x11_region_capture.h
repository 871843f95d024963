#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <memory>

#include "core/platform_services.h"
#include "region_capture_overlay.h"

class QScreen;

namespace quibbet {

// Region capture on an X11 desktop: every screen is read at once and frozen
// under an overlay of its own, in which the user chooses the region (it may
// run across screens). X11 lets every client read the screen, so access is
// always granted.
class X11RegionCaptureService : public ScreenCaptureService {
public:
    // `windows`: where a click on a window finds it (the X server's own list
    // when none is given).
    explicit X11RegionCaptureService(std::shared_ptr<WindowListService> windows = nullptr);
    QCoro::Task<bool> isAccessAllowed() override;
    QCoro::Task<void> requestAccess(bool onlyOpenPrefPane) override;
    QCoro::Task<void> captureRegion(QString path) override;
    std::optional<QRect> lastCapturedArea() const override { return m_lastArea; }

    // While a capture runs: the overlay that has the keyboard, and all of them
    // (tests and the benchmark drive them).
    RegionCaptureOverlay* overlay() const;
    QList<RegionCaptureOverlay*> overlays() const;

    struct ScreenImage {
        QScreen* screen = nullptr;
        QImage image;  // in real pixels, at the screen's device pixel ratio
    };
    // Each screen as it is now; screens showing the same area count once.
    static QList<ScreenImage> grabScreens();
    // The screens as one desktop in real pixels.
    static CaptureLayout layoutOf(const QList<ScreenImage>& shots);

    // While a capture runs: what the user has chosen so far.
    CaptureSession* session() const { return m_session; }

private:
    std::shared_ptr<WindowListService> m_windows;
    QPointer<CaptureSession> m_session;
    QList<QPointer<RegionCaptureOverlay>> m_overlays;
    QPointer<RegionCaptureOverlay> m_keyboard;
    bool m_running = false;
    std::optional<QRect> m_lastArea;
};

}  // namespace quibbet
