/*
 * Wires the document, the scene, the view, the colour bar and the two tools into one widget, with
 * setMode() as the single switch between them. Edits end in the document, whose change signal
 * updates the scene, while the undo stack's signals go out as undoRedoChanged(). Opening a tool
 * sets the mode first and then calls the tool's begin(); its closed() signal leads back to Main.
 * Saved states are read in full before anything is replaced.
 */
#include "annotation_editor.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "annotation_document.h"
#include "annotation_scene.h"
#include "annotation_view.h"
#include "color_bar.h"
#include "paint_tool.h"
#include "text_tool.h"
#include "tool_bar.h"

namespace quibbet::annotation {
namespace {
constexpr int kColorBarTop = 100;
constexpr int kColorBarMargin = 12;
}  // namespace

// The document is made before the scene, which reads it in its constructor. The main rows go into
// the stacks first, so they are current from the start and sit at index 0, where setMainTopBar()
// and setMainBottomBar() expect them.
AnnotationEditor::AnnotationEditor(EditorConfig config, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)) {
    m_document = new AnnotationDocument(this);
    m_scene = new AnnotationScene(m_document, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_topBars = new QStackedWidget(this);
    m_bottomBars = new QStackedWidget(this);
    m_view = new AnnotationView(m_scene, this);
    m_view->setAccessibleName(tr("Screenshot"));
    // The view takes the keyboard for its picture; its inner area is not a
    // second, nameless stop for Tab.
    m_view->viewport()->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_topBars);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_bottomBars);
    m_mainTop = new ToolBarRow();
    m_mainBottom = new ToolBarRow();
    m_topBars->addWidget(m_mainTop);
    m_bottomBars->addWidget(m_mainBottom);

    // Not in the layout: it floats over the view, so placeColorBar() must set its geometry by
    // hand.
    m_colorBar = new ColorBar(this);
    m_colorBar->hide();

    m_paintTool = new PaintTool(this);
    m_textTool = new TextTool(this);
    m_topBars->addWidget(m_paintTool->topBar());
    m_bottomBars->addWidget(m_paintTool->bottomBar());
    m_topBars->addWidget(m_textTool->topBar());
    m_bottomBars->addWidget(m_textTool->bottomBar());
    for (QStackedWidget* stack : {m_topBars, m_bottomBars}) {
        stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    }
    connect(m_paintTool, &PaintTool::closed, this, [this] { setMode(Mode::Main); });
    connect(m_textTool, &TextTool::closed, this, [this] { setMode(Mode::Main); });
    connect(m_colorBar, &ColorBar::colorChanged, this, [this](const QColor& color) {
        if (m_mode == Mode::Paint) {
            m_paintTool->setColor(color);
        } else if (m_mode == Mode::Text) {
            m_textTool->setColor(color);
        }
    });
    connect(m_scene, &AnnotationScene::editRequested, this, &AnnotationEditor::editLayer);
    // The platform's undo and redo keys, and Delete for the selected layer, in the main view.
    const auto mainViewKey = [this](QKeySequence::StandardKey keys, auto action) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(keys);  // every binding of the platform, not only the first
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            if (m_mode == Mode::Main) {
                action();
            }
        });
    };
    mainViewKey(QKeySequence::Undo, [this] { undo(); });
    mainViewKey(QKeySequence::Redo, [this] { redo(); });
    mainViewKey(QKeySequence::Delete, [this] {
        const QString id = m_scene->selectedLayerId();
        if (!id.isEmpty()) {
            // The scene's sync() drops the selection when the layer leaves the list, so it is not
            // cleared here.
            m_document->removeLayer(id);
        }
    });
    QUndoStack* stack = m_document->undoStack();
    connect(stack, &QUndoStack::indexChanged, this, &AnnotationEditor::undoRedoChanged);
    connect(stack, &QUndoStack::cleanChanged, this, &AnnotationEditor::undoRedoChanged);
}

AnnotationEditor::~AnnotationEditor() {
    // The document is a child: it goes after this editor has ended, and its
    // undo history clears itself as it goes. Nothing of it may reach the
    // editor's signals or handlers then.
    m_document->undoStack()->disconnect(this);
    m_document->disconnect(this);
}

void AnnotationEditor::setImage(const QImage& image) {
    m_scene->setImage(image);
    // A new image size already triggers a fit through the scene rect; this call covers an image of
    // the same size, for which no such signal comes.
    m_view->fitImage();
}

QImage AnnotationEditor::image() const {
    return m_scene->image();
}

// Index 0 is kept for the main row. With the paint bar open at index 1, removing the old row
// shifts it to 0 and inserting the new one shifts it back to 1. In Main the removal makes another
// bar current, hence the explicit return to 0. The old bar is deleted, so the one passed must be a
// different widget.
void AnnotationEditor::setMainTopBar(QWidget* bar) {
    m_topBars->removeWidget(m_mainTop);
    m_mainTop->deleteLater();
    m_mainTop = bar;
    m_topBars->insertWidget(0, bar);
    m_topBars->setCurrentIndex(m_mode == Mode::Main ? 0 : m_topBars->currentIndex());
}

void AnnotationEditor::setMainBottomBar(QWidget* bar) {
    m_bottomBars->removeWidget(m_mainBottom);
    m_mainBottom->deleteLater();
    m_mainBottom = bar;
    m_bottomBars->insertWidget(0, bar);
    m_bottomBars->setCurrentIndex(m_mode == Mode::Main ? 0 : m_bottomBars->currentIndex());
}

// Leaving Main also drops the selection, because setLayersInteractive() clears it. Only the paint
// tool gets the pointer through the view; in Text the view has no tool and the layers are just
// switched off. modeChanged() comes last, when bars, tool and colour bar are in place, and is sent
// even if the mode is the same.
void AnnotationEditor::setMode(Mode mode) {
    m_mode = mode;
    switch (mode) {
        case Mode::Main:
            m_topBars->setCurrentWidget(m_mainTop);
            m_bottomBars->setCurrentWidget(m_mainBottom);
            m_view->setTool(nullptr);
            break;
        case Mode::Paint:
            m_topBars->setCurrentWidget(m_paintTool->topBar());
            m_bottomBars->setCurrentWidget(m_paintTool->bottomBar());
            m_view->setTool(m_paintTool);
            break;
        case Mode::Text:
            m_topBars->setCurrentWidget(m_textTool->topBar());
            m_bottomBars->setCurrentWidget(m_textTool->bottomBar());
            m_view->setTool(nullptr);
            break;
    }
    m_scene->setLayersInteractive(mode == Mode::Main);
    m_colorBar->setVisible(mode != Mode::Main);
    placeColorBar();
    Q_EMIT modeChanged(mode);
}

void AnnotationEditor::openPaintTool() {
    setMode(Mode::Paint);
    m_paintTool->begin();
}

void AnnotationEditor::openTextTool() {
    setMode(Mode::Text);
    m_textTool->begin();
}

void AnnotationEditor::editLayer(const QString& id) {
    const std::optional<Layer> layer = m_document->layer(id);
    if (!layer) {
        return;
    }
    if (layer->type == Layer::Type::Text) {
        setMode(Mode::Text);
        m_textTool->begin(layer);
    } else {
        setMode(Mode::Paint);
        m_paintTool->begin(layer);
    }
}

bool AnnotationEditor::canUndo() const {
    return m_document->undoStack()->canUndo();
}

bool AnnotationEditor::canRedo() const {
    return m_document->undoStack()->canRedo();
}

void AnnotationEditor::undo() {
    m_document->undoStack()->undo();
}

void AnnotationEditor::redo() {
    m_document->undoStack()->redo();
}

QJsonObject AnnotationEditor::exportState() const {
    const QSize imageSize = m_scene->image().size();
    // Until complete() has finished once, m_lastRendered is an invalid QSize and the size is
    // worked out from the image.
    return m_document->exportState(imageSize,
                                   m_lastRendered.isValid() ? m_lastRendered : renderedSize(imageSize));
}

bool AnnotationEditor::importState(const QJsonObject& state) {
    // Reading comes first, so a state that is refused leaves layers, selection and an open tool
    // untouched.
    std::optional<ImportedState> imported = AnnotationDocument::readState(state);
    if (!imported) {
        return false;
    }
    applyState(std::move(*imported));
    return true;
}

QFuture<AnnotationEditor::ReadState> AnnotationEditor::readStateInBackground(QByteArray json) {
    // The lambda holds its own bytes and uses no editor member, so it may outlive the editor that
    // asked. Valid JSON such as [1, 2] passes the parser and is turned away by the isObject()
    // test.
    return QtConcurrent::run([json]() -> ReadState {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError) {
            return {std::nullopt, error.errorString()};
        }
        if (!document.isObject()) {
            return {std::nullopt, QStringLiteral("not an editor state")};
        }
        ReadState read;
        read.state = AnnotationDocument::readState(document.object(), &read.failure);
        return read;
    });
}

void AnnotationEditor::applyState(ImportedState state) {
    if (m_mode != Mode::Main) {
        // An import replaces what an open tool was working on.
        m_paintTool->discard();
        m_textTool->discard();
    }
    // sync() reuses an item whose key it already knows, so an imported layer with the selected
    // layer's key would otherwise come up selected.
    m_scene->clearSelection();
    m_document->applyState(std::move(state));
}

void AnnotationEditor::addLayers(const QList<Layer>& layers) {
    QString last;
    for (Layer layer : layers) {
        // Incoming ids are replaced, since they could match a key in this history.
        layer.id = m_document->nextLayerId();
        last = layer.id;
        m_document->addLayer(layer);
    }
    if (!last.isEmpty()) {
        m_scene->selectLayer(last);
    }
}

QFuture<RenderedImage> AnnotationEditor::render() {
    return renderJpegAsync(m_scene->image(), m_document->layers(), m_view->viewport()->size());
}

QCoro::Task<bool> AnnotationEditor::complete() {
    if (m_rendering) {
        co_return false;  // Done pressed again while the first one renders
    }
    m_rendering = true;
    // The editor can be destroyed during the await, so no member may be touched after it until
    // this pointer has been checked.
    QPointer<AnnotationEditor> self(this);
    QFuture<RenderedImage> rendering = render();
    RenderedImage rendered = co_await rendering;
    if (!self) {
        co_return false;
    }
    // Cleared before the signal, so a handler may start complete() again.
    m_rendering = false;
    m_lastRendered = rendered.size;
    m_rendered = std::move(rendered);
    Q_EMIT editingComplete(m_rendered.jpeg);
    co_return true;
}

void AnnotationEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeColorBar();
}

// In a view 800 wide at x 0, right() is 799, so a bar 40 wide starts at 747. A view 500 high
// allows 388 pixels, unless kMaxHeight is lower; one 90 high gives -22, which is raised to 0.
// raise() keeps the bar above the view it overlaps.
void AnnotationEditor::placeColorBar() {
    const QRect area = m_view->geometry();
    const int height =
        std::min(ColorBar::kMaxHeight, std::max(0, area.height() - kColorBarTop - kColorBarMargin));
    m_colorBar->setGeometry(area.right() - m_colorBar->width() - kColorBarMargin, area.top() + kColorBarTop,
                            m_colorBar->width(), height);
    m_colorBar->raise();
}

}  // namespace quibbet::annotation
