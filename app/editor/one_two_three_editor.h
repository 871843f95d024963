#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "annotation/layer.h"
#include "annotation_note_dialog.h"
#include "description_storage.h"

class QToolButton;

namespace quibbet {

namespace annotation {
class ColorBar;
class ToolBarRow;
}  // namespace annotation

class MarkerCanvas;

// The marker tool: numbered markers, each with a note, over the screenshot as
// it is shown. A click places the next number at the pointer and asks for its
// note; Undo and Redo work on the markers of this opening; Done answers the
// shown markers as paint layers, the back arrow answers nothing.
class OneTwoThreeEditor : public QWidget {
    Q_OBJECT
public:
    struct Marker {
        int number;
        QColor color;
        QPointF position;  // top left corner of the disc, in image pixels
    };

    OneTwoThreeEditor(const QImage& image, const annotation::Snapshot& layers, QMap<int, QString> notes,
                      QWidget* parent = nullptr);

    DescriptionStorage& storage() { return m_storage; }
    const QList<Marker>& markers() const { return m_markers; }
    int shownCount() const { return m_shown; }
    QColor currentColor() const { return m_color; }
    void setCurrentColor(const QColor& color);
    MarkerCanvas* canvas() const { return m_canvas; }
    annotation::ColorBar* colorBar() const { return m_colorBar; }
    // The note dialog while it is open.
    AnnotationNoteDialog* noteDialog() const { return m_dialog; }

    // A click on the image at `imagePoint` (image pixels).
    void placeMarker(QPointF imagePoint);
    bool canUndo() const { return m_shown > 0; }
    bool canRedo() const { return m_shown < m_markers.size(); }
    void undo();
    void redo();
    void done();
    void back();

    // The shown markers as the editor's paint layers.
    annotation::Snapshot markerLayers() const;

Q_SIGNALS:
    // Done with at least one marker shown: the layers and the final notes.
    void finished(const annotation::Snapshot& markers, const QMap<int, QString>& notes);
    // Left without new markers.
    void closedWithoutResult();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void layoutBar();
    // Moves the note dialog next to the marker at `marker` (global).
    void placeDialogBeside(QPoint marker);

    DescriptionStorage m_storage;
    QList<Marker> m_markers;
    int m_shown = 0;
    QColor m_color = QColor::fromRgba(0xFFFF0000);
    annotation::ToolBarRow* m_top;
    QToolButton* m_undo;
    QToolButton* m_redo;
    QToolButton* m_done;
    QToolButton* m_more;
    MarkerCanvas* m_canvas;
    annotation::ColorBar* m_colorBar;
    QPointer<AnnotationNoteDialog> m_dialog;
};

// The screenshot with its layers and the tool's markers, fitted into the widget.
class MarkerCanvas : public QWidget {
    Q_OBJECT
public:
    MarkerCanvas(const QImage& image, const annotation::Snapshot& layers, OneTwoThreeEditor* tool);
    // Widget point -> image pixels, and back.
    QPointF toImage(QPointF widgetPoint) const;
    QPointF toWidget(QPointF imagePoint) const;
    // The pointer: a marker in the current colour with the next number.
    void updatePointer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF imageRect() const;

    QImage m_image;
    QPixmap m_cache;
    annotation::Snapshot m_layers;
    OneTwoThreeEditor* m_tool;
};

}  // namespace quibbet
