#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QImage>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include "annotation_document.h"
#include "image_renderer.h"
#include "layer.h"

class QStackedWidget;

namespace quibbet::annotation {

class AnnotationScene;
class AnnotationView;
class ColorBar;
class PaintTool;
class TextTool;

struct EditorConfig {
    // The text tool's fonts, one "Aa" button each, in this order; the first
    // is where new text starts.
    QStringList fontFamilies;
};

// The image annotation editor: an image with layers above it, a main view
// whose top and bottom bars the host supplies, a paint tool and a text tool
// with bars of their own, layer selection with remove and edit handles, undo
// and redo over up to 1000 steps, the state as JSON, and the rendered result.
class AnnotationEditor : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Main, Paint, Text };

    explicit AnnotationEditor(EditorConfig config, QWidget* parent = nullptr);
    ~AnnotationEditor() override;

    void setImage(const QImage& image);
    QImage image() const;
    // The host's bars of the main view; the editor takes ownership.
    void setMainTopBar(QWidget* bar);
    void setMainBottomBar(QWidget* bar);

    AnnotationDocument* document() const { return m_document; }
    AnnotationScene* scene() const { return m_scene; }
    AnnotationView* view() const { return m_view; }
    ColorBar* colorBar() const { return m_colorBar; }
    PaintTool* paintTool() const { return m_paintTool; }
    TextTool* textTool() const { return m_textTool; }
    const QStringList& fontFamilies() const { return m_config.fontFamilies; }

    Mode mode() const { return m_mode; }
    void openPaintTool();
    void openTextTool();
    // The edit handle: a text layer opens in the text tool, a paint layer in the paint tool.
    void editLayer(const QString& id);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    QJsonObject exportState() const;
    bool importState(const QJsonObject& state);
    // Parses and reads a saved state on a worker thread, so a large file
    // never holds up the UI; the result goes to applyState(). Nothing, with
    // the reason, when the text is not a state this editor can take.
    struct ReadState {
        std::optional<ImportedState> state;
        QString failure;
    };
    static QFuture<ReadState> readStateInBackground(QByteArray json);
    void applyState(ImportedState state);
    // Layers made elsewhere (another tool), one undo step each; the last one is selected.
    void addLayers(const QList<Layer>& layers);

    // The image with its layers, rendered and encoded on a worker thread.
    QFuture<RenderedImage> render();
    // The last result of complete(), with a preview fitted to the view.
    const RenderedImage& lastRendered() const { return m_rendered; }
    // Done: renders, then emits editingComplete with the JPEG bytes. false
    // when it did not: a render was already under way, or the editor went.
    QCoro::Task<bool> complete();

Q_SIGNALS:
    void editingComplete(const QByteArray& bytes);
    void modeChanged(quibbet::annotation::AnnotationEditor::Mode mode);
    void undoRedoChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setMode(Mode mode);
    void placeColorBar();

    EditorConfig m_config;
    AnnotationDocument* m_document;
    AnnotationScene* m_scene;
    AnnotationView* m_view;
    ColorBar* m_colorBar;
    QStackedWidget* m_topBars;
    QStackedWidget* m_bottomBars;
    QWidget* m_mainTop;
    QWidget* m_mainBottom;
    PaintTool* m_paintTool;
    TextTool* m_textTool;
    Mode m_mode = Mode::Main;
    QSize m_lastRendered;
    RenderedImage m_rendered;
    bool m_rendering = false;
};

}  // namespace quibbet::annotation
