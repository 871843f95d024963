#pragma once

#include <QGraphicsView>

namespace quibbet::annotation {

// What a tool does with the pointer on the image, in image pixels.
class ViewTool {
public:
    virtual ~ViewTool() = default;
    virtual void pressAt(QPointF point) = 0;
    virtual void moveTo(QPointF point) = 0;
    virtual void releaseAt(QPointF point) = 0;
};

// Shows the whole image, centred and scaled to fit, on a dark ground. While a
// tool is set the pointer goes to the tool instead of the layers.
class AnnotationView : public QGraphicsView {
    Q_OBJECT
public:
    explicit AnnotationView(QGraphicsScene* scene, QWidget* parent = nullptr);

    void setTool(ViewTool* tool, const QCursor& cursor = Qt::CrossCursor);
    ViewTool* tool() const { return m_tool; }
    // Screen points per image pixel.
    qreal zoom() const;
    void fitImage();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ViewTool* m_tool = nullptr;
    bool m_pressed = false;
};

}  // namespace quibbet::annotation
