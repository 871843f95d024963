/*
 * Keeps the picture fitted to the widget and decides, event by event, whether the pointer goes to
 * the tool or to the graphics scene. A tool sees a left press, its moves and its release in scene
 * coordinates, with m_pressed tying the three together. A change of the scene rect or of the
 * widget's size fits the picture again.
 */
#include "annotation_view.h"

#include <QMouseEvent>

#include "annotation_colors.h"

namespace quibbet::annotation {

AnnotationView::AnnotationView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent) {
    setBackgroundBrush(colors::ground());
    setFrameShape(QFrame::NoFrame);
    // A scroll bar would take space from the viewport the picture is fitted to.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::BoundingRectViewportUpdate);
    setAlignment(Qt::AlignCenter);
    connect(scene, &QGraphicsScene::sceneRectChanged, this, [this] { fitImage(); });
}

void AnnotationView::setTool(ViewTool* tool, const QCursor& cursor) {
    m_tool = tool;
    // A stroke begun with the former tool must not send its moves or release to the new one.
    m_pressed = false;
    if (tool) {
        viewport()->setCursor(cursor);
    } else {
        viewport()->unsetCursor();
    }
}

// fitImage() keeps the aspect ratio, so the horizontal scale serves for both directions.
qreal AnnotationView::zoom() const {
    const qreal m = transform().m11();
    return m > 0 ? m : 1;
}

void AnnotationView::fitImage() {
    if (scene() && !scene()->sceneRect().isEmpty()) {
        fitInView(scene()->sceneRect(), Qt::KeepAspectRatio);
    }
}

void AnnotationView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    fitImage();
}

void AnnotationView::mousePressEvent(QMouseEvent* event) {
    if (m_tool && event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_tool->pressAt(mapToScene(event->position().toPoint()));
        return;
    }
    QGraphicsView::mousePressEvent(event);
}

void AnnotationView::mouseMoveEvent(QMouseEvent* event) {
    if (m_tool) {
        if (m_pressed) {
            m_tool->moveTo(mapToScene(event->position().toPoint()));
        }
        // Moves without a press stop here too, so the scene never sees them while a tool is set.
        return;
    }
    QGraphicsView::mouseMoveEvent(event);
}

void AnnotationView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_tool) {
        if (m_pressed && event->button() == Qt::LeftButton) {
            m_pressed = false;
            m_tool->releaseAt(mapToScene(event->position().toPoint()));
        }
        return;
    }
    QGraphicsView::mouseReleaseEvent(event);
}

}  // namespace quibbet::annotation
