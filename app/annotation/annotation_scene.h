#pragma once

#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QHash>
#include <QImage>
#include <QPointer>

#include "layer.h"

class QGraphicsPixmapItem;

namespace quibbet::annotation {

class AnnotationDocument;

// One layer on the scene. Its position is the layer's offset.
class LayerItem : public QGraphicsItem {
public:
    explicit LayerItem(const Layer& layer);
    const Layer& layer() const { return m_layer; }
    void setLayer(const Layer& layer);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    Layer m_layer;
};

// A round handle on the selected layer; the same size at every zoom.
class HandleItem : public QGraphicsObject {
    Q_OBJECT
public:
    HandleItem(const QString& iconName, const QString& toolTip);
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    void clicked();
    // The pointer moved with the handle pressed, and let go of it.
    void dragged(QPointF scenePos);
    void released();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QString m_iconName;
};

// The image and its layers, kept in step with the document. Layer items are
// made once per layer and only hidden when the layer leaves the list, so undo
// shows the same item again.
class AnnotationScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit AnnotationScene(AnnotationDocument* document, QObject* parent = nullptr);
    ~AnnotationScene() override;

    void setImage(const QImage& image);
    QImage image() const { return m_image; }

    // Off while a tool is open: layers can then be neither selected nor moved.
    void setLayersInteractive(bool interactive);
    QString selectedLayerId() const;
    void selectLayer(const QString& id);
    LayerItem* itemFor(const QString& id) const { return m_items.value(id); }
    HandleItem* removeHandle() const { return m_remove; }
    HandleItem* editHandle() const { return m_edit; }
    // Bottom right of a selected redaction: dragging it resizes the box.
    HandleItem* resizeHandle() const { return m_resize; }

    // Places the handles on the selected layer (also while it is dragged).
    void updateHandles();

Q_SIGNALS:
    void editRequested(const QString& id);

protected:
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void sync();
    void resizeSelected(QPointF corner);
    void finishResize();

    AnnotationDocument* m_document;
    QImage m_image;
    QGraphicsPixmapItem* m_background = nullptr;
    QHash<QString, LayerItem*> m_items;
    HandleItem* m_remove = nullptr;
    HandleItem* m_edit = nullptr;
    HandleItem* m_resize = nullptr;
    bool m_interactive = true;
    bool m_tearingDown = false;
};

}  // namespace quibbet::annotation
