#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QScreen;

namespace quibbet {

// A full-screen window over one screen that shows that screen's frozen
// image; a capture puts one over every screen. The user drags a rectangle
// (its size in pixels is shown beside it); releasing the button or pressing
// Return takes it, Escape cancels.
class RegionCaptureOverlay : public QWidget {
    Q_OBJECT
public:
    // `frozen` is the whole of `screen`, at the screen's device pixel ratio.
    RegionCaptureOverlay(QImage frozen, QScreen* screen);

    // Shows the overlay on top of everything. `grabPointer`: the pointer's
    // events all come here (only when this is the one overlay of the capture).
    void start(bool grabPointer);
    // Keyboard input (Return, Escape) comes to this overlay.
    void takeKeyboard();
    // Drops the selection (the user started one on another screen).
    void clearSelection();
    // Hides the overlay without reporting (another overlay ended the capture).
    void dismiss();
    // The selection in logical coordinates of the overlay.
    QRect selection() const { return m_selection; }

Q_SIGNALS:
    // The user started dragging here.
    void selectionStarted();
    // The chosen part of the frozen image in real pixels, or a null image when cancelled.
    void finished(const QImage& region);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(bool take);
    QRect deviceRect(const QRect& logical) const;

    QImage m_frozen;
    QPoint m_anchor;
    QRect m_selection;
    bool m_dragging = false;
    bool m_done = false;
    bool m_grabbedPointer = false;
};

}  // namespace quibbet
