#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace quibbet {

// One screen as it was when the capture began.
struct FrozenScreen {
    // Where the screen sits on the desktop, in real pixels (what the X
    // server's root window uses).
    QRect device;
    // Real pixels per logical pixel on this screen.
    qreal ratio = 1.0;
    // The screen's picture, `device.size()` real pixels.
    QImage image;
};

// The frozen desktop: every screen at its own place and scale. A selection is
// a rectangle in real desktop pixels, so it may lie across screens of
// different scales and still be exact to the pixel on each of them.
class CaptureLayout {
public:
    CaptureLayout() = default;
    explicit CaptureLayout(QList<FrozenScreen> screens);

    const QList<FrozenScreen>& screens() const { return m_screens; }
    // The rectangle around every screen.
    QRect bounds() const { return m_bounds; }

    // A point given in logical pixels of screen `index`'s overlay (it may lie
    // beyond that screen while a drag goes on elsewhere) as a desktop pixel.
    QPoint toDevice(int index, QPointF local) const;
    // A desktop rectangle in logical pixels of screen `index`'s overlay.
    QRectF toLocal(int index, const QRect& device) const;
    // The screen showing `device`, or -1 in a gap between screens.
    int screenAt(QPoint device) const;

    // The desktop's pixels under `device`: each screen's part at its own real
    // pixels; gaps between screens are black.
    QImage compose(const QRect& device) const;
    // The colour of one desktop pixel (black in a gap).
    QColor pixel(QPoint device) const;

private:
    QList<FrozenScreen> m_screens;
    QRect m_bounds;
};

}  // namespace quibbet
