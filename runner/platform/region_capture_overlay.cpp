#include "region_capture_overlay.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quibbet {
namespace {

const QColor kShade(0, 0, 0, 110);
const QColor kEdge(0x59, 0x5F, 0xF0);

// The rectangle between two pointer positions: dragging from x 100 to x 300
// selects 200 pixels.
QRect spanned(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

}  // namespace

RegionCaptureOverlay::RegionCaptureOverlay(QImage frozen, QScreen* screen) : m_frozen(std::move(frozen)) {
    setObjectName(QStringLiteral("regionCaptureOverlay"));
    // Bypassing the window manager puts the overlay over panels and docks at
    // once, exactly over the desktop.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    // On its screen first, so the screen's own scale places and sizes it.
    setScreen(screen);
    setGeometry(screen->geometry());
}

void RegionCaptureOverlay::start(bool grabPointer) {
    show();
    raise();
    if (grabPointer) {
        m_grabbedPointer = true;
        grabMouse(Qt::CrossCursor);
    }
}

void RegionCaptureOverlay::takeKeyboard() {
    activateWindow();
    grabKeyboard();
}

void RegionCaptureOverlay::clearSelection() {
    m_dragging = false;
    if (!m_selection.isNull()) {
        m_selection = QRect();
        update();
    }
}

void RegionCaptureOverlay::dismiss() {
    if (m_done) {
        return;
    }
    m_done = true;
    releaseKeyboard();
    if (m_grabbedPointer) {
        releaseMouse();
    }
    hide();
}

QRect RegionCaptureOverlay::deviceRect(const QRect& logical) const {
    const qreal ratio = m_frozen.devicePixelRatio();
    const QRect device(QPoint(static_cast<int>(std::lround(logical.x() * ratio)),
                              static_cast<int>(std::lround(logical.y() * ratio))),
                       QSize(static_cast<int>(std::lround(logical.width() * ratio)),
                             static_cast<int>(std::lround(logical.height() * ratio))));
    return device.intersected(m_frozen.rect());
}

void RegionCaptureOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(rect(), m_frozen);
    if (m_selection.isEmpty()) {
        painter.fillRect(rect(), kShade);
        return;
    }
    // Shade everything but the selection.
    QRegion shaded(rect());
    shaded -= QRegion(m_selection);
    painter.setClipRegion(shaded);
    painter.fillRect(rect(), kShade);
    painter.setClipping(false);
    painter.setPen(QPen(kEdge, 2));
    painter.drawRect(m_selection.adjusted(0, 0, -1, -1));

    const QRect device = deviceRect(m_selection);
    const QString label = QStringLiteral("%1 × %2").arg(device.width()).arg(device.height());
    const QFontMetrics metrics = painter.fontMetrics();
    QRect box(0, 0, metrics.horizontalAdvance(label) + 12, metrics.height() + 6);
    box.moveBottomLeft(m_selection.topLeft() - QPoint(0, 4));
    if (box.top() < 0) {
        box.moveTopLeft(m_selection.topLeft() + QPoint(4, 4));
    }
    painter.fillRect(box, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, label);
}

void RegionCaptureOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        finish(false);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_dragging = true;
    m_anchor = event->position().toPoint();
    m_selection = QRect(m_anchor, QSize());
    update();
    Q_EMIT selectionStarted();
}

void RegionCaptureOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) {
        return;
    }
    m_selection = spanned(m_anchor, event->position().toPoint()).intersected(rect());
    update();
}

void RegionCaptureOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragging) {
        return;
    }
    m_dragging = false;
    m_selection = spanned(m_anchor, event->position().toPoint()).intersected(rect());
    // A click without a drag is no selection: the user may still drag one.
    if (!m_selection.isEmpty()) {
        finish(true);
    } else {
        m_selection = QRect();
        update();
    }
}

void RegionCaptureOverlay::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            finish(false);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!m_selection.isEmpty()) {
                finish(true);
            }
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}

void RegionCaptureOverlay::finish(bool take) {
    if (m_done) {
        return;
    }
    m_done = true;
    QImage region;
    if (take) {
        region = m_frozen.copy(deviceRect(m_selection));
        region.setDevicePixelRatio(1.0);
    }
    releaseKeyboard();
    if (m_grabbedPointer) {
        releaseMouse();
    }
    hide();
    Q_EMIT finished(region);
}

}  // namespace quibbet
