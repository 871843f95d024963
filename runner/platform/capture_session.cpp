/*
 * Runs one screen capture as a state machine fed by pointer and key events. A press either grabs a
 * handle of a finished selection or sets an anchor; movement then shapes the selection, and a
 * release settles it into Adjusting or back to Idle. The keyboard reaches the same states through
 * Space and the arrows. Changes are announced through changed(), and the end of the capture, taken
 * or cancelled, goes through finish().
 */
#include "capture_session.h"

#include <algorithm>
#include <cstdlib>

namespace quibbet {
namespace {

// A press that moves less than this is a click (it chooses a window), so a
// shaky hand does not turn a click into a sliver of a selection.
constexpr int kClickSlop = 3;

// A null point means the key is not an arrow, which keyPressed() relies on to turn it down.
QPoint arrowStep(int key) {
    switch (key) {
        case Qt::Key_Left:
            return {-1, 0};
        case Qt::Key_Right:
            return {1, 0};
        case Qt::Key_Up:
            return {0, -1};
        case Qt::Key_Down:
            return {0, 1};
        default:
            return {};
    }
}

// Stays on real pixels: QRect's right() and bottom() are the last ones inside.
QPoint clampInto(QPoint point, const QRect& bounds) {
    return {std::clamp(point.x(), bounds.left(), bounds.right()),
            std::clamp(point.y(), bounds.top(), bounds.bottom())};
}

}  // namespace

CaptureSession::CaptureSession(CaptureLayout layout, QObject* parent)
    : QObject(parent), m_layout(std::move(layout)) {}

QRect CaptureSession::hoveredWindow() const {
    if ((m_mode != Mode::Idle && m_mode != Mode::Pressed) || !m_hasFocus) {
        return {};
    }
    // While the button is down the window is looked up at the anchor, as released() does, so the
    // highlighted window is the one a click chooses even if the pointer slips a little.
    return region::windowAt(m_windows, m_mode == Mode::Pressed ? m_anchor : m_focus, m_layout.bounds());
}

bool CaptureSession::showsHandles() const {
    return m_mode == Mode::Adjusting || m_mode == Mode::Moving || m_mode == Mode::Resizing;
}

region::Handle CaptureSession::handleAt(QPoint point, int reach) const {
    return showsHandles() ? region::handleAt(m_selection, point, reach) : region::Handle::None;
}

void CaptureSession::setWindows(QList<QRect> frontToBack) {
    m_windows = std::move(frontToBack);
    Q_EMIT changed();
}

void CaptureSession::setFocus(QPoint point) {
    m_focus = point;
    m_hasFocus = true;
    Q_EMIT changed();
}

void CaptureSession::pointerMoved(QPoint point) {
    if (m_done) {
        return;
    }
    m_focus = point;
    m_hasFocus = true;
    const QRect bounds = m_layout.bounds();
    switch (m_mode) {
        case Mode::Pressed:
            // Both axes must stay under the limit: a movement of 2 by 2 is still a click, 3 by 0
            // starts a drag. The focus has moved either way, so changed() is still sent.
            if (std::abs(point.x() - m_anchor.x()) < kClickSlop &&
                std::abs(point.y() - m_anchor.y()) < kClickSlop) {
                break;
            }
            m_mode = Mode::Dragging;
            [[fallthrough]];
        case Mode::Dragging:
            m_selection = region::spanned(m_anchor, point).intersected(bounds);
            break;
        case Mode::Moving:
        case Mode::Resizing:
            // Computed from the rectangle and point at the press, not from the last step. A drag
            // pushed against the bounds therefore comes back in step with the pointer instead of
            // drifting.
            m_selection = region::dragHandle(m_startRect, m_grab, point - m_pressPoint, bounds);
            break;
        default:
            break;
    }
    Q_EMIT changed();
}

void CaptureSession::pressed(QPoint point, int reach) {
    if (m_done) {
        return;
    }
    m_focus = point;
    m_hasFocus = true;
    // Handles exist only in the modes showsHandles() names, so in any other mode a press starts
    // afresh.
    const region::Handle handle = handleAt(point, reach);
    if (handle != region::Handle::None) {
        m_mode = handle == region::Handle::Move ? Mode::Moving : Mode::Resizing;
        m_grab = handle;
        m_pressPoint = point;
        m_startRect = m_selection;
    } else {
        // Outside a finished selection: a fresh start, as on an empty screen.
        m_mode = Mode::Pressed;
        m_anchor = point;
        m_selection = QRect();
    }
    Q_EMIT changed();
}

void CaptureSession::released(QPoint point) {
    if (m_done) {
        return;
    }
    switch (m_mode) {
        case Mode::Pressed:
            // A click: the window under it, or nothing.
            m_selection = region::windowAt(m_windows, m_anchor, m_layout.bounds());
            m_mode = m_selection.isEmpty() ? Mode::Idle : Mode::Adjusting;
            break;
        case Mode::Dragging:
            m_selection = region::spanned(m_anchor, point).intersected(m_layout.bounds());
            // A drag can end empty, for instance along a perfectly straight line, where the width
            // or height is 0. There is nothing to adjust then.
            m_mode = m_selection.isEmpty() ? Mode::Idle : Mode::Adjusting;
            break;
        case Mode::Moving:
        case Mode::Resizing:
            m_mode = Mode::Adjusting;
            break;
        default:
            return;
    }
    Q_EMIT changed();
}

void CaptureSession::doubleClicked(QPoint point) {
    if (showsHandles() && m_selection.contains(point)) {
        take();
    }
}

void CaptureSession::moveSelectionBy(QPoint step, bool resize) {
    const QRect bounds = m_layout.bounds();
    if (resize) {
        m_selection = region::resizedBy(m_selection, step, bounds);
        // The focus follows the corner that moved, so the magnifier shows the pixel being
        // adjusted.
        m_focus = m_selection.bottomRight();
    } else {
        m_selection = region::keepInside(m_selection.translated(step), bounds);
        m_focus = m_selection.topLeft();
    }
    m_hasFocus = true;
}

// True tells the caller the key was used. After the capture has ended no key is.
bool CaptureSession::keyPressed(int key, Qt::KeyboardModifiers modifiers) {
    if (m_done) {
        return false;
    }
    switch (key) {
        case Qt::Key_Escape:
            cancel();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter on an empty selection is used up without ending the capture.
            if (!m_selection.isEmpty()) {
                take();
            }
            return true;
        case Qt::Key_Space:
            // Space works as a toggle: the first press fixes the anchor at the focus, the second
            // settles the selection. It is refused while the mouse is in the middle of something.
            if (m_mode == Mode::KeyboardSelecting) {
                m_mode = m_selection.isEmpty() ? Mode::Idle : Mode::Adjusting;
            } else if (m_mode == Mode::Idle || m_mode == Mode::Adjusting) {
                m_mode = Mode::KeyboardSelecting;
                m_anchor = clampInto(m_focus, m_layout.bounds());
                m_focus = m_anchor;
                m_hasFocus = true;
                m_selection = QRect(m_anchor, QSize());
            } else {
                return false;
            }
            Q_EMIT changed();
            return true;
        default:
            break;
    }
    QPoint step = arrowStep(key);
    if (step.isNull()) {
        return false;
    }
    // Ctrl goes ten pixels at a time.
    if (modifiers & Qt::ControlModifier) {
        step *= 10;
    }
    switch (m_mode) {
        case Mode::Idle:
            // Places the point where Space starts a selection.
            m_focus = clampInto(m_focus + step, m_layout.bounds());
            m_hasFocus = true;
            break;
        case Mode::KeyboardSelecting: {
            // The free corner may go one pixel past the bounds because spanned() leaves out the
            // far coordinate. On a desktop 1920 wide, starting at x 0, the corner must reach 1920
            // for the selection to include column 1919.
            const QPoint free = clampInto(m_focus + step, m_layout.bounds().adjusted(0, 0, 1, 1));
            m_focus = free;
            m_selection = region::spanned(m_anchor, free).intersected(m_layout.bounds());
            break;
        }
        case Mode::Adjusting:
            moveSelectionBy(step, modifiers & Qt::ShiftModifier);
            break;
        default:
            return false;  // the mouse is busy with the selection
    }
    Q_EMIT changed();
    return true;
}

void CaptureSession::take() {
    if (!m_selection.isEmpty()) {
        finish(m_layout.compose(m_selection));
    }
}

void CaptureSession::cancel() {
    finish(QImage());
}

// Ends the capture once only. The flag is set before the signal goes out, so a slot that calls
// take() or cancel() again does not cause a second finished().
void CaptureSession::finish(QImage region) {
    if (m_done) {
        return;
    }
    m_done = true;
    Q_EMIT finished(region);
}

}  // namespace quibbet
