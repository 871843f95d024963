#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "layer.h"

class QPlainTextEdit;
class QSlider;
class QToolButton;

namespace quibbet::annotation {

class AnnotationEditor;
class LayerItem;
class ToolBarRow;

// Writing text: a new text starts at 24 points, centred, at scale 1, on a
// background of the chosen colour. The alignment button cycles left, centre,
// right; the "Aa" buttons pick the font, the slider the scale (0.3 to 3).
// Done adds the text as one step (or changes the edited one); back drops it.
class TextTool : public QObject {
    Q_OBJECT
public:
    static constexpr qreal kNewTextPoints = 24;

    explicit TextTool(AnnotationEditor* editor);

    ToolBarRow* topBar() const { return m_top; }
    QWidget* bottomBar() const { return m_bottom; }
    QPlainTextEdit* input() const { return m_input; }

    void begin(std::optional<Layer> editing = std::nullopt);
    void finish();
    void discard();

    const Layer& draft() const { return m_layer; }
    void setAlignment(TextAlign align);
    void cycleAlignment();
    void setBackground(bool on);
    void setFamily(const QString& family);
    void setScale(qreal scale);
    void setColor(const QColor& color);

Q_SIGNALS:
    void closed();

private:
    void refresh();
    void endSession();

    AnnotationEditor* m_editor;
    ToolBarRow* m_top;
    QWidget* m_bottom;
    QToolButton* m_alignButton;
    QToolButton* m_backgroundButton;
    QPlainTextEdit* m_input;
    QSlider* m_scale;
    QList<QToolButton*> m_fontButtons;

    Layer m_layer;
    bool m_editing = false;
    LayerItem* m_preview = nullptr;
};

}  // namespace quibbet::annotation
