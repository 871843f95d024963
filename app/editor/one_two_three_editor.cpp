/*
 * Lets the user put numbered markers on a screenshot and collects a note for each. The canvas
 * turns a click into image pixels and hands it to the tool, which appends a marker, opens the note
 * dialog and stores the note once it is confirmed. Markers and notes live in two stores that Undo,
 * Redo and a new placement must change together; m_shown splits the marker list into shown markers
 * and those that Redo can bring back. The canvas keeps no markers of its own and asks the tool for
 * them on each paint.
 */
#include "one_two_three_editor.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "annotation/color_bar.h"
#include "annotation/tool_bar.h"
#include "annotation_note_dialog.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

constexpr int kColorBarTop = 100;
constexpr int kColorBarMargin = 12;
// Below this width Undo, Redo and Done move into a menu.
constexpr int kNarrowBar = 240;

// The one point of the layer is the top left corner of the disc, the same convention as
// Marker::position, and the marker number travels as the paint count.
annotation::Layer markerLayer(const OneTwoThreeEditor::Marker& marker) {
    annotation::Layer layer;
    layer.type = annotation::Layer::Type::Paint;
    layer.paint.mode = annotation::PaintMode::OneTwoThree;
    layer.paint.points = {marker.position};
    layer.paint.color = marker.color;
    layer.paint.strokeWidth = 2;
    layer.paint.opacity = 1;
    layer.paint.fill = false;
    layer.paint.count = marker.number;
    return layer;
}

}  // namespace

// The notes passed in decide where numbering starts: with notes 1 and 2 the first new marker is 3.
// The marker list itself starts empty, so markers of earlier openings cannot be undone here.
OneTwoThreeEditor::OneTwoThreeEditor(const QImage& image, const annotation::Snapshot& layers,
                                     QMap<int, QString> notes, QWidget* parent)
    : QWidget(parent), m_storage(std::move(notes)) {
    setObjectName(QStringLiteral("oneTwoThreeEditor"));
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Numbered markers"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_top = new annotation::ToolBarRow(this);
    QToolButton* backButton =
        m_top->addButton(QStringLiteral("back"), tr("Back"), QStringLiteral("markerBack"));
    m_top->addStretch();
    m_undo = m_top->addButton(QStringLiteral("undo"), tr("Undo"), QStringLiteral("markerUndo"));
    m_redo = m_top->addButton(QStringLiteral("redo"), tr("Redo"), QStringLiteral("markerRedo"));
    m_done = m_top->addButton(QStringLiteral("done"), tr("Done"), QStringLiteral("markerDone"));
    m_more = m_top->addButton(QString(), tr("More"), QStringLiteral("markerMore"));
    m_more->setText(QStringLiteral("\u22EE"));
    auto* menu = new QMenu(m_more);
    menu->addAction(tr("Undo"), this, &OneTwoThreeEditor::undo);
    menu->addAction(tr("Redo"), this, &OneTwoThreeEditor::redo);
    menu->addAction(tr("Done"), this, &OneTwoThreeEditor::done);
    // refresh() updates the two tool buttons but not this menu, so its entries are brought up to
    // date each time it opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->actions().at(0)->setEnabled(canUndo());
        menu->actions().at(1)->setEnabled(canRedo());
    });
    m_more->setMenu(menu);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->hide();
    connect(backButton, &QToolButton::clicked, this, &OneTwoThreeEditor::back);
    connect(m_undo, &QToolButton::clicked, this, &OneTwoThreeEditor::undo);
    connect(m_redo, &QToolButton::clicked, this, &OneTwoThreeEditor::redo);
    connect(m_done, &QToolButton::clicked, this, &OneTwoThreeEditor::done);
    layout->addWidget(m_top);

    m_canvas = new MarkerCanvas(image, layers, this);
    layout->addWidget(m_canvas, 1);
    // Kept out of the layout on purpose: it floats over the canvas, and layoutBar() gives it its
    // place.
    m_colorBar = new annotation::ColorBar(this);
    m_colorBar->setColor(m_color);
    connect(m_colorBar, &annotation::ColorBar::colorChanged, this, &OneTwoThreeEditor::setCurrentColor);
    // Touches the Undo and Redo buttons and the canvas, so it has to come after all of them exist.
    refresh();
}

void OneTwoThreeEditor::setCurrentColor(const QColor& color) {
    m_color = color;
    m_canvas->updatePointer();
}

void OneTwoThreeEditor::placeMarker(QPointF imagePoint) {
    if (m_dialog && m_dialog->isVisible()) {
        return;
    }
    // Markers taken back by Undo are gone once a new one is placed.
    m_markers.resize(m_shown);
    // Goes together with the markers dropped above. A note left in the redo store would no longer
    // have a marker to return with.
    m_storage.clearRedo();
    const int number = m_storage.nextNumber();
    // The click marks the centre of the disc while a marker stores its top left corner, hence half
    // a disc less on both axes.
    const QPointF corner = imagePoint - QPointF(annotation::kMarkerSize / 2, annotation::kMarkerSize / 2);
    m_markers.append({number, m_color, corner});
    m_shown = int(m_markers.size());
    refresh();

    m_dialog = new AnnotationNoteDialog(this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &AnnotationNoteDialog::confirmed, this,
            [this, number](const QString& note) { m_storage.addNote(number, note); });
    // The note was never stored, so the storage needs no change and the number is free for the
    // next marker. The number is compared so that a different last marker is not removed by
    // mistake.
    connect(m_dialog, &AnnotationNoteDialog::cancelled, this, [this, number] {
        // The marker goes for good: Redo does not bring it back.
        if (!m_markers.isEmpty() && m_markers.last().number == number) {
            m_markers.removeLast();
            m_shown = std::min<int>(m_shown, int(m_markers.size()));
        }
        refresh();
    });
    m_dialog->open();
    placeDialogBeside(m_canvas->mapToGlobal(m_canvas->toWidget(imagePoint).toPoint()));
}

void OneTwoThreeEditor::placeDialogBeside(QPoint marker) {
    // The note is about the marker: the dialog must not hide it. Below it if
    // there is room on the screen, else above it, horizontally centred on it.
    constexpr int kGap = 40;
    // The dialog has to take its final size before it is measured, or the room below the marker
    // would be judged by a wrong height.
    m_dialog->adjustSize();
    const QSize size = m_dialog->frameGeometry().size().expandedTo(m_dialog->size());
    const QScreen* screen = QGuiApplication::screenAt(marker);
    // screenAt() gives null for a point outside every screen; a 4000 pixel square around the
    // marker then stands in for the screen.
    const QRect area =
        screen ? screen->availableGeometry() : QRect(marker - QPoint(2000, 2000), QSize(4000, 4000));
    // With the marker at y 900, a dialog 200 high and a screen bottom of 1079, 940 + 200 is too
    // low, so the dialog goes to 900 - 40 - 200 = 660.
    int y = marker.y() + kGap;
    if (y + size.height() > area.bottom()) {
        y = marker.y() - kGap - size.height();
    }
    // The inner max keeps the upper bound from falling below the lower one when the dialog is
    // wider than the screen; std::clamp needs them in order.
    const int x = std::clamp(marker.x() - size.width() / 2, area.left(),
                             std::max(area.left(), area.right() - size.width()));
    m_dialog->move(x, std::max(area.top(), y));
}

// canUndo() also protects older notes: the storage holds those of earlier openings too, and its
// own undo() would take them once the markers of this opening are used up.
void OneTwoThreeEditor::undo() {
    if (!canUndo()) {
        return;
    }
    --m_shown;
    m_storage.undo();
    refresh();
}

// Brings back one marker and one note as a pair; the marker is still in the list just past
// m_shown, so raising the count is enough.
void OneTwoThreeEditor::redo() {
    if (!canRedo()) {
        return;
    }
    m_storage.redo();
    ++m_shown;
    refresh();
}

annotation::Snapshot OneTwoThreeEditor::markerLayers() const {
    annotation::Snapshot layers;
    // Stops at m_shown, not at the end of the list: the rest are undone markers waiting for Redo.
    for (int i = 0; i < m_shown; ++i) {
        layers.append(markerLayer(m_markers.at(i)));
    }
    return layers;
}

void OneTwoThreeEditor::done() {
    // Comes before the signal, which sends the committed map. With no marker shown the tool closes
    // as the back arrow does, and no notes are sent.
    m_storage.commit();
    const annotation::Snapshot layers = markerLayers();
    if (layers.isEmpty()) {
        Q_EMIT closedWithoutResult();
    } else {
        Q_EMIT finished(layers, m_storage.descriptions);
    }
}

void OneTwoThreeEditor::back() {
    Q_EMIT closedWithoutResult();
}

void OneTwoThreeEditor::refresh() {
    m_undo->setEnabled(canUndo());
    m_redo->setEnabled(canRedo());
    m_canvas->updatePointer();
    m_canvas->update();
}

void OneTwoThreeEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBar();
}

void OneTwoThreeEditor::layoutBar() {
    const bool narrow = width() < kNarrowBar;
    m_undo->setVisible(!narrow);
    m_redo->setVisible(!narrow);
    m_done->setVisible(!narrow);
    m_more->setVisible(narrow);
    // The bar ends at the right edge of the canvas less the margin, and its height shrinks with
    // the canvas: 500 pixels leave 500 - 100 - 12 = 388, capped by kMaxHeight. Below 112 the
    // height is 0, not negative.
    const QRect area = m_canvas->geometry();
    const int height = std::min(annotation::ColorBar::kMaxHeight,
                                std::max(0, area.height() - kColorBarTop - kColorBarMargin));
    m_colorBar->setGeometry(area.right() - m_colorBar->width() - kColorBarMargin, kColorBarTop,
                            m_colorBar->width(), height);
    m_colorBar->raise();
}

void OneTwoThreeEditor::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void OneTwoThreeEditor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ui::markerNotesGround());
}

MarkerCanvas::MarkerCanvas(const QImage& image, const annotation::Snapshot& layers, OneTwoThreeEditor* tool)
    : QWidget(tool), m_image(image), m_layers(layers), m_tool(tool) {
    setObjectName(QStringLiteral("markerCanvas"));
    setMouseTracking(true);
}

QRectF MarkerCanvas::imageRect() const {
    if (m_image.isNull()) {
        return QRectF();
    }
    // Leaves at least 8 pixels free on each side. A 1600x900 image in an 816x616 widget is fitted
    // to 800x450 and starts at (8, 83).
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(size()) - QSizeF(16, 16), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QPointF MarkerCanvas::toImage(QPointF widgetPoint) const {
    const QRectF area = imageRect();
    if (area.isEmpty()) {
        return widgetPoint;
    }
    // One factor serves both axes because the fit keeps the aspect ratio. In the example of
    // imageRect() it is 2, so widget point (108, 183) becomes (200, 200). The empty check above
    // also keeps this from dividing by zero.
    const qreal scale = m_image.width() / area.width();
    return (widgetPoint - area.topLeft()) * scale;
}

QPointF MarkerCanvas::toWidget(QPointF imagePoint) const {
    const QRectF area = imageRect();
    if (area.isEmpty()) {
        return imagePoint;
    }
    return area.topLeft() + imagePoint * (area.width() / m_image.width());
}

void MarkerCanvas::updatePointer() {
    // The marker disc in screen size, as a cursor centred on the hot spot.
    const QRectF area = imageRect();
    const qreal zoom = area.isEmpty() ? 1 : area.width() / m_image.width();
    // Follows the zoom of the image, but stays between 16 and 64 pixels so that the cursor is
    // neither lost nor oversized.
    const int side = std::clamp(qRound(annotation::kMarkerSize * zoom), 16, 64);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is given to the cursor.
        QPainter painter(&pixmap);
        painter.scale(side / annotation::kMarkerSize, side / annotation::kMarkerSize);
        annotation::Layer layer;
        layer.paint.mode = annotation::PaintMode::OneTwoThree;
        layer.paint.points = {QPointF(0, 0)};
        layer.paint.color = m_tool->currentColor();
        layer.paint.count = m_tool->storage().nextNumber();
        painter.setOpacity(0.85);
        annotation::paintLayerContent(painter, layer);
    }
    // The hot spot is the middle of the disc, which matches placeMarker() taking the click as the
    // centre.
    setCursor(QCursor(pixmap, side / 2, side / 2));
}

void MarkerCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = imageRect();
    if (area.isEmpty()) {
        return;
    }
    // The screenshot and its layers do not change while the tool is open:
    // drawn once per size, only the markers are painted on every frame.
    if (m_cache.size() != area.size().toSize()) {
        QImage scaled = m_image.scaled(area.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter layers(&scaled);
        // Layers are stored in image pixels, so the painter is scaled to the reduced picture
        // before they are drawn onto it.
        layers.scale(qreal(scaled.width()) / m_image.width(), qreal(scaled.height()) / m_image.height());
        annotation::paintSnapshot(layers, m_layers, m_image);
        layers.end();
        m_cache = QPixmap::fromImage(scaled);
    }
    painter.drawPixmap(area.topLeft(), m_cache);
    painter.setRenderHint(QPainter::Antialiasing);
    // The same mapping as toWidget(), set on the painter. Markers keep their image position, so a
    // resize moves them along with the picture.
    painter.translate(area.topLeft());
    painter.scale(area.width() / m_image.width(), area.height() / m_image.height());
    annotation::paintSnapshot(painter, m_tool->markerLayers());
}

void MarkerCanvas::mousePressEvent(QMouseEvent* event) {
    // A click in the free margin around the picture places nothing.
    if (event->button() == Qt::LeftButton && imageRect().contains(event->position())) {
        m_tool->placeMarker(toImage(event->position()));
    }
}

}  // namespace quibbet
