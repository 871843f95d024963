#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

#include "capture_layout.h"
#include "capture_region_math.h"

namespace quibbet {

// What the user is doing in one capture, shared by the overlays of all
// screens so a selection may run from one screen onto the next. Every
// position is a pixel of the frozen desktop (CaptureLayout).
class CaptureSession : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Idle,               // nothing chosen: windows light up under the pointer
        Pressed,            // button down, not moved far enough to be a drag yet
        Dragging,           // drawing a new selection
        KeyboardSelecting,  // Space pressed: the arrows move the free corner
        Adjusting,          // a finished selection with its handles
        Moving,             // the selection dragged by its inside
        Resizing,           // a handle dragged
    };

    explicit CaptureSession(CaptureLayout layout, QObject* parent = nullptr);

    const CaptureLayout& layout() const { return m_layout; }
    Mode mode() const { return m_mode; }
    QRect selection() const { return m_selection; }
    // The window a click would choose, while nothing is chosen.
    QRect hoveredWindow() const;
    // The pixel the magnifier shows: the pointer, or the corner the keyboard moves.
    QPoint focus() const { return m_focus; }
    bool showsMagnifier() const { return m_hasFocus && m_mode != Mode::Moving; }
    bool showsHandles() const;
    region::Handle handleAt(QPoint point, int reach) const;

    // The desktop's windows, front-most first; they may arrive after the
    // overlays show.
    void setWindows(QList<QRect> frontToBack);
    void setFocus(QPoint point);

    void pointerMoved(QPoint point);
    // `reach`: how far from a handle a press still takes it, in desktop pixels.
    void pressed(QPoint point, int reach);
    void released(QPoint point);
    void doubleClicked(QPoint point);
    // Whether the key meant something here.
    bool keyPressed(int key, Qt::KeyboardModifiers modifiers);

    void take();
    void cancel();

Q_SIGNALS:
    void changed();
    // The chosen part of the desktop in real pixels, or a null image when cancelled.
    void finished(const QImage& region);

private:
    void moveSelectionBy(QPoint step, bool resize);
    void finish(QImage region);

    CaptureLayout m_layout;
    QList<QRect> m_windows;
    Mode m_mode = Mode::Idle;
    QRect m_selection;
    QPoint m_anchor;      // where the drag or the keyboard selection began
    QPoint m_pressPoint;  // where a move or resize began
    QRect m_startRect;    // the selection when a move or resize began
    region::Handle m_grab = region::Handle::None;
    QPoint m_focus;
    bool m_hasFocus = false;
    bool m_done = false;
};

}  // namespace quibbet
