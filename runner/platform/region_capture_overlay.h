#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace quibbet {

// A full-screen window over the whole desktop that shows the frozen screen
// image. The user drags a rectangle (its size in pixels is shown beside it);
// releasing the button or pressing Return takes it, Escape cancels.
class RegionCaptureOverlay : public QWidget {
    Q_OBJECT
public:
    // `frozen` covers `desktop` (logical coordinates) at the image's device pixel ratio.
    RegionCaptureOverlay(QImage frozen, QRect desktop);

    // Shows the overlay on top of everything and takes keyboard and pointer.
    void start();
    // The selection in logical coordinates of the overlay.
    QRect selection() const { return m_selection; }

Q_SIGNALS:
    // The chosen part of the frozen image, or a null image when cancelled.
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
};

}  // namespace quibbet
