#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

#include "annotation_view.h"
#include "layer.h"

class QToolButton;

namespace quibbet::annotation {

class AnnotationEditor;
class LayerItem;
class ToolBarRow;

// Drawing: free-hand strokes, arrows, lines, rectangles, circles, dashed
// lines and redaction boxes (solid or pixelated). Strokes drawn in one session can be undone inside the tool;
// Done adds each as one step of the editor's history, the back arrow drops them. Opened on a paint layer
// ("Edit"), the colour, width and fill apply to it.
class PaintTool : public QObject, public ViewTool {
    Q_OBJECT
public:
    static const QList<int>& lineWidths();

    explicit PaintTool(AnnotationEditor* editor);
    ~PaintTool() override;

    ToolBarRow* topBar() const { return m_top; }
    ToolBarRow* bottomBar() const { return m_bottom; }

    // Starts a session, on a new drawing or on an existing paint layer.
    void begin(std::optional<Layer> editing = std::nullopt);
    void finish();   // Done
    void discard();  // back

    PaintMode mode() const { return m_mode; }
    void setMode(PaintMode mode);
    int lineWidth() const { return m_width; }
    void setLineWidth(int width);
    bool fill() const { return m_fill; }
    void setFill(bool fill);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    RedactionKind redactionKind() const { return m_redaction; }
    void setRedactionKind(RedactionKind kind);

    bool canUndo() const { return !m_strokes.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    void undo();
    void redo();
    int strokeCount() const { return int(m_strokes.size()); }

    void pressAt(QPointF point) override;
    void moveTo(QPointF point) override;
    void releaseAt(QPointF point) override;

Q_SIGNALS:
    void closed();

private:
    void refreshBars();
    void rebuildPreviews();
    void clearSession();
    void applyToEdited();
    PaintElement currentElement() const;

    AnnotationEditor* m_editor;
    ToolBarRow* m_top;
    ToolBarRow* m_bottom;
    QToolButton* m_widthButton;
    QToolButton* m_fillButton;
    QToolButton* m_solidButton;
    QToolButton* m_pixelateButton;
    QToolButton* m_undoButton;
    QToolButton* m_redoButton;
    QList<QToolButton*> m_modeButtons;

    PaintMode m_mode = PaintMode::Freestyle;
    int m_width = 4;
    bool m_fill = false;
    QColor m_color = QColor(0xFF, 0, 0);
    RedactionKind m_redaction = RedactionKind::Solid;

    QList<Layer> m_strokes;
    QList<Layer> m_redo;
    std::optional<Layer> m_edited;
    std::optional<Layer> m_drawing;
    QList<LayerItem*> m_previews;
};

}  // namespace quibbet::annotation
