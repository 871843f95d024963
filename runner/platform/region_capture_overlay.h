#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "capture_session.h"

class QScreen;

namespace quibbet {

// A full-screen window over one screen that shows that screen's frozen
// image, everything outside the selection dimmed; a capture puts one over
// every screen, all showing one shared selection (CaptureSession). The user
// drags a rectangle or clicks a window, adjusts it with its handles or the
// arrow keys, and takes it with Return; Escape cancels.
class RegionCaptureOverlay : public QWidget {
    Q_OBJECT
public:
    // Shows screen `index` of the session's layout; `screen` places the
    // window (none in tests that only drive the widget).
    RegionCaptureOverlay(CaptureSession* session, int index, QScreen* screen);

    // Shows the overlay on top of everything. `grabPointer`: the pointer's
    // events all come here (only when this is the one overlay of the capture).
    void start(bool grabPointer);
    // Keyboard input comes to this overlay.
    void takeKeyboard();
    // Hides the overlay (the capture has ended).
    void dismiss();
    // A line shown at the top until the user starts choosing; none when empty.
    void setHint(const QString& hint);
    QString hint() const { return m_hint; }
    // The selection in logical coordinates of this overlay (it may reach
    // beyond it onto another screen).
    QRect selection() const;

    // How much of the pixels around the pointer the magnifier shows, and how large.
    static constexpr int kMagnifiedPixels = 15;
    static constexpr int kZoom = 8;

Q_SIGNALS:
    // The user pressed a button here.
    void selectionStarted();
    // The overlay's first picture is on screen.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What is drawn over the frozen screen, in this overlay's coordinates.
    struct Decorations {
        QRectF selection;
        QRectF window;
        QRect label;
        QRect magnifier;
        QRect hint;
        bool handles = false;
        QRegion area() const;
    };
    Decorations decorations() const;
    void sessionChanged();
    void updateCursor(QPoint device);
    QPoint toDevice(const QPointF& local) const;
    int reach() const;
    void paintMagnifier(QPainter& painter, const QRect& box) const;

    QPointer<CaptureSession> m_session;
    int m_index;
    QImage m_frozen;
    QString m_hint;
    Decorations m_shown;
    bool m_done = false;
    bool m_grabbedPointer = false;
    bool m_painted = false;
};

}  // namespace quibbet
