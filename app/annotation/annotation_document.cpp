/*
 * Keeps the layers as a sequence of whole-list snapshots, held by commands on a QUndoStack. An
 * edit copies the current list, changes the copy and hands it to push(); the stack then runs
 * redo(), which goes through apply() and emits layersChanged(). exportState() writes the snapshots
 * on the stack as JSON, where a layer is described once and its later entries hold only
 * differences. Import has two halves: readState() checks and parses without touching a document,
 * and applyState() rebuilds the stack from the result. They meet in ImportedState, whose list is
 * not empty and whose position is a valid index once readState() has filled it.
 */
#include "annotation_document.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

namespace quibbet::annotation {

// Swaps the document's layers between the state before and after one action.
class SnapshotCommand : public QUndoCommand {
public:
    SnapshotCommand(AnnotationDocument* document, Snapshot before, Snapshot after, const QString& text)
        : QUndoCommand(text), m_document(document), m_before(std::move(before)), m_after(std::move(after)) {}

    void undo() override { m_document->apply(m_before); }
    // QUndoStack::push() calls redo() at once, so this is also how an action takes effect the
    // first time, not only after an undo.
    void redo() override { m_document->apply(m_after); }

    const Snapshot& before() const { return m_before; }
    const Snapshot& after() const { return m_after; }

private:
    // Not owned. The document holds the stack and the stack owns this command, so the pointer
    // stays valid as long as the command does.
    AnnotationDocument* m_document;
    Snapshot m_before;
    Snapshot m_after;
};

namespace {

QJsonObject sizeToJson(QSize size) {
    return QJsonObject{{QStringLiteral("w"), size.width()}, {QStringLiteral("h"), size.height()}};
}

}  // namespace

AnnotationDocument::AnnotationDocument(QObject* parent) : QObject(parent) {
    // QUndoStack takes a limit only while it is empty, so it is set here. Past the limit the
    // oldest step is dropped, and exportState() then begins at the oldest step still kept.
    m_stack.setUndoLimit(kHistoryLimit);
}

std::optional<Layer> AnnotationDocument::layer(const QString& id) const {
    for (const Layer& layer : m_layers) {
        if (layer.id == id) {
            return layer;
        }
    }
    return std::nullopt;
}

// Undoing an addition does not give its key back, so a redo cannot meet a newer layer with the
// same key.
QString AnnotationDocument::nextLayerId() {
    return layerKey(m_nextId++);
}

// A layer that brings an id keeps it. The caller must make sure that the id is not in the list
// yet, because lookups stop at the first match.
void AnnotationDocument::addLayer(Layer layer, const QString& text) {
    if (layer.id.isEmpty()) {
        layer.id = nextLayerId();
    }
    Snapshot after = m_layers;
    after.append(layer.normalized());
    push(std::move(after), text.isEmpty() ? tr("Add layer") : text);
}

// Layers are compared after normalizing, so a change that ends in the same layer leaves no step in
// the history. An unknown id does nothing.
void AnnotationDocument::replaceLayer(const Layer& layer, const QString& text) {
    Snapshot after = m_layers;
    for (Layer& existing : after) {
        if (existing.id == layer.id) {
            const Layer changed = layer.normalized();
            if (existing == changed) {
                return;
            }
            existing = changed;
            // The loop runs over the list that is moved away here, so it has to end right after.
            push(std::move(after), text);
            return;
        }
    }
}

void AnnotationDocument::removeLayer(const QString& id) {
    Snapshot after = m_layers;
    const qsizetype removed = after.removeIf([&](const Layer& l) { return l.id == id; });
    if (removed > 0) {
        push(std::move(after), tr("Remove layer"));
    }
}

// Changes a copy of the layer, so replaceLayer() still finds the old offset in the list and can
// tell whether anything moved.
void AnnotationDocument::moveLayer(const QString& id, QPointF offset) {
    if (std::optional<Layer> moved = layer(id)) {
        moved->offset = offset;
        replaceLayer(*moved, tr("Move layer"));
    }
}

// m_layers is still the old list when it is copied as the state before. The stack takes ownership
// of the command, drops any undone steps and calls redo(), which puts the new list in place.
void AnnotationDocument::push(Snapshot after, const QString& text) {
    m_stack.push(new SnapshotCommand(this, m_layers, std::move(after), text));
}

void AnnotationDocument::apply(const Snapshot& layers) {
    m_layers = layers;
    if (!m_importing) {
        Q_EMIT layersChanged();
    }
}

QJsonObject AnnotationDocument::exportState(QSize imageSize, QSize lastRenderedSize) const {
    // The history states: before the oldest kept step, then after each step.
    QList<const Snapshot*> states;
    if (m_stack.count() == 0) {
        states.append(&m_layers);
    } else {
        // The state after one step is the state before the next, so only the first step's before()
        // is needed. Three steps give four states; with one of them undone, index() is 2, the
        // entry for the state after the second step.
        states.append(&static_cast<const SnapshotCommand*>(m_stack.command(0))->before());
        for (int i = 0; i < m_stack.count(); ++i) {
            states.append(&static_cast<const SnapshotCommand*>(m_stack.command(i))->after());
        }
    }
    // Each layer is described once, as first seen; the history entries hold
    // its key and whatever differs from that description.
    // Most layers are the same value in every state (copies share their
    // points), so they are compared as values and written out only once.
    QHash<QString, Layer> described;
    QJsonObject references;
    QJsonArray history;
    for (const Snapshot* state : states) {
        QJsonArray layers;
        for (const Layer& layer : *state) {
            QJsonObject entry{{QStringLiteral("id"), layer.id}};
            const auto first = described.constFind(layer.id);
            if (first == described.constEnd()) {
                described.insert(layer.id, layer);
                references.insert(layer.id, layer.toJson());
            } else if (!(*first == layer)) {
                const QJsonObject full = layer.toJson();
                const QJsonObject reference = references.value(layer.id).toObject();
                // Differences are taken against the first description, not against the previous
                // entry, so the reader needs only "r" to rebuild an entry.
                for (auto it = full.begin(); it != full.end(); ++it) {
                    if (reference.value(it.key()) != it.value()) {
                        entry.insert(it.key(), it.value());
                    }
                }
            }
            layers.append(entry);
        }
        history.append(QJsonObject{{QStringLiteral("l"), layers}});
    }
    return QJsonObject{
        {QStringLiteral("v"), QStringLiteral("6.0.0")},
        {QStringLiteral("m"), true},
        {QStringLiteral("p"), m_stack.index()},
        {QStringLiteral("h"), history},
        {QStringLiteral("r"), references},
        {QStringLiteral("w"), QJsonArray()},
        {QStringLiteral("i"), sizeToJson(imageSize)},
        {QStringLiteral("l"), sizeToJson(lastRenderedSize)},
    };
}

namespace {

// Turns the layer entries of a state into layers. A layer is read once from
// its description in "r"; every history entry that names it without changes
// shares that one value (and its points) instead of reading it again.
class LayerReader {
public:
    explicit LayerReader(const QJsonObject& references) : m_references(references) {}

    // Set when a point limit is passed, and then the whole read must stop. An empty result without
    // a failure only means that this one layer is left out.
    QString failure;

    std::optional<Layer> read(const QJsonObject& entry) {
        const QString id = entry.value(QLatin1String("id")).toString();
        if (id.isEmpty() || !m_references.value(id).isObject()) {
            return std::nullopt;
        }
        auto base = m_base.constFind(id);
        // An unreadable description is cached as an empty result too, so entries that hold nothing
        // but its id do not parse it again.
        if (base == m_base.constEnd()) {
            base = m_base.insert(id, parse(id, m_references.value(id).toObject()));
        }
        if (entry.size() == 1) {
            return *base;
        }
        // A moved or rescaled layer keeps its content: only the position changes.
        const bool contentChanged = entry.contains(QLatin1String("i")) || entry.contains(QLatin1String("t"));
        if (!contentChanged && *base) {
            // With a base at (10, 20), an entry of "id" and "x": 40 gives a layer at (40, 20).
            // Nothing is parsed, and the copy goes on sharing the base's points.
            Layer layer = **base;
            const QJsonValue x = entry.value(QLatin1String("x"));
            const QJsonValue y = entry.value(QLatin1String("y"));
            const QJsonValue sc = entry.value(QLatin1String("sc"));
            if (!x.isUndefined()) {
                layer.offset.setX(x.toDouble());
            }
            if (!y.isUndefined()) {
                layer.offset.setY(y.toDouble());
            }
            if (!sc.isUndefined()) {
                layer.scale = std::clamp(sc.toDouble(1), kMinTextScale, kMaxTextScale);
            }
            return layer;
        }
        // The content changed or the base could not be read: the entry's fields are laid over the
        // description and the whole is parsed anew. Such a layer has points of its own, so parse()
        // counts them toward the total again.
        QJsonObject description = m_references.value(id).toObject();
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.key() != QLatin1String("id")) {
                description.insert(it.key(), it.value());
            }
        }
        return parse(id, description);
    }

private:
    std::optional<Layer> parse(const QString& id, const QJsonObject& description) {
        // Counted before reading, so an oversized list is never turned into points.
        const qsizetype points =
            description.value(QLatin1String("i")).toObject().value(QLatin1String("o")).toArray().size();
        m_points += points;
        // The limit itself is allowed: 200,000 points pass, 200,001 do not.
        if (points > AnnotationDocument::kMaxPointsPerLayer) {
            failure = QStringLiteral("layer %1 has %2 points").arg(id).arg(points);
            return std::nullopt;
        }
        if (m_points > AnnotationDocument::kMaxPoints) {
            failure = QStringLiteral("more than %1 points").arg(AnnotationDocument::kMaxPoints);
            return std::nullopt;
        }
        return Layer::fromJson(id, description);
    }

    const QJsonObject m_references;
    QHash<QString, std::optional<Layer>> m_base;
    qsizetype m_points = 0;
};

}  // namespace

bool AnnotationDocument::importState(const QJsonObject& state) {
    std::optional<ImportedState> imported = readState(state);
    if (!imported) {
        return false;
    }
    applyState(std::move(*imported));
    return true;
}

std::optional<ImportedState> AnnotationDocument::readState(const QJsonObject& state, QString* why) {
    auto refuse = [why](const QString& reason) {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    const QJsonValue historyValue = state.value(QLatin1String("h"));
    const QJsonValue referencesValue = state.value(QLatin1String("r"));
    if (!historyValue.isArray() || !referencesValue.isObject()) {
        return refuse(QStringLiteral("not an editor state"));
    }
    const QJsonObject references = referencesValue.toObject();
    const QJsonArray history = historyValue.toArray();
    // Only the newest entries are kept; the older ones are not even read.
    const qsizetype first = std::max<qsizetype>(0, history.size() - (kHistoryLimit + 1));
    qsizetype layerEntries = 0;
    // Only array sizes are added up here, so a history with too many entries is refused before any
    // layer is built.
    for (qsizetype i = first; i < history.size(); ++i) {
        layerEntries += history.at(i).toObject().value(QLatin1String("l")).toArray().size();
    }
    if (layerEntries > kMaxLayerEntries) {
        return refuse(QStringLiteral("more than %1 layers in the history").arg(kMaxLayerEntries));
    }
    LayerReader reader(references);
    ImportedState imported;
    // Starting at -1 makes the next id 0 when the state names no layers.
    int highestKey = -1;
    for (qsizetype i = first; i < history.size(); ++i) {
        const QJsonArray entries = history.at(i).toObject().value(QLatin1String("l")).toArray();
        Snapshot snapshot;
        QSet<QString> seen;
        for (const QJsonValue& layerValue : entries) {
            const QJsonObject entry = layerValue.toObject();
            const QString id = entry.value(QLatin1String("id")).toString();
            // A state holds an id once, and the first readable entry wins. The id is marked as
            // seen only after a successful read, so an unreadable entry does not block a later
            // one.
            if (seen.contains(id)) {
                continue;
            }
            std::optional<Layer> layer = reader.read(entry);
            if (!reader.failure.isEmpty()) {
                return refuse(reader.failure);
            }
            if (layer) {
                seen.insert(id);
                highestKey = std::max(highestKey, layerKeyIndex(id));
                snapshot.append(std::move(*layer));
            }
        }
        imported.states.append(std::move(snapshot));
    }
    // An empty history becomes one state without layers, because applyState() takes the first
    // state without asking.
    if (imported.states.isEmpty()) {
        imported.states.append(Snapshot());
    }
    // Keys in "r" that no kept state uses must not be handed out again either.
    for (auto it = references.begin(); it != references.end(); ++it) {
        highestKey = std::max(highestKey, layerKeyIndex(it.key()));
    }
    const int last = int(imported.states.size()) - 1;
    // Without a usable "p" the newest state is shown. The clamp keeps the position an index into
    // the list: with three states, 7 becomes 2.
    imported.position = std::clamp(state.value(QLatin1String("p")).toInt(last), 0, last);
    imported.nextId = highestKey + 1;
    return imported;
}

void AnnotationDocument::applyState(ImportedState state) {
    // Each push() and each step of setIndex() below goes through apply(). The flag holds back
    // layersChanged() there, so listeners hear of the import once, after the layers, the history
    // and the next id all belong to the new state.
    m_importing = true;
    m_stack.clear();
    m_layers = state.states.first();
    // The first state has no step of its own; it is the "before" of the first command. One state
    // therefore leaves an empty stack.
    for (qsizetype i = 1; i < state.states.size(); ++i) {
        m_stack.push(
            new SnapshotCommand(this, state.states.at(i - 1), state.states.at(i), tr("Imported step")));
    }
    m_stack.setIndex(state.position);
    m_layers = state.states.at(state.position);
    m_importing = false;
    m_nextId = state.nextId;
    Q_EMIT layersChanged();
}

}  // namespace quibbet::annotation
