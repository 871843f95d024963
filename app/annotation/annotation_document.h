#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSize>
#include <QUndoStack>
#include <optional>

#include "layer.h"

namespace quibbet::annotation {

// An editor state read from a file, ready to be put in place.
struct ImportedState {
    QList<Snapshot> states;  // the history, oldest first
    int position = 0;        // the state shown
    int nextId = 0;          // the first layer key free for new layers
};

// The layers above the image and their undo history. Every user action is one
// undo step that swaps the whole list of layers for a new one; a removed layer
// only drops out of the list, so undo brings it back as it was.
class AnnotationDocument : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 1000;
    // What a state file may hold. It comes from disk, so it is outside input:
    // its layers are shared between history entries, never copied, and these
    // bounds keep a crafted file from taking the memory and time a real one
    // never needs (a stroke of 200,000 points is minutes of drawing).
    static constexpr qsizetype kMaxPointsPerLayer = 200000;
    static constexpr qsizetype kMaxPoints = 2000000;
    static constexpr qsizetype kMaxLayerEntries = 1000000;  // over all history entries

    explicit AnnotationDocument(QObject* parent = nullptr);

    const Snapshot& layers() const { return m_layers; }
    std::optional<Layer> layer(const QString& id) const;
    QUndoStack* undoStack() { return &m_stack; }

    // A key no layer of this history has used.
    QString nextLayerId();

    // One undo step each.
    void addLayer(Layer layer, const QString& text = QString());
    void replaceLayer(const Layer& layer, const QString& text);
    void removeLayer(const QString& id);
    void moveLayer(const QString& id, QPointF offset);

    // The whole state: "v", "m", "p", "h" (one entry per history state, each
    // with its layers in "l"), "r" (layer key -> description), "w", "i", "l".
    QJsonObject exportState(QSize imageSize, QSize lastRenderedSize) const;
    // Replaces layers and history with a state written by exportState(). false,
    // and nothing changed, when the object is not such a state.
    bool importState(const QJsonObject& state);
    // The reading half of importState(): touches no document, so it may run
    // on a worker thread. Nothing, with the reason in `why`, when the object
    // is not such a state or goes beyond the bounds above.
    static std::optional<ImportedState> readState(const QJsonObject& state, QString* why = nullptr);
    // The other half, on the document's thread.
    void applyState(ImportedState state);

Q_SIGNALS:
    // The list of layers changed (an action, undo, redo or an import).
    void layersChanged();

private:
    friend class SnapshotCommand;
    void push(Snapshot after, const QString& text);
    void apply(const Snapshot& layers);

    QUndoStack m_stack;
    Snapshot m_layers;
    int m_nextId = 0;
    bool m_importing = false;
};

}  // namespace quibbet::annotation
