#pragma once

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace quibbet::annotation {

// What a paint layer draws. The names are the ones stored in the editor state.
enum class PaintMode { Freestyle, Arrow, Line, Rectangle, Circle, DashLine, OneTwoThree, Redact };

// How a redaction box hides what is under it.
enum class RedactionKind { Solid, Pixelate };

QString paintModeName(PaintMode mode);
std::optional<PaintMode> paintModeFromName(const QString& name);

// The painted element of a paint layer, in image pixels. Freestyle keeps every
// point of the stroke; the shapes keep their start and end point; a marker
// keeps one point (the top left corner of its disc) and its number. A
// redaction keeps the two corners of its box, its kind and the seed of its
// pixelation noise.
struct PaintElement {
    PaintMode mode = PaintMode::Freestyle;
    QList<QPointF> points;
    QColor color = QColor(0xFF, 0, 0);
    qreal strokeWidth = 4;
    qreal opacity = 1;
    bool fill = false;
    int count = 0;                                   // marker number; only for OneTwoThree
    RedactionKind redaction = RedactionKind::Solid;  // only for Redact
    quint32 seed = 0;                                // only for Redact

    bool operator==(const PaintElement&) const = default;
};

enum class TextAlign { Left, Center, Right };

QString textAlignName(TextAlign align);
TextAlign textAlignFromName(const QString& name);

// A text layer's content. The layer's position is the centre of the text.
struct TextElement {
    QString text;
    QString family;
    qreal fontSize = 24;  // at scale 1
    TextAlign align = TextAlign::Center;
    bool background = true;  // text set on a box of `color`
    QColor color = QColor(0xFF, 0xFF, 0xFF);

    bool operator==(const TextElement&) const = default;
};

// One layer above the image. Layers are values: every change makes a new one,
// which keeps undo steps cheap (the point lists are shared between copies).
struct Layer {
    enum class Type { Paint, Text };

    QString id;  // "A", "B", ..., "Z", "AA", ...
    Type type = Type::Paint;
    PaintElement paint;
    TextElement text;
    QPointF offset;   // moves the whole layer
    qreal scale = 1;  // text size factor, 0.3 to 3

    // The layer as the state file keeps it: points and offsets to a hundredth
    // of a pixel, colours as 8-bit ARGB. Layers enter the history this way, so
    // what is shown is exactly what comes back from the file.
    Layer normalized() const;

    bool isMarker() const { return type == Type::Paint && paint.mode == PaintMode::OneTwoThree; }
    bool isRedaction() const { return type == Type::Paint && paint.mode == PaintMode::Redact; }

    // The layer's description without its id: {"t", "i", "x", "y", "sc"}.
    QJsonObject toJson() const;
    // Reads a description written by toJson(); nothing for an unknown type or
    // a description without its item.
    static std::optional<Layer> fromJson(const QString& id, const QJsonObject& description);

    bool operator==(const Layer&) const = default;
};

using Snapshot = QList<Layer>;

inline constexpr qreal kMinTextScale = 0.3;
inline constexpr qreal kMaxTextScale = 3.0;
// The largest text drawn, in pixels at the layer's scale.
inline constexpr qreal kMaxTextPixels = 10000;
// A marker is a disc of this size whose top left corner is its stored point.
inline constexpr qreal kMarkerSize = 50;

// Draws a layer's content in its own coordinates (the offset is left to the
// caller). Safe on any thread: used by the scene and by the renderer.
// `source` is the unedited image under the layers: a pixelating redaction
// is made from its pixels.
void paintLayerContent(QPainter& painter, const Layer& layer, const QImage& source = QImage());
// The area paintLayerContent() touches, in the layer's own coordinates.
QRectF layerContentBounds(const Layer& layer);
// Draws a whole snapshot onto a painter whose coordinates are image pixels.
void paintSnapshot(QPainter& painter, const Snapshot& layers, const QImage& source = QImage());

// Key number n (0-based) as "A".."Z", "AA"..; and back (-1 for anything else).
QString layerKey(int n);
int layerKeyIndex(const QString& key);

}  // namespace quibbet::annotation
