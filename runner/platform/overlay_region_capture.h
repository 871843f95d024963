#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "capture_layout.h"
#include "core/platform_services.h"
#include "region_capture_overlay.h"

class QScreen;

namespace quibbet {

// Region capture with our own overlay: the desktop is frozen as a picture,
// one overlay goes over each screen showing it, and the user chooses the
// region there (it may run across screens). How the desktop is frozen is the
// host's part: the X server is read directly, a Wayland desktop hands the
// picture over through its portal.
class OverlayRegionCapture : public ScreenCaptureService {
public:
    QCoro::Task<void> captureRegion(QString path) override;
    std::optional<QRect> lastCapturedArea() const override { return m_lastArea; }

    // While a capture runs: the overlay that has the keyboard, and all of them
    // (tests and the benchmark drive them).
    RegionCaptureOverlay* overlay() const;
    QList<RegionCaptureOverlay*> overlays() const;
    // While a capture runs: what the user has chosen so far.
    CaptureSession* session() const { return m_session; }

protected:
    // The desktop as it is now, and the screen each overlay goes on (in the
    // layout's order).
    struct Frozen {
        CaptureLayout layout;
        QList<QScreen*> screens;
    };
    // `windows`: where a click on a window finds it; none where the desktop
    // tells no program about others' windows. `hint`: a line shown over the
    // picture until the user starts choosing.
    OverlayRegionCapture(std::shared_ptr<WindowListService> windows, QString hint);
    // Nothing when there is nothing to choose from and that is no error (the
    // user refused the desktop's question): the capture then ends as a
    // cancelled one. A failure throws.
    virtual QCoro::Task<std::optional<Frozen>> freeze() = 0;

    std::optional<QRect> m_lastArea;

private:
    std::shared_ptr<WindowListService> m_windows;
    QString m_hint;
    QPointer<CaptureSession> m_session;
    QList<QPointer<RegionCaptureOverlay>> m_overlays;
    QPointer<RegionCaptureOverlay> m_keyboard;
    bool m_running = false;
};

}  // namespace quibbet
