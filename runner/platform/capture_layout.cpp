/*
 * Converts between each screen's logical pixels and one shared desktop of real pixels, and cuts
 * pictures out of the frozen screens. The constructor unites the screens' rectangles into the
 * bounds, and the const methods then work from that list. Subtracting a screen's top-left corner
 * turns a desktop position into a position in that screen's image.
 */
#include "capture_layout.h"

#include <QPainter>
#include <cmath>

namespace quibbet {

CaptureLayout::CaptureLayout(QList<FrozenScreen> screens) : m_screens(std::move(screens)) {
    for (const FrozenScreen& screen : m_screens) {
        m_bounds = m_bounds.united(screen.device);
    }
}

// Scales, then rounds to the nearest pixel: at ratio 1.5 a local x of 101 gives 151.5, so 152 is
// added to the screen's left edge.
QPoint CaptureLayout::toDevice(int index, QPointF local) const {
    const FrozenScreen& screen = m_screens.at(index);
    return screen.device.topLeft() + QPoint(static_cast<int>(std::lround(local.x() * screen.ratio)),
                                            static_cast<int>(std::lround(local.y() * screen.ratio)));
}

QRectF CaptureLayout::toLocal(int index, const QRect& device) const {
    const FrozenScreen& screen = m_screens.at(index);
    const QPointF origin = device.topLeft() - screen.device.topLeft();
    return QRectF(origin / screen.ratio, QSizeF(device.size()) / screen.ratio);
}

int CaptureLayout::screenAt(QPoint device) const {
    for (qsizetype i = 0; i < m_screens.size(); ++i) {
        if (m_screens.at(i).device.contains(device)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QImage CaptureLayout::compose(const QRect& device) const {
    if (device.isEmpty()) {
        return {};
    }
    // One screen holding the whole region (the usual case): a plain copy.
    for (const FrozenScreen& screen : m_screens) {
        if (screen.device.contains(device)) {
            QImage part = screen.image.copy(device.translated(-screen.device.topLeft()));
            part.setDevicePixelRatio(1.0);
            return part;
        }
    }
    QImage composed(device.size(), QImage::Format_RGB32);
    composed.fill(Qt::black);
    QPainter painter(&composed);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const FrozenScreen& screen : m_screens) {
        const QRect shared = screen.device.intersected(device);
        if (shared.isEmpty()) {
            continue;
        }
        QImage part = screen.image.copy(shared.translated(-screen.device.topLeft()));
        // A copy keeps its source's device pixel ratio, and the painter would draw a part of ratio
        // 2 at half size. At 1.0 one image pixel fills one desktop pixel.
        part.setDevicePixelRatio(1.0);
        painter.drawImage(shared.topLeft() - device.topLeft(), part);
    }
    return composed;
}

QColor CaptureLayout::pixel(QPoint device) const {
    const int index = screenAt(device);
    if (index < 0) {
        return Qt::black;
    }
    const FrozenScreen& screen = m_screens.at(index);
    return screen.image.pixelColor(device - screen.device.topLeft());
}

}  // namespace quibbet
