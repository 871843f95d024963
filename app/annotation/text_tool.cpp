/*
 * Edits one text layer at a time as a draft, m_layer: the controls write to it, and refresh()
 * copies it to the buttons and to a preview item in the scene. begin() opens a session on a new or
 * an existing text, and finish() or discard() closes it; of these only finish() changes the
 * document. While an existing layer is edited its own scene item is hidden, and endSession() shows
 * it again. The controls are built once, in the constructor, and serve later sessions too.
 */
#include "text_tool.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "annotation_colors.h"
#include "annotation_document.h"
#include "annotation_editor.h"
#include "annotation_scene.h"
#include "annotation_view.h"
#include "color_bar.h"
#include "tool_bar.h"
#include "tool_icons.h"

namespace quibbet::annotation {
namespace {

// Relies on textAlignName() giving the endings of the icon names toolIcon() knows: left, center
// and right.
QString alignIcon(TextAlign align) {
    return QStringLiteral("align-") + textAlignName(align);
}

// The "Aa" button of a font: the current one inverted, white ground and black letters.
QString fontButtonStyle(bool current) {
    return current ? QStringLiteral("QToolButton { background: white; color: black; border-radius: 6px; }")
                   : QStringLiteral("QToolButton { background: transparent; color: white; }");
}

}  // namespace

TextTool::TextTool(AnnotationEditor* editor) : QObject(editor), m_editor(editor) {
    m_top = new ToolBarRow();
    QToolButton* back = m_top->addButton(QStringLiteral("back"), tr("Back"), QStringLiteral("textBack"));
    m_alignButton =
        m_top->addButton(alignIcon(TextAlign::Center), tr("Alignment"), QStringLiteral("textAlign"));
    m_backgroundButton =
        m_top->addButton(QStringLiteral("background-on"), tr("Background"), QStringLiteral("textBackground"));
    m_top->addStretch();
    QToolButton* done = m_top->addButton(QStringLiteral("done"), tr("Done"), QStringLiteral("textDone"));
    connect(back, &QToolButton::clicked, this, &TextTool::discard);
    connect(done, &QToolButton::clicked, this, &TextTool::finish);
    connect(m_alignButton, &QToolButton::clicked, this, &TextTool::cycleAlignment);
    // Reads the draft at the moment of the click, so it toggles whatever the current session
    // holds.
    connect(m_backgroundButton, &QToolButton::clicked, this,
            [this] { setBackground(!m_layer.text.background); });

    auto* bottom = new ToolBarRow();
    m_bottom = bottom;
    auto* column = new QVBoxLayout();
    column->setSpacing(6);
    bottom->row()->addLayout(column, 1);
    m_input = new QPlainTextEdit();
    m_input->setObjectName(QStringLiteral("textInput"));
    m_input->setPlaceholderText(tr("Type your text"));
    m_input->setFixedHeight(56);
    m_input->setStyleSheet(
        QStringLiteral("background: %1; color: white; border-radius: 6px;").arg(colors::textField().name()));
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        m_layer.text.text = m_input->toPlainText();
        refresh();
    });
    column->addWidget(m_input);

    auto* fonts = new QHBoxLayout();
    fonts->setSpacing(4);
    auto* sizeLabel = new QLabel(tr("Size"));
    sizeLabel->setStyleSheet(QStringLiteral("color: white;"));
    fonts->addWidget(sizeLabel);
    m_scale = new QSlider(Qt::Horizontal);
    m_scale->setObjectName(QStringLiteral("textScale"));
    // The slider counts whole percents: the limits 0.3 and 3 become 30 and 300, and a position of
    // 150 gives a scale of 1.5.
    m_scale->setRange(qRound(kMinTextScale * 100), qRound(kMaxTextScale * 100));
    m_scale->setValue(100);
    m_scale->setFixedWidth(120);
    connect(m_scale, &QSlider::valueChanged, this, [this](int value) {
        m_layer.scale = value / 100.0;
        refresh();
    });
    fonts->addWidget(m_scale);
    fonts->addStretch(1);
    for (const QString& family : editor->fontFamilies()) {
        auto* button = new QToolButton();
        button->setObjectName(QStringLiteral("font:") + family);
        button->setText(QStringLiteral("Aa"));
        // More than a hint: refresh() compares the tooltip with the draft's family to find the
        // current font's button.
        button->setToolTip(family);
        QFont font(family);
        font.setPixelSize(18);
        button->setFont(font);
        button->setFixedSize(44, 36);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this, family] { setFamily(family); });
        fonts->addWidget(button);
        m_fontButtons.append(button);
    }
    fonts->addStretch(1);
    column->addLayout(fonts);
}

// Ends a session that is still open first, while m_layer still names the layer whose item has to
// be shown again. A layer that is not a text counts as none, so a new text starts instead.
void TextTool::begin(std::optional<Layer> editing) {
    endSession();
    m_editing = editing && editing->type == Layer::Type::Text;
    if (m_editing) {
        m_layer = *editing;
        // Hidden so that the old text does not show along with the preview.
        if (LayerItem* item = m_editor->scene()->itemFor(m_layer.id)) {
            item->hide();
        }
    } else {
        m_layer = Layer();
        m_layer.type = Layer::Type::Text;
        m_layer.text.family = m_editor->fontFamilies().value(0);
        // 24 points on screen at the zoom the text is written at.
        m_layer.text.fontSize = std::round(kNewTextPoints / m_editor->view()->zoom() * 100) / 100;
        m_layer.text.align = TextAlign::Center;
        m_layer.text.background = true;
        m_layer.text.color = m_editor->colorBar()->color();
        m_layer.offset = m_editor->scene()->sceneRect().center();
        m_layer.scale = 1;
    }
    m_editor->colorBar()->setColor(m_layer.text.color);
    m_preview = new LayerItem(m_layer);
    // The large z value puts the draft in front of items with a smaller one.
    m_preview->setZValue(1e5);
    m_editor->scene()->addItem(m_preview);
    {
        // Loading the controls must not count as typing or sliding. Without the block the slider
        // would write its rounded percent back into the draft: a scale of 1.234 would turn into
        // 1.23 untouched.
        const QSignalBlocker blockInput(m_input);
        const QSignalBlocker blockScale(m_scale);
        m_input->setPlainText(m_layer.text.text);
        m_scale->setValue(qRound(m_layer.scale * 100));
    }
    // The blocked signals did not run their handlers, so the buttons and the preview are brought
    // up to date here.
    refresh();
    m_input->setFocus();
}

void TextTool::finish() {
    Layer layer = m_layer;
    // Copied because endSession() clears m_editing; read afterwards, an edited text would be added
    // as a new layer.
    const bool editing = m_editing;
    // Comes before the document changes, so by then the preview is gone and the edited layer's own
    // item is visible again.
    endSession();
    AnnotationDocument* document = m_editor->document();
    // Text of nothing but white space counts as empty: an edited layer is removed, and a new one
    // is never added.
    if (layer.text.text.trimmed().isEmpty()) {
        if (editing) {
            document->removeLayer(layer.id);
        }
    } else if (editing) {
        document->replaceLayer(layer, tr("Edit text"));
    } else {
        // A new draft gets its id only here, so a dropped one never asks the document for one.
        layer.id = document->nextLayerId();
        document->addLayer(layer, tr("Add text"));
    }
    Q_EMIT closed();
}

void TextTool::discard() {
    endSession();
    Q_EMIT closed();
}

// Harmless when no session is open: m_editing is false and the preview null, so nothing happens.
// It finds the hidden item by m_layer.id, so it must run before m_layer is replaced.
void TextTool::endSession() {
    if (m_editing) {
        if (LayerItem* item = m_editor->scene()->itemFor(m_layer.id)) {
            item->show();
        }
    }
    m_editing = false;
    // Deleting a graphics item also takes it out of its scene; the null then tells refresh() that
    // there is no preview.
    delete m_preview;
    m_preview = nullptr;
}

void TextTool::setAlignment(TextAlign align) {
    m_layer.text.align = align;
    refresh();
}

void TextTool::cycleAlignment() {
    switch (m_layer.text.align) {
        case TextAlign::Left:
            setAlignment(TextAlign::Center);
            break;
        case TextAlign::Center:
            setAlignment(TextAlign::Right);
            break;
        case TextAlign::Right:
            setAlignment(TextAlign::Left);
            break;
    }
}

void TextTool::setBackground(bool on) {
    m_layer.text.background = on;
    refresh();
}

void TextTool::setFamily(const QString& family) {
    m_layer.text.family = family;
    refresh();
}

// Goes through the slider, whose valueChanged handler updates the draft, so both stay in step. A
// scale of 5 is clamped to 3, and 0.456 is kept as 0.46.
void TextTool::setScale(qreal scale) {
    m_scale->setValue(qRound(std::clamp(scale, kMinTextScale, kMaxTextScale) * 100));
}

void TextTool::setColor(const QColor& color) {
    m_layer.text.color = color;
    refresh();
}

// Each setter changes the draft first and then calls this. It also works between sessions, when
// there is no preview to update.
void TextTool::refresh() {
    m_alignButton->setIcon(toolIcon(alignIcon(m_layer.text.align)));
    m_backgroundButton->setIcon(toolIcon(m_layer.text.background ? QStringLiteral("background-on")
                                                                 : QStringLiteral("background-off")));
    for (QToolButton* button : std::as_const(m_fontButtons)) {
        const bool current = button->toolTip() == m_layer.text.family;
        button->setStyleSheet(fontButtonStyle(current));
        button->setProperty("current", current);
    }
    if (m_preview) {
        m_preview->setLayer(m_layer);
    }
}

}  // namespace quibbet::annotation
