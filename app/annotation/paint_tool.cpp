/*
 * Runs a drawing session on its own list of strokes and passes them to the document only when the
 * session is finished. The pointer handlers build one layer at a time: a press creates it, moves
 * stretch it, and the release gives it an id and appends it to the strokes or drops it. Existing
 * layers are edited the same way, on a copy that stands in for the hidden scene item. After a
 * change to the strokes or the copy, the previews are rebuilt from that state, and the bar buttons
 * are set from the members, not read back. A session has to be opened with begin() and closed by
 * finish() or discard(), which bring the hidden item back and emit closed().
 */
#include "paint_tool.h"

#include <QMenu>
#include <QRandomGenerator>
#include <QToolButton>

#include "annotation_document.h"
#include "annotation_editor.h"
#include "annotation_scene.h"
#include "annotation_view.h"
#include "color_bar.h"
#include "tool_bar.h"
#include "tool_icons.h"

namespace quibbet::annotation {
namespace {

struct ModeButton {
    PaintMode mode;
    const char* icon;
    const char* label;
};
// The order matters: buttons are appended to m_modeButtons in this order, and refreshBars() pairs
// the two by index. Numbered markers have no entry here, so this tool cannot draw them, only edit
// them.
const ModeButton kModes[] = {
    {PaintMode::Freestyle, "freestyle", QT_TRANSLATE_NOOP("PaintTool", "Freestyle")},
    {PaintMode::Arrow, "arrow", QT_TRANSLATE_NOOP("PaintTool", "Arrow")},
    {PaintMode::Line, "line", QT_TRANSLATE_NOOP("PaintTool", "Line")},
    {PaintMode::Rectangle, "rectangle", QT_TRANSLATE_NOOP("PaintTool", "Rectangle")},
    {PaintMode::Circle, "circle", QT_TRANSLATE_NOOP("PaintTool", "Circle")},
    {PaintMode::DashLine, "dash-line", QT_TRANSLATE_NOOP("PaintTool", "Dash line")},
    {PaintMode::Redact, "redact", QT_TRANSLATE_NOOP("PaintTool", "Redact")},
};

// A redaction box smaller than this in either direction hides nothing worth a layer.
constexpr qreal kMinRedactionSide = 1;

// Width, fill and both kind buttons all live in the top row for good; refreshBars() swaps the
// pairs by visibility.
QToolButton* kindButton(ToolBarRow* bar, const char* icon, const QString& label, const char* name) {
    QToolButton* button = bar->addButton(QString::fromLatin1(icon), label, QString::fromLatin1(name));
    button->setText(label);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setCheckable(true);
    return button;
}

}  // namespace

// Widths in screen points, not image pixels. The list is built on the first call and lives until
// the program ends, so the reference may be kept.
const QList<int>& PaintTool::lineWidths() {
    static const QList<int> widths{2, 4, 6, 8, 12, 16, 24};
    return widths;
}

PaintTool::PaintTool(AnnotationEditor* editor) : QObject(editor), m_editor(editor) {
    m_top = new ToolBarRow();
    QToolButton* back = m_top->addButton(QStringLiteral("back"), tr("Back"), QStringLiteral("paintBack"));
    m_widthButton = m_top->addButton(QStringLiteral("width"), tr("Line width"), QStringLiteral("paintWidth"));
    m_fillButton = m_top->addButton(QStringLiteral("fill-off"), tr("Fill"), QStringLiteral("paintFill"));
    // The kinds of redaction, in place of width and fill while "Redact" is chosen.
    m_solidButton = kindButton(m_top, "solid", tr("Solid"), "redactSolid");
    m_pixelateButton = kindButton(m_top, "pixelate", tr("Pixelate"), "redactPixelate");
    m_top->addStretch();
    m_undoButton = m_top->addButton(QStringLiteral("undo"), tr("Undo"), QStringLiteral("paintUndo"));
    m_redoButton = m_top->addButton(QStringLiteral("redo"), tr("Redo"), QStringLiteral("paintRedo"));
    QToolButton* done = m_top->addButton(QStringLiteral("done"), tr("Done"), QStringLiteral("paintDone"));
    connect(back, &QToolButton::clicked, this, &PaintTool::discard);
    connect(done, &QToolButton::clicked, this, &PaintTool::finish);
    connect(m_undoButton, &QToolButton::clicked, this, &PaintTool::undo);
    connect(m_redoButton, &QToolButton::clicked, this, &PaintTool::redo);
    connect(m_fillButton, &QToolButton::clicked, this, [this] { setFill(!m_fill); });
    connect(m_solidButton, &QToolButton::clicked, this, [this] { setRedactionKind(RedactionKind::Solid); });
    connect(m_pixelateButton, &QToolButton::clicked, this,
            [this] { setRedactionKind(RedactionKind::Pixelate); });

    // The line-width chooser: a menu of widths, each drawn at its thickness.
    auto* widths = new QMenu(m_widthButton);
    widths->setObjectName(QStringLiteral("lineWidthChooser"));
    for (const int width : lineWidths()) {
        QAction* action = widths->addAction(QString::number(width));
        action->setCheckable(true);
        action->setData(width);
        connect(action, &QAction::triggered, this, [this, width] { setLineWidth(width); });
    }
    // The tick is set each time the menu opens, because begin() and setLineWidth() change the
    // width without touching the menu. A width taken from an edited layer may match no entry, and
    // then none is ticked.
    connect(widths, &QMenu::aboutToShow, this, [this, widths] {
        for (QAction* action : widths->actions()) {
            action->setChecked(action->data().toInt() == m_width);
        }
    });
    m_widthButton->setMenu(widths);
    m_widthButton->setPopupMode(QToolButton::InstantPopup);

    m_bottom = new ToolBarRow();
    m_bottom->addStretch();
    for (const ModeButton& entry : kModes) {
        QToolButton* button = m_bottom->addButton(QString::fromLatin1(entry.icon), tr(entry.label),
                                                  QString::fromLatin1(entry.icon));
        button->setText(tr(entry.label));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setCheckable(true);
        const PaintMode mode = entry.mode;
        connect(button, &QToolButton::clicked, this, [this, mode] { setMode(mode); });
        m_modeButtons.append(button);
    }
    m_bottom->addStretch();
    // Must come last: it dereferences the top row's buttons and walks the mode buttons made above.
    refreshBars();
}

// The bars belong to the editor's bar stacks once it has placed them.
PaintTool::~PaintTool() = default;

// Colour, width, fill and redaction kind carry over from the previous session unless a paint layer
// is passed in; only the mode falls back to free-hand for a new drawing.
void PaintTool::begin(std::optional<Layer> editing) {
    clearSession();
    m_edited = editing;
    if (editing && editing->type == Layer::Type::Paint) {
        // A marker has no mode button, so strokes added while one is edited start as free-hand.
        // The marker itself keeps its mode, since applyToEdited() never writes it.
        m_mode = editing->paint.mode == PaintMode::OneTwoThree ? PaintMode::Freestyle : editing->paint.mode;
        m_color = editing->paint.color;
        m_fill = editing->paint.fill;
        // The reverse of the conversion in currentElement(): a stroke of 8 image pixels seen at
        // zoom 0.5 shows as width 4.
        m_width = qRound(editing->paint.strokeWidth * m_editor->view()->zoom());
        if (editing->isRedaction()) {
            m_redaction = editing->paint.redaction;
        }
    } else {
        m_mode = PaintMode::Freestyle;
    }
    m_editor->colorBar()->setColor(m_color);
    rebuildPreviews();
    refreshBars();
}

// The edited layer is replaced first and the new strokes follow in the order they were drawn. The
// session is cleared before closed() goes out, so a receiver finds the tool empty.
void PaintTool::finish() {
    AnnotationDocument* document = m_editor->document();
    if (m_edited) {
        // rebuildPreviews() hid this item. It is looked up by the id in m_edited, so this has to
        // happen before clearSession() resets that.
        if (LayerItem* item = m_editor->scene()->itemFor(m_edited->id)) {
            item->show();
        }
        document->replaceLayer(*m_edited, tr("Edit layer"));
    }
    for (const Layer& stroke : std::as_const(m_strokes)) {
        document->addLayer(stroke, tr("Draw"));
    }
    clearSession();
    Q_EMIT closed();
}

// The document needs no rollback, as edits went to the copy in m_edited and strokes to m_strokes.
// Only the visibility of the original item has to be restored.
void PaintTool::discard() {
    if (m_edited) {
        if (LayerItem* item = m_editor->scene()->itemFor(m_edited->id)) {
            item->show();
        }
    }
    clearSession();
    Q_EMIT closed();
}

// Affects the next stroke only; a layer being edited keeps the shape it was drawn with.
void PaintTool::setMode(PaintMode mode) {
    m_mode = mode;
    refreshBars();
}

// No bar refresh is needed, as the width menu sets its ticks on opening.
void PaintTool::setLineWidth(int width) {
    m_width = width;
    applyToEdited();
}

void PaintTool::setFill(bool fill) {
    m_fill = fill;
    applyToEdited();
    refreshBars();
}

void PaintTool::setColor(const QColor& color) {
    m_color = color;
    applyToEdited();
}

void PaintTool::setRedactionKind(RedactionKind kind) {
    m_redaction = kind;
    applyToEdited();
    refreshBars();
}

// Copies the current settings into the layer being edited, limited to those its kind uses: a
// redaction takes colour and kind, a marker only colour, other shapes colour, width and fill. Does
// nothing while a new drawing is made, where the settings wait for currentElement().
void PaintTool::applyToEdited() {
    if (m_edited && m_edited->type == Layer::Type::Paint) {
        m_edited->paint.color = m_color;
        if (m_edited->isRedaction()) {
            m_edited->paint.redaction = m_redaction;
        } else if (m_edited->paint.mode != PaintMode::OneTwoThree) {
            m_edited->paint.strokeWidth = m_width / m_editor->view()->zoom();
            m_edited->paint.fill = m_fill;
        }
        rebuildPreviews();
    }
}

// Covers only strokes of this session; changes to the edited layer are not steps here. Strokes
// move between the two lists whole, so a redone stroke keeps its id and, for a redaction, its
// noise seed.
void PaintTool::undo() {
    if (!m_strokes.isEmpty()) {
        m_redo.append(m_strokes.takeLast());
        rebuildPreviews();
        refreshBars();
    }
}

void PaintTool::redo() {
    if (!m_redo.isEmpty()) {
        m_strokes.append(m_redo.takeLast());
        rebuildPreviews();
        refreshBars();
    }
}

// Takes a snapshot of the settings at the press, so later changes do not reach a stroke already
// begun. Width 4 at zoom 0.5 is stored as 8 image pixels and looks 4 wide on screen.
PaintElement PaintTool::currentElement() const {
    PaintElement element;
    element.mode = m_mode;
    element.color = m_color;
    // Widths are chosen in screen points; the layer keeps them in image pixels.
    element.strokeWidth = m_width / m_editor->view()->zoom();
    // The fill switch may be left on while another mode is chosen; only the two closed shapes take
    // it.
    element.fill = m_fill && (m_mode == PaintMode::Rectangle || m_mode == PaintMode::Circle);
    if (m_mode == PaintMode::Redact) {
        element.color.setAlpha(255);
        element.redaction = m_redaction;
        // Each box its own noise, so equal content under two boxes looks different.
        element.seed = QRandomGenerator::global()->generate();
    }
    return element;
}

void PaintTool::pressAt(QPointF point) {
    Layer layer;
    layer.type = Layer::Type::Paint;
    layer.paint = currentElement();
    layer.paint.points = {point};
    // The shapes need a separate end point from the start, because moveTo() overwrites the last
    // point. A free-hand stroke grows from the single one.
    if (m_mode != PaintMode::Freestyle) {
        layer.paint.points.append(point);
    }
    m_drawing = layer;
    rebuildPreviews();
}

void PaintTool::moveTo(QPointF point) {
    if (!m_drawing) {
        return;
    }
    if (m_mode == PaintMode::Freestyle) {
        // Steps shorter than one unit are skipped, which keeps slow strokes from piling up points.
        // The distance is measured from the last kept point, so small moves still add up.
        if (QLineF(m_drawing->paint.points.last(), point).length() >= 1) {
            m_drawing->paint.points.append(point);
        }
    } else {
        m_drawing->paint.points.last() = point;
    }
    // rebuildPreviews() appends the stroke in progress last, so the last preview is the one to
    // update. This avoids rebuilding all previews on each move.
    if (!m_previews.isEmpty()) {
        m_previews.last()->setLayer(*m_drawing);
    }
}

void PaintTool::releaseAt(QPointF point) {
    if (!m_drawing) {
        return;
    }
    moveTo(point);
    Layer stroke = *m_drawing;
    m_drawing.reset();
    // A click without a drag draws a dot free-hand and nothing for the shapes.
    const QPointF extent = stroke.paint.points.last() - stroke.paint.points.first();
    // A redaction needs both sides: a box 40 wide and 0.5 high is dropped, while a line of the
    // same extent is kept. For the other shapes, only an end on the start point counts as empty.
    const bool degenerate =
        m_mode == PaintMode::Redact
            ? std::abs(extent.x()) < kMinRedactionSide || std::abs(extent.y()) < kMinRedactionSide
            : m_mode != PaintMode::Freestyle && stroke.paint.points.first() == stroke.paint.points.last();
    if (!degenerate) {
        stroke.id = m_editor->document()->nextLayerId();
        m_strokes.append(stroke);
        // A new stroke makes the undone ones unreachable. This sits inside the condition so that a
        // stray click does not lose them.
        m_redo.clear();
    }
    // Needed for a dropped stroke too, since its preview is still in the scene.
    rebuildPreviews();
    refreshBars();
}

void PaintTool::refreshBars() {
    m_undoButton->setEnabled(canUndo());
    m_redoButton->setEnabled(canRedo());
    m_fillButton->setIcon(toolIcon(m_fill ? QStringLiteral("fill-on") : QStringLiteral("fill-off")));
    m_fillButton->setChecked(m_fill);
    // While a layer is edited its own kind decides which buttons show, whatever mode is chosen for
    // further strokes.
    const bool redacting = m_edited ? m_edited->isRedaction() : m_mode == PaintMode::Redact;
    m_widthButton->setVisible(!redacting);
    m_fillButton->setVisible(!redacting);
    m_solidButton->setVisible(redacting);
    m_pixelateButton->setVisible(redacting);
    m_solidButton->setChecked(m_redaction == RedactionKind::Solid);
    m_pixelateButton->setChecked(m_redaction == RedactionKind::Pixelate);
    for (qsizetype i = 0; i < m_modeButtons.size(); ++i) {
        m_modeButtons.at(i)->setChecked(kModes[i].mode == m_mode);
    }
}

// Throws away all previews and makes new ones in drawing order: edited layer, finished strokes,
// stroke in progress. Deleting a graphics item also takes it out of its scene.
void PaintTool::rebuildPreviews() {
    AnnotationScene* scene = m_editor->scene();
    qDeleteAll(m_previews);
    m_previews.clear();
    QList<Layer> shown;
    if (m_edited) {
        if (LayerItem* item = scene->itemFor(m_edited->id)) {
            item->hide();
        }
        shown.append(*m_edited);
    }
    shown.append(m_strokes);
    if (m_drawing) {
        shown.append(*m_drawing);
    }
    for (const Layer& layer : shown) {
        auto* item = new LayerItem(layer);
        // High enough to put the previews over items with lower z values; among themselves they
        // stack in insertion order.
        item->setZValue(1e5);
        scene->addItem(item);
        m_previews.append(item);
    }
}

// Does not show the hidden original again; finish() and discard() do that first, while m_edited
// still has its id.
void PaintTool::clearSession() {
    m_strokes.clear();
    m_redo.clear();
    m_drawing.reset();
    m_edited.reset();
    qDeleteAll(m_previews);
    m_previews.clear();
    refreshBars();
}

}  // namespace quibbet::annotation
