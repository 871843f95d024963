/*
 * Paints one screen's frozen picture with the shared selection on top, and passes mouse and key
 * input to the CaptureSession. Pointer positions go to the session in device pixels through
 * toDevice(), and decorations() turns the session's state back into this widget's logical
 * coordinates. Each change of the session reaches sessionChanged(), which asks for a repaint of
 * the old and new decorations, and paintEvent() then works them out afresh. The session is held
 * weakly, so the event handlers test it before use. What start() and takeKeyboard() grab is given
 * back by dismiss().
 */
#include "region_capture_overlay.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "ui/palette.h"

namespace quibbet {
namespace {

// Half black: what lies outside the selection stays readable but clearly out.
const QColor kShade(0, 0, 0, 128);
const QColor kEdge = ui::brandColor();
// The magnifier's and the size label's panel: near black, nearly opaque.
const QColor kPanel = ui::overlayPanel();
constexpr int kHandle = 7;         // side of a resize handle, logical pixels
// In logical pixels; reach() scales it to the device pixels the session works in.
constexpr int kHandleReach = 6;    // how far from a handle a press still takes it
constexpr int kMagnifierGap = 20;  // between the pointer and the magnifier
const QString kKeys = QStringLiteral(
    "Drag to select, click a window, Space for keyboard selection, Return to take, Escape to cancel");

QCursor cursorFor(region::Handle handle) {
    using region::Handle;
    switch (handle) {
        case Handle::TopLeft:
        case Handle::BottomRight:
            return Qt::SizeFDiagCursor;
        case Handle::TopRight:
        case Handle::BottomLeft:
            return Qt::SizeBDiagCursor;
        case Handle::Top:
        case Handle::Bottom:
            return Qt::SizeVerCursor;
        case Handle::Left:
        case Handle::Right:
            return Qt::SizeHorCursor;
        case Handle::Move:
            return Qt::SizeAllCursor;
        case Handle::None:
            break;
    }
    return Qt::CrossCursor;
}

// Rounds outward before adding the margin, so fractional edges from a scaled screen are covered. A
// rectangle from x 10.4 to 30.4 with margin 2 becomes 8 to 33.
QRect around(const QRectF& rect, int margin) {
    return rect.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

}  // namespace

// The session must exist and the index must be one of its layout's screens, since both are used at
// once. The image shares its pixels with the layout's copy.
RegionCaptureOverlay::RegionCaptureOverlay(CaptureSession* session, int index, QScreen* screen)
    : m_session(session), m_index(index), m_frozen(session->layout().screens().at(index).image) {
    setObjectName(QStringLiteral("regionCaptureOverlay"));
    setAccessibleName(tr("Screen capture"));
    setAccessibleDescription(kKeys);
    // Bypassing the window manager puts the overlay over panels and docks at
    // once, exactly over the desktop.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // paintEvent() covers the whole widget with the frozen picture, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    // Without tracking, moves would arrive only while a button is down, and the magnifier, window
    // highlight and cursor would not follow a free pointer.
    setMouseTracking(true);
    if (screen) {
        // On its screen first, so the screen's own scale places and sizes it.
        setScreen(screen);
        setGeometry(screen->geometry());
    } else {
        const FrozenScreen& frozen = session->layout().screens().at(index);
        // The corner is kept and only the size is scaled: 3840 × 2160 device pixels at ratio 2
        // give a 1920 × 1080 window.
        setGeometry(QRect(frozen.device.topLeft(), (QSizeF(frozen.device.size()) / frozen.ratio).toSize()));
    }
    connect(session, &CaptureSession::changed, this, &RegionCaptureOverlay::sessionChanged);
}

void RegionCaptureOverlay::setHint(const QString& hint) {
    m_hint = hint;
    // The hint tells what the overlay offers here, so it is what a screen reader says too.
    setAccessibleDescription(hint.isEmpty() ? kKeys : hint);
    update();
}

void RegionCaptureOverlay::start(bool grabPointer) {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland) {
        // A Wayland client cannot place itself: the compositor puts a full
        // screen window over the whole output it was asked for.
        showFullScreen();
    } else {
        show();
    }
    raise();
    // Wayland grabs the pointer only for pop-ups; a full screen window has it
    // anyway.
    if (grabPointer && !wayland) {
        // Remembered so that dismiss() releases the mouse only if this overlay grabbed it.
        m_grabbedPointer = true;
        grabMouse();
    }
}

void RegionCaptureOverlay::takeKeyboard() {
    activateWindow();
    grabKeyboard();
}

// Further calls do nothing, so several ends of one capture may all call this. The grabs are
// released before the window is hidden.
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

// Empty when there is no session or no selection. Fractions from scaling are rounded to whole
// logical pixels, so use the session's own rectangle for exact pixels.
QRect RegionCaptureOverlay::selection() const {
    if (!m_session || m_session->selection().isNull()) {
        return {};
    }
    return m_session->layout().toLocal(m_index, m_session->selection()).toRect();
}

QPoint RegionCaptureOverlay::toDevice(const QPointF& local) const {
    return m_session->layout().toDevice(m_index, local);
}

// At ratio 1.5 the 6 logical pixels become 9 device pixels. The session must be alive; the callers
// check that.
int RegionCaptureOverlay::reach() const {
    return static_cast<int>(std::lround(kHandleReach * m_session->layout().screens().at(m_index).ratio));
}

// Must cover everything paintEvent() draws for these decorations, or traces stay behind when they
// move. Handles stick out 3.5 pixels and the window frame 2, so margins of 7 and 2 are enough.
// Empty rectangles add nothing.
QRegion RegionCaptureOverlay::Decorations::area() const {
    QRegion area;
    if (!selection.isNull()) {
        area += around(selection, handles ? kHandle : 2);
    }
    if (!window.isNull()) {
        area += around(window, 2);
    }
    area += label;
    area += magnifier;
    area += hint;
    return area;
}

// Both the repaint area and the painting come from here, so the two agree. A part that is not
// shown keeps its null rectangle.
RegionCaptureOverlay::Decorations RegionCaptureOverlay::decorations() const {
    Decorations shown;
    if (!m_session) {
        return shown;
    }
    const CaptureSession& session = *m_session;
    const CaptureLayout& layout = session.layout();
    const QRect selected = session.selection();
    if (!selected.isNull()) {
        shown.selection = layout.toLocal(m_index, selected);
        shown.handles = session.showsHandles();
    }
    if (const QRect window = session.hoveredWindow(); !window.isNull()) {
        shown.window = layout.toLocal(m_index, window);
    }
    // A selection with only one side at zero is not null but is empty: it gets a frame and no size
    // label.
    if (!selected.isEmpty()) {
        const QString text = QStringLiteral("%1 × %2").arg(selected.width()).arg(selected.height());
        const QFontMetrics metrics = fontMetrics();
        QRect box(0, 0, metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
        const QPoint corner = shown.selection.topLeft().toPoint();
        // The label sits 6 pixels above the selection's corner, or inside it where the screen's
        // top leaves no room. With the corner at y 10 and a box 20 high, the top would be at -15,
        // so it moves to 16.
        box.moveBottomLeft(corner - QPoint(0, 6));
        if (box.top() < 0) {
            box.moveTopLeft(corner + QPoint(6, 6));
        }
        shown.label = box;
    }
    if (!m_hint.isEmpty() && session.mode() == CaptureSession::Mode::Idle) {
        const QFontMetrics metrics = fontMetrics();
        // 24 is 12 pixels of padding on each side and 16 keeps 8 free at each edge of the screen.
        // On an 800 pixel wide overlay the box stops at 784 and the text wraps at 760.
        // paintEvent() insets the text by the same padding.
        const int boxWidth = std::min(metrics.horizontalAdvance(m_hint) + 24, width() - 16);
        const QRect text =
            metrics.boundingRect(QRect(0, 0, boxWidth - 24, height()), Qt::TextWordWrap, m_hint);
        QRect box(0, 0, boxWidth, text.height() + 16);
        box.moveTop(16);
        box.moveLeft((width() - boxWidth) / 2);
        shown.hint = box;
    }
    // Only the overlay whose screen holds the focus point shows the magnifier.
    if (session.showsMagnifier() && layout.screenAt(session.focus()) == m_index) {
        // The rectangle only carries a point through toLocal(); its size is not used.
        const QPoint pointer = layout.toLocal(m_index, QRect(session.focus(), QSize())).topLeft().toPoint();
        const int side = kMagnifiedPixels * kZoom;
        // 15 pixels at zoom 8 make a square of 120, with two lines of text and 8 pixels of spacing
        // below it.
        const QSize size(side, side + 2 * fontMetrics().height() + 8);
        shown.magnifier = region::placeBeside(pointer, size, rect(), kMagnifierGap);
    }
    return shown;
}

void RegionCaptureOverlay::sessionChanged() {
    // Only what changed is drawn again: a full 4K screen on every pointer
    // move would make the magnifier lag.
    const Decorations now = decorations();
    // The old area is included so that the plain picture is painted back where a decoration has
    // gone; m_shown may be replaced only after this.
    update(m_shown.area() + now.area());
    m_shown = now;
}

void RegionCaptureOverlay::paintEvent(QPaintEvent*) {
    if (!m_painted) {
        m_painted = true;
        // Queued: whoever listens works after this picture is out.
        QMetaObject::invokeMethod(this, &RegionCaptureOverlay::firstPainted, Qt::QueuedConnection);
    }
    QPainter painter(this);
    painter.drawImage(rect(), m_frozen);
    // Without a session everything here is null and handles is false, so the code below never
    // reaches through a null m_session.
    const Decorations shown = decorations();
    QRegion shaded(rect());
    // The selection and the hovered window are cut out of the shade and keep their full
    // brightness.
    if (!shown.selection.isEmpty()) {
        shaded -= shown.selection.toAlignedRect();
    }
    if (!shown.window.isEmpty()) {
        shaded -= shown.window.toAlignedRect();
    }
    // The clip must be lifted again before the frames, handles and panels are drawn, as they may
    // lie over the unshaded parts.
    painter.save();
    painter.setClipRegion(shaded, Qt::IntersectClip);
    painter.fillRect(rect(), kShade);
    painter.restore();

    // Frames lie just outside what they mark, so no chosen pixel is hidden.
    if (!shown.window.isEmpty()) {
        painter.setPen(QPen(kEdge, 2));
        // A pen is centred on its line, so a 2 pixel pen needs the rectangle 1 pixel further out:
        // for a left edge at 100 it covers 98 to 100. The 1 pixel frame below moves out by half a
        // pixel for the same reason.
        painter.drawRect(shown.window.adjusted(-1, -1, 1, 1));
    }
    if (!shown.selection.isNull()) {
        painter.setPen(QPen(kEdge, 1));
        painter.drawRect(shown.selection.adjusted(-0.5, -0.5, 0.5, 0.5));
    }
    if (shown.handles) {
        painter.setPen(QPen(kEdge, 1));
        painter.setBrush(Qt::white);
        // The points are in device pixels, and each is mapped by itself, so the handles keep their
        // logical size at any ratio.
        const QList<QPoint> points = region::handlePoints(m_session->selection());
        for (const QPoint& point : points) {
            const QPointF centre = m_session->layout().toLocal(m_index, QRect(point, QSize())).topLeft();
            painter.drawRect(
                QRectF(centre - QPointF(kHandle / 2.0, kHandle / 2.0), QSizeF(kHandle, kHandle)));
        }
        // The magnifier's rings and border are drawn with drawRect() too; a white brush left set
        // would fill them and hide the pixels.
        painter.setBrush(Qt::NoBrush);
    }
    if (!shown.label.isNull()) {
        const QRect selected = m_session->selection();
        painter.fillRect(shown.label, kPanel);
        painter.setPen(Qt::white);
        painter.drawText(shown.label, Qt::AlignCenter,
                         QStringLiteral("%1 × %2").arg(selected.width()).arg(selected.height()));
    }
    if (!shown.hint.isNull()) {
        painter.fillRect(shown.hint, kPanel);
        painter.setPen(Qt::white);
        painter.drawText(shown.hint.adjusted(12, 8, -12, -8), Qt::AlignCenter | Qt::TextWordWrap, m_hint);
    }
    if (!shown.magnifier.isNull()) {
        paintMagnifier(painter, shown.magnifier);
    }
}

void RegionCaptureOverlay::paintMagnifier(QPainter& painter, const QRect& box) const {
    const QPoint focus = m_session->focus();
    // The odd count puts the focus pixel in the middle: half is 7, so the source runs from 7
    // pixels before it to 7 after.
    const int half = kMagnifiedPixels / 2;
    const QRect source(focus - QPoint(half, half), QSize(kMagnifiedPixels, kMagnifiedPixels));
    // Taken from the whole layout and not from m_frozen, because the rectangle can reach past this
    // screen's edge.
    const QImage pixels = m_session->layout().compose(source);
    const int side = kMagnifiedPixels * kZoom;
    const QRect zoomed(box.topLeft(), QSize(side, side));

    painter.fillRect(box, kPanel);
    // Smoothing would blend neighbours; without it each source pixel is a plain 8 × 8 block.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(zoomed, pixels);
    // The pixel under the pointer, ringed black and white so it shows on any colour.
    const QRect centre(zoomed.topLeft() + QPoint(half * kZoom, half * kZoom), QSize(kZoom, kZoom));
    painter.setPen(QPen(Qt::black, 1));
    // drawRect() with a 1 pixel pen puts its right and bottom lines one past the rectangle's last
    // pixel. The block covers 56 to 63 within the zoomed square, so the black ring lies at 55 and
    // 64 and the white one at 54 and 65.
    painter.drawRect(centre.adjusted(-1, -1, 0, 0));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(centre.adjusted(-2, -2, 1, 1));
    painter.setPen(QPen(kEdge, 1));
    painter.drawRect(zoomed.adjusted(0, 0, -1, -1));

    const QColor colour = m_session->layout().pixel(focus);
    // The colour and the position, in device pixels, share the space left under the zoomed square.
    const QRect text = box.adjusted(6, side + 4, -6, -4);
    painter.setPen(Qt::white);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, colour.name(QColor::HexRgb).toUpper());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("%1, %2").arg(focus.x()).arg(focus.y()));
}

// While a selection is being moved or resized the cursor stays as it was at the press, whatever
// handle the pointer passes over.
void RegionCaptureOverlay::updateCursor(QPoint device) {
    if (!m_session || m_session->mode() == CaptureSession::Mode::Moving ||
        m_session->mode() == CaptureSession::Mode::Resizing) {
        return;
    }
    const QCursor wanted = cursorFor(m_session->handleAt(device, reach()));
    if (cursor().shape() != wanted.shape()) {
        setCursor(wanted);
    }
}

void RegionCaptureOverlay::mousePressEvent(QMouseEvent* event) {
    if (!m_session) {
        return;
    }
    if (event->button() == Qt::RightButton) {
        m_session->cancel();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // Sent before the session handles the press, so listeners run before the selection changes.
    Q_EMIT selectionStarted();
    m_session->pressed(toDevice(event->position()), reach());
}

void RegionCaptureOverlay::mouseMoveEvent(QMouseEvent* event) {
    if (!m_session) {
        return;
    }
    const QPoint device = toDevice(event->position());
    m_session->pointerMoved(device);
    updateCursor(device);
}

void RegionCaptureOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_session || event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint device = toDevice(event->position());
    // The session goes first, so the cursor follows from the mode the release leaves behind.
    m_session->released(device);
    updateCursor(device);
}

// Qt sends this in place of the second press, and the base class would treat it as a press; here
// the session gets only doubleClicked().
void RegionCaptureOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!m_session || event->button() != Qt::LeftButton) {
        return;
    }
    m_session->doubleClicked(toDevice(event->position()));
}

// Keys the session does not take go on to QWidget's own handling.
void RegionCaptureOverlay::keyPressEvent(QKeyEvent* event) {
    if (!m_session || !m_session->keyPressed(event->key(), event->modifiers())) {
        QWidget::keyPressEvent(event);
    }
}

}  // namespace quibbet
