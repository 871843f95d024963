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
    void redo() override { m_document->apply(m_after); }

    const Snapshot& before() const { return m_before; }
    const Snapshot& after() const { return m_after; }

private:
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

QString AnnotationDocument::nextLayerId() {
    return layerKey(m_nextId++);
}

void AnnotationDocument::addLayer(Layer layer, const QString& text) {
    if (layer.id.isEmpty()) {
        layer.id = nextLayerId();
    }
    Snapshot after = m_layers;
    after.append(layer.normalized());
    push(std::move(after), text.isEmpty() ? tr("Add layer") : text);
}

void AnnotationDocument::replaceLayer(const Layer& layer, const QString& text) {
    Snapshot after = m_layers;
    for (Layer& existing : after) {
        if (existing.id == layer.id) {
            const Layer changed = layer.normalized();
            if (existing == changed) {
                return;
            }
            existing = changed;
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

void AnnotationDocument::moveLayer(const QString& id, QPointF offset) {
    if (std::optional<Layer> moved = layer(id)) {
        moved->offset = offset;
        replaceLayer(*moved, tr("Move layer"));
    }
}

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

bool AnnotationDocument::importState(const QJsonObject& state) {
    const QJsonValue historyValue = state.value(QLatin1String("h"));
    const QJsonValue referencesValue = state.value(QLatin1String("r"));
    if (!historyValue.isArray() || !referencesValue.isObject()) {
        return false;
    }
    const QJsonObject references = referencesValue.toObject();
    QList<Snapshot> states;
    int highestKey = -1;
    for (const QJsonValue& entryValue : historyValue.toArray()) {
        Snapshot snapshot;
        QSet<QString> seen;
        for (const QJsonValue& layerValue : entryValue.toObject().value(QLatin1String("l")).toArray()) {
            const QJsonObject entry = layerValue.toObject();
            const QString id = entry.value(QLatin1String("id")).toString();
            if (id.isEmpty() || seen.contains(id) || !references.value(id).isObject()) {
                continue;
            }
            QJsonObject description = references.value(id).toObject();
            for (auto it = entry.begin(); it != entry.end(); ++it) {
                if (it.key() != QLatin1String("id")) {
                    description.insert(it.key(), it.value());
                }
            }
            if (std::optional<Layer> layer = Layer::fromJson(id, description)) {
                seen.insert(id);
                highestKey = std::max(highestKey, layerKeyIndex(id));
                snapshot.append(std::move(*layer));
            }
        }
        states.append(std::move(snapshot));
    }
    if (states.isEmpty()) {
        states.append(Snapshot());
    }
    // Keys in "r" that no kept state uses must not be handed out again either.
    for (auto it = references.begin(); it != references.end(); ++it) {
        highestKey = std::max(highestKey, layerKeyIndex(it.key()));
    }
    if (states.size() > kHistoryLimit + 1) {
        states.remove(0, states.size() - kHistoryLimit - 1);
    }
    const int position =
        std::clamp(state.value(QLatin1String("p")).toInt(int(states.size()) - 1), 0, int(states.size()) - 1);

    m_importing = true;
    m_stack.clear();
    m_layers = states.first();
    for (qsizetype i = 1; i < states.size(); ++i) {
        m_stack.push(new SnapshotCommand(this, states.at(i - 1), states.at(i), tr("Imported step")));
    }
    m_stack.setIndex(position);
    m_layers = states.at(position);
    m_importing = false;
    m_nextId = highestKey + 1;
    Q_EMIT layersChanged();
    return true;
}

}  // namespace quibbet::annotation
