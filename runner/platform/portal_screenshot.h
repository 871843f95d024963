#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include "overlay_region_capture.h"

class QScreen;

namespace quibbet {

// Region capture on a Wayland desktop, where programs cannot read the screen
// themselves: the desktop portal hands over a picture of the desktop without
// asking the user to pick anything, and our own overlay lets the user choose
// the region on it, as on X11. Wayland tells no program where other windows
// are, so a click cannot pick one; the overlay's hint says so.
class PortalScreenshotService : public OverlayRegionCapture {
public:
    PortalScreenshotService();

    // Whether a portal answers on the session bus.
    static bool isAvailable();
    // The overlay's hint on this desktop.
    static QString hintText();

    // The portal asks the user itself where the desktop wants it to.
    QCoro::Task<bool> isAccessAllowed() override;
    QCoro::Task<void> requestAccess(bool onlyOpenPrefPane) override;
    // The portal says nothing about where the picture lay on the desktop.
    std::optional<QRect> lastCapturedArea() const override { return std::nullopt; }

    // Where on the portal's picture each screen lies, given the screens'
    // places in logical pixels. A portal pictures either the whole desktop
    // (GNOME, KDE) or one output (wlroots): the picture's size tells which.
    // Empty when it matches neither.
    struct Placed {
        int screen = 0;  // index into `screens`
        QRect source;    // in the picture's pixels
        qreal ratio = 1;
    };
    static QList<Placed> place(QSize picture, const QList<QRect>& screens, const QList<qreal>& ratios);

protected:
    QCoro::Task<std::optional<Frozen>> freeze() override;
};

}  // namespace quibbet
