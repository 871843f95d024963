/*
 * Mirrors the document's layer list as graphics items and turns pointer gestures on them back into
 * undo steps. Data runs in a circle: a gesture changes an item for show, its end calls the
 * document, and layersChanged() brings the list back through sync(), which makes the items match
 * it. The three handles are shared by all layers, and updateHandles() puts them on the selected
 * one. One scene unit is one image pixel.
 */
#include "annotation_scene.h"

#include <QCursor>
#include <QGraphicsPixmapItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include "annotation_colors.h"
#include "annotation_document.h"
#include "redaction.h"
#include "tool_icons.h"

namespace quibbet::annotation {
namespace {
constexpr qreal kHandleSize = 28;
}

LayerItem::LayerItem(const Layer& layer) : m_layer(layer) {
    setPos(layer.offset);
    // Without this flag itemChange() hears of no position change, and the handles would stay
    // behind during a drag.
    setFlag(ItemSendsGeometryChanges);
    // Long strokes and text are costly to draw; a repaint only blits them.
    setCacheMode(DeviceCoordinateCache);
}

// An equal layer returns before the position is touched, so callers set the position themselves.
// prepareGeometryChange() must run before m_layer changes, because boundingRect() is computed from
// it.
void LayerItem::setLayer(const Layer& layer) {
    if (layer == m_layer) {
        return;
    }
    prepareGeometryChange();
    m_layer = layer;
    setPos(layer.offset);
    update();
}

QRectF LayerItem::boundingRect() const {
    return layerContentBounds(m_layer);
}

void LayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (m_layer.isRedaction()) {
        // Pixelated from the image under the item where it is now, also mid-drag.
        Layer here = m_layer;
        // m_layer.offset stays at the recorded place during a drag: a box recorded at (10, 10) and
        // dragged to (50, 10) must sample at (50, 10).
        here.offset = pos();
        const auto* annotationScene = qobject_cast<AnnotationScene*>(scene());
        paintLayerContent(*painter, here, annotationScene ? annotationScene->image() : QImage());
    } else {
        paintLayerContent(*painter, m_layer);
    }
    if (isSelected()) {
        painter->save();
        QPen pen(QColor(255, 255, 255, 220), 0, Qt::DashLine);
        pen.setCosmetic(true);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(boundingRect());
        painter->restore();
    }
}

QVariant LayerItem::itemChange(GraphicsItemChange change, const QVariant& value) {
    if (change == ItemPositionHasChanged && scene()) {
        // The cast is unchecked: a LayerItem may only be added to an AnnotationScene.
        static_cast<AnnotationScene*>(scene())->updateHandles();
        // The item is cached, so a move alone would show the old pixels again.
        if (m_layer.isRedaction() && m_layer.paint.redaction == RedactionKind::Pixelate) {
            update();  // other pixels are under it now
        }
    }
    return QGraphicsItem::itemChange(change, value);
}

HandleItem::HandleItem(const QString& iconName, const QString& toolTip) : m_iconName(iconName) {
    setFlag(ItemIgnoresTransformations);
    setToolTip(toolTip);
    // Far above the layers, whose z values count up from 0 in sync().
    setZValue(1e6);
    setCursor(Qt::PointingHandCursor);
    setAcceptedMouseButtons(Qt::LeftButton);
}

// Centred on the position, from -14 to 14 each way, so the handle's middle sits on the layer's
// corner.
QRectF HandleItem::boundingRect() const {
    return QRectF(-kHandleSize / 2, -kHandleSize / 2, kHandleSize, kHandleSize);
}

void HandleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(Qt::white, 1.5));
    painter->setBrush(colors::handleFill());
    painter->drawEllipse(boundingRect().adjusted(1, 1, -1, -1));
    const QRectF iconRect = boundingRect().adjusted(6, 6, -6, -6);
    toolIcon(m_iconName, Qt::white, 16).paint(painter, iconRect.toRect());
}

// Accepting the press makes this item the mouse grabber, so the moves and the release come here,
// and it keeps the press from clearing the selection. clicked() is sent on the press, not on the
// release.
void HandleItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
    Q_EMIT clicked();
}

void HandleItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    Q_EMIT dragged(event->scenePos());
}

void HandleItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
    Q_EMIT released();
}

// The handles are made before the first sync(), which ends in updateHandles() and uses all three.
// That first call also picks up layers the document already holds.
AnnotationScene::AnnotationScene(AnnotationDocument* document, QObject* parent)
    : QGraphicsScene(parent), m_document(document) {
    m_background = addPixmap(QPixmap());
    m_background->setZValue(-1);
    m_background->setTransformationMode(Qt::SmoothTransformation);
    m_remove = new HandleItem(QStringLiteral("remove"), tr("Remove"));
    m_edit = new HandleItem(QStringLiteral("edit"), tr("Edit"));
    m_resize = new HandleItem(QStringLiteral("resize"), tr("Resize"));
    m_resize->setCursor(Qt::SizeFDiagCursor);
    addItem(m_remove);
    addItem(m_edit);
    addItem(m_resize);
    m_remove->hide();
    m_edit->hide();
    m_resize->hide();
    connect(m_resize, &HandleItem::dragged, this, &AnnotationScene::resizeSelected);
    connect(m_resize, &HandleItem::released, this, &AnnotationScene::finishResize);
    connect(m_remove, &HandleItem::clicked, this, [this] {
        const QString id = selectedLayerId();
        if (!id.isEmpty()) {
            clearSelection();
            m_document->removeLayer(id);
        }
    });
    connect(m_edit, &HandleItem::clicked, this, [this] {
        const QString id = selectedLayerId();
        if (!id.isEmpty()) {
            Q_EMIT editRequested(id);
        }
    });
    connect(this, &QGraphicsScene::selectionChanged, this, &AnnotationScene::updateHandles);
    connect(document, &AnnotationDocument::layersChanged, this, &AnnotationScene::sync);
    sync();
}

AnnotationScene::~AnnotationScene() {
    // Items leaving the scene change the selection; the handles may be gone by then.
    disconnect(this, &QGraphicsScene::selectionChanged, this, &AnnotationScene::updateHandles);
    m_tearingDown = true;
}

void AnnotationScene::setImage(const QImage& image) {
    m_image = image;
    m_background->setPixmap(QPixmap::fromImage(image));
    // Set explicitly, so layers reaching past the image do not enlarge the scene.
    setSceneRect(QRectF(QPointF(0, 0), image.size()));
}

void AnnotationScene::setLayersInteractive(bool interactive) {
    m_interactive = interactive;
    if (!interactive) {
        clearSelection();
    }
    // Hidden items are included, so a layer brought back by undo has the right flags.
    for (LayerItem* item : std::as_const(m_items)) {
        item->setFlag(QGraphicsItem::ItemIsSelectable, interactive);
        item->setFlag(QGraphicsItem::ItemIsMovable, interactive);
    }
    updateHandles();
}

// selectedItems() has no set order, so with several layers selected this gives whichever comes
// first. The id is empty when no layer is selected.
QString AnnotationScene::selectedLayerId() const {
    for (QGraphicsItem* item : selectedItems()) {
        if (auto* layerItem = dynamic_cast<LayerItem*>(item)) {
            return layerItem->layer().id;
        }
    }
    return QString();
}

void AnnotationScene::selectLayer(const QString& id) {
    clearSelection();
    if (LayerItem* item = m_items.value(id); item && item->isVisible()) {
        item->setSelected(true);
    }
}

void AnnotationScene::updateHandles() {
    if (m_tearingDown) {
        return;
    }
    const QString id = selectedLayerId();
    LayerItem* item = id.isEmpty() ? nullptr : m_items.value(id);
    const bool show = item && item->isVisible() && m_interactive;
    m_remove->setVisible(show);
    m_edit->setVisible(show);
    m_resize->setVisible(show && item->layer().isRedaction());
    if (show) {
        const QRectF bounds = item->sceneBoundingRect();
        m_remove->setPos(bounds.topLeft());
        m_edit->setPos(bounds.topRight());
        m_resize->setPos(bounds.bottomRight());
    }
}

// Works on the item only; the document hears of it in finishResize(). With the item at (100, 50)
// and a box from (0, 0) to (40, 30), dragging to (160, 90) moves the far corner to (60, 40).
// Dragging to (80, 40) gives (-20, -10), which is held at (1, 1).
void AnnotationScene::resizeSelected(QPointF corner) {
    LayerItem* item = m_items.value(selectedLayerId());
    if (!item || !item->layer().isRedaction() || !m_interactive) {
        return;
    }
    // The top left corner stays; the box keeps at least one pixel each way.
    Layer layer = item->layer();
    const QRectF box = QRectF(layer.paint.points.value(0), layer.paint.points.value(1)).normalized();
    const QPointF end = corner - item->pos();
    layer.paint.points = {box.topLeft(),
                          QPointF(std::max(end.x(), box.left() + 1), std::max(end.y(), box.top() + 1))};
    item->setLayer(layer);
    item->setPos(layer.offset);
    updateHandles();
}

void AnnotationScene::finishResize() {
    LayerItem* item = m_items.value(selectedLayerId());
    if (item && item->layer().isRedaction()) {
        const QString id = item->layer().id;
        m_document->replaceLayer(item->layer(), tr("Resize layer"));
        selectLayer(id);
    }
}

void AnnotationScene::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    QGraphicsScene::mouseReleaseEvent(event);
    // A drag ends as one move step of the layer it carried.
    for (QGraphicsItem* item : selectedItems()) {
        auto* layerItem = dynamic_cast<LayerItem*>(item);
        // A plain click leaves the position equal to the offset and records nothing. moveLayer()
        // gets the new position, not the distance: a layer at (10, 10) dragged by (5, 0) passes
        // (15, 10).
        if (layerItem && layerItem->pos() != layerItem->layer().offset) {
            m_document->moveLayer(layerItem->layer().id, layerItem->pos());
        }
    }
}

// List order is stacking order: layers a, b, c get z 0, 1, 2. When b is removed its item is hidden
// and c moves to 1.
void AnnotationScene::sync() {
    QSet<QString> present;
    int z = 0;
    for (const Layer& layer : m_document->layers()) {
        present.insert(layer.id);
        LayerItem* item = m_items.value(layer.id);
        if (!item) {
            item = new LayerItem(layer);
            item->setFlag(QGraphicsItem::ItemIsSelectable, m_interactive);
            item->setFlag(QGraphicsItem::ItemIsMovable, m_interactive);
            addItem(item);
            m_items.insert(layer.id, item);
        } else {
            item->setLayer(layer);
            // setLayer() skips an equal layer, so this is what returns a displaced item to its
            // recorded place.
            item->setPos(layer.offset);
        }
        item->setZValue(z++);
        item->show();
    }
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (!present.contains(it.key())) {
            it.value()->setSelected(false);
            it.value()->hide();
        }
    }
    updateHandles();
}

}  // namespace quibbet::annotation
