/*
 * Turns layers into pixels and into JSON and back. Painting runs from paintSnapshot through
 * paintLayerContent, which sends redactions to their own painter and paint elements and text to
 * the helpers here; layerContentBounds gives the area they cover and shares their geometry
 * helpers, so a change to what is drawn must be matched there. Layer::fromJson takes stored values
 * as possibly wrong: it drops a layer it can't identify and replaces or limits some bad fields.
 * The last two functions convert between a number and a letter key.
 */
#include "layer.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cmath>

#include "redaction.h"

namespace quibbet::annotation {
namespace {

struct ModeName {
    PaintMode mode;
    const char* name;
};
// These names are stored in the JSON and looked up again on load. Renaming one makes fromJson
// reject layers saved under the old name.
constexpr ModeName kModeNames[] = {
    {PaintMode::Freestyle, "freeStyle"},     {PaintMode::Arrow, "arrow"},   {PaintMode::Line, "line"},
    {PaintMode::Rectangle, "rect"},          {PaintMode::Circle, "circle"}, {PaintMode::DashLine, "dashLine"},
    {PaintMode::OneTwoThree, "oneTwoThree"}, {PaintMode::Redact, "redact"},
};

// Two decimals are plenty for screen pixels and keep long strokes small on disk.
double rounded(qreal value) {
    // For example, 12.3456 becomes 1234.56, then 1235, then 12.35.
    return std::round(value * 100.0) / 100.0;
}

QJsonArray pointsToJson(const QList<QPointF>& points) {
    QJsonArray array;
    for (const QPointF& p : points) {
        array.append(QJsonArray{rounded(p.x()), rounded(p.y())});
    }
    return array;
}

// Accepts points both as [x, y] arrays and as objects with x and y. A missing coordinate reads as
// 0, and entries of another kind are skipped, so the result may be shorter than the array.
QList<QPointF> pointsFromJson(const QJsonArray& array) {
    QList<QPointF> points;
    points.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (value.isArray()) {
            const QJsonArray pair = value.toArray();
            points.append(QPointF(pair.at(0).toDouble(), pair.at(1).toDouble()));
        } else if (value.isObject()) {
            const QJsonObject pair = value.toObject();
            points.append(QPointF(pair.value(QLatin1String("x")).toDouble(),
                                  pair.value(QLatin1String("y")).toDouble()));
        }
    }
    return points;
}

QColor colorFromJson(const QJsonValue& value, QColor fallback) {
    // 32-bit ARGB; anything else (a fraction, 1e300) is not a colour we wrote.
    const double number = value.toDouble(-1);
    // The range is checked before the cast, since converting a double that doesn't fit the integer
    // type is undefined behaviour.
    if (value.isDouble() && number >= 0 && number <= 4294967295.0 && number == std::trunc(number)) {
        return QColor::fromRgba(static_cast<QRgb>(number));
    }
    return fallback;
}

double colorToJson(const QColor& color) {
    return static_cast<double>(color.rgba());
}

QPen strokePen(const PaintElement& e) {
    QPen pen(e.color, e.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (e.mode == PaintMode::DashLine) {
        pen.setStyle(Qt::DashLine);
        // Round caps would lengthen each dash by half the stroke width at both ends and eat into
        // the gaps.
        pen.setCapStyle(Qt::FlatCap);
    }
    return pen;
}

// The first and last points are opposite corners, in whichever direction they were drawn: (50, 40)
// to (10, 10) gives a 40 x 30 box at (10, 10). With one point the box is empty at that point, and
// with none it is empty at the origin.
QRectF shapeRect(const PaintElement& e) {
    if (e.points.size() < 2) {
        return QRectF(e.points.value(0), QSizeF(0, 0));
    }
    return QRectF(e.points.first(), e.points.last()).normalized();
}

qreal arrowHeadLength(const PaintElement& e) {
    // A stroke of 2 gets the minimum of 12, a stroke of 10 gets 35. The bounds use this same
    // length as extra margin.
    return std::max<qreal>(12, e.strokeWidth * 3.5);
}

QFont markerFont() {
    QFont font;
    font.setPixelSize(30);
    font.setBold(true);
    return font;
}

void paintMarker(QPainter& painter, const PaintElement& e) {
    const QRectF disc(e.points.value(0), QSizeF(kMarkerSize, kMarkerSize));
    const qreal border = 4;
    painter.setPen(QPen(e.color, border));
    painter.setBrush(Qt::white);
    // A pen is centred on its outline, so moving the outline in by half the border keeps the whole
    // ring inside the marker square.
    painter.drawEllipse(disc.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    painter.setFont(markerFont());
    painter.setPen(e.color);
    painter.drawText(disc, Qt::AlignCenter, QString::number(std::max(1, e.count)));
}

void paintElement(QPainter& painter, const PaintElement& e) {
    if (e.points.isEmpty()) {
        return;
    }
    // Multiplied into the painter's current opacity, so an outer opacity still counts. The restore
    // in paintLayerContent undoes it.
    painter.setOpacity(painter.opacity() * std::clamp<qreal>(e.opacity, 0, 1));
    if (e.mode == PaintMode::OneTwoThree) {
        paintMarker(painter, e);
        return;
    }
    painter.setPen(strokePen(e));
    painter.setBrush(Qt::NoBrush);
    const QPointF a = e.points.first();
    const QPointF b = e.points.last();
    switch (e.mode) {
        case PaintMode::Freestyle: {
            if (e.points.size() == 1) {
                // A path with a start and no segments would draw nothing; a point with the round
                // cap gives a dot.
                painter.drawPoint(a);
                break;
            }
            QPainterPath path(a);
            for (qsizetype i = 1; i < e.points.size(); ++i) {
                path.lineTo(e.points.at(i));
            }
            if (e.fill) {
                painter.setBrush(e.color);
            }
            painter.drawPath(path);
            break;
        }
        case PaintMode::Line:
        case PaintMode::DashLine:
            painter.drawLine(a, b);
            break;
        case PaintMode::Arrow: {
            painter.drawLine(a, b);
            // Runs from the tip back to the tail. Setting length and angle keeps a line's first
            // point, so both barbs start at the tip and open 28 degrees to either side of the
            // shaft.
            const QLineF line(b, a);
            if (line.length() > 0) {
                const qreal head = arrowHeadLength(e);
                QLineF left = line;
                left.setLength(head);
                left.setAngle(line.angle() + 28);
                QLineF right = line;
                right.setLength(head);
                right.setAngle(line.angle() - 28);
                painter.drawLine(left);
                painter.drawLine(right);
            }
            break;
        }
        case PaintMode::Rectangle:
            if (e.fill) {
                painter.setBrush(e.color);
            }
            painter.drawRect(shapeRect(e));
            break;
        case PaintMode::Circle:
            if (e.fill) {
                painter.setBrush(e.color);
            }
            painter.drawEllipse(shapeRect(e));
            break;
        // Markers have returned above, and redactions are sent elsewhere by paintLayerContent
        // before this function is called.
        case PaintMode::OneTwoThree:
        case PaintMode::Redact:
            break;
    }
}

// Black or white, whichever reads better on `ground`.
QColor contrastingText(const QColor& ground) {
    // Green weighs most and blue least: yellow comes to 0.886 and gets black text, pure red to
    // 0.299 and gets white.
    const qreal luminance = 0.299 * ground.redF() + 0.587 * ground.greenF() + 0.114 * ground.blueF();
    return luminance > 0.6 ? Qt::black : Qt::white;
}

Qt::Alignment alignmentFlag(TextAlign align) {
    switch (align) {
        case TextAlign::Left:
            return Qt::AlignLeft;
        case TextAlign::Right:
            return Qt::AlignRight;
        case TextAlign::Center:
            break;
    }
    return Qt::AlignHCenter;
}

QFont textFont(const Layer& layer) {
    QFont font(layer.text.family);
    // The size comes from a state file too, so it may be any number: kept to
    // what a pixel size can be instead of overflowing to a 1-pixel font.
    const qreal pixels = layer.text.fontSize * layer.scale;
    // NaN needs its own test because it fails the comparisons in clamp and would come out
    // unchanged. Scale is already in the pixel size, so text of size 24 at scale 2 is laid out
    // afresh at 48 pixels, not stretched.
    font.setPixelSize(qRound(std::isnan(pixels) ? 1.0 : std::clamp(pixels, 1.0, kMaxTextPixels)));
    return font;
}

// The text block centred on the layer's origin, and the padded box behind it.
QRectF textBlock(const Layer& layer) {
    const QFontMetricsF metrics(textFont(layer));
    // Empty text is measured as one space, so the block keeps the height of a line.
    const QString text = layer.text.text.isEmpty() ? QStringLiteral(" ") : layer.text.text;
    // The huge rectangle leaves the text room without limiting it. Alignment shifts the result
    // sideways within it, so only the size is used.
    const QRectF size = metrics.boundingRect(QRectF(0, 0, 1e6, 1e6), alignmentFlag(layer.text.align), text);
    return QRectF(-size.width() / 2, -size.height() / 2, size.width(), size.height());
}

qreal textPadding(const Layer& layer) {
    return 8 * layer.scale;
}

void paintText(QPainter& painter, const Layer& layer) {
    const QRectF block = textBlock(layer);
    const qreal pad = textPadding(layer);
    QColor ink = layer.text.color;
    if (layer.text.background) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(layer.text.color);
        // The padding is halved above and below: at scale 2 it is 16 at the sides and 8 at top and
        // bottom.
        painter.drawRoundedRect(block.adjusted(-pad, -pad / 2, pad, pad / 2), pad, pad);
        // The chosen colour now fills the box, so the letters need another one to stand out.
        ink = contrastingText(layer.text.color);
    }
    painter.setFont(textFont(layer));
    painter.setPen(ink);
    painter.drawText(block, alignmentFlag(layer.text.align), layer.text.text);
}

}  // namespace

QString paintModeName(PaintMode mode) {
    for (const ModeName& entry : kModeNames) {
        if (entry.mode == mode) {
            return QString::fromLatin1(entry.name);
        }
    }
    return QString();
}

std::optional<PaintMode> paintModeFromName(const QString& name) {
    for (const ModeName& entry : kModeNames) {
        if (name == QLatin1String(entry.name)) {
            return entry.mode;
        }
    }
    return std::nullopt;
}

QString textAlignName(TextAlign align) {
    switch (align) {
        case TextAlign::Left:
            return QStringLiteral("left");
        case TextAlign::Right:
            return QStringLiteral("right");
        case TextAlign::Center:
            break;
    }
    return QStringLiteral("center");
}

TextAlign textAlignFromName(const QString& name) {
    if (name == QLatin1String("left")) {
        return TextAlign::Left;
    }
    return name == QLatin1String("right") ? TextAlign::Right : TextAlign::Center;
}

// Brings points, offset and colours to the precision toJson stores, two decimals and 32-bit ARGB,
// so that these values are the same after saving and loading. Other fields are copied as they are.
Layer Layer::normalized() const {
    Layer layer = *this;
    const auto round = [](QPointF p) {
        return QPointF(rounded(p.x()), rounded(p.y()));
    };
    for (QPointF& point : layer.paint.points) {
        point = round(point);
    }
    layer.offset = round(layer.offset);
    layer.paint.color = QColor::fromRgba(layer.paint.color.rgba());
    layer.text.color = QColor::fromRgba(layer.text.color.rgba());
    return layer;
}

// The outer object holds type, position and scale, and "i" holds the content. The key "t" is the
// type outside but the opacity inside a paint item. The id is not written; fromJson gets it from
// its caller.
QJsonObject Layer::toJson() const {
    QJsonObject item;
    QJsonObject description;
    if (type == Type::Paint) {
        description.insert(QStringLiteral("t"), QStringLiteral("paint"));
        item.insert(QStringLiteral("m"), paintModeName(paint.mode));
        item.insert(QStringLiteral("o"), pointsToJson(paint.points));
        item.insert(QStringLiteral("c"), colorToJson(paint.color));
        item.insert(QStringLiteral("s"), paint.strokeWidth);
        item.insert(QStringLiteral("t"), paint.opacity);
        item.insert(QStringLiteral("f"), paint.fill);
        if (paint.mode == PaintMode::OneTwoThree) {
            item.insert(QStringLiteral("count"), paint.count);
        }
        if (paint.mode == PaintMode::Redact) {
            item.insert(QStringLiteral("rk"), redactionKindName(paint.redaction));
            // A double holds every 32-bit integer exactly, so the seed survives the trip through
            // JSON.
            item.insert(QStringLiteral("sd"), static_cast<double>(paint.seed));
        }
    } else {
        description.insert(QStringLiteral("t"), QStringLiteral("text"));
        item.insert(QStringLiteral("tx"), text.text);
        item.insert(QStringLiteral("ff"), text.family);
        item.insert(QStringLiteral("fs"), text.fontSize);
        item.insert(QStringLiteral("al"), textAlignName(text.align));
        item.insert(QStringLiteral("bg"), text.background);
        item.insert(QStringLiteral("c"), colorToJson(text.color));
    }
    description.insert(QStringLiteral("i"), item);
    description.insert(QStringLiteral("x"), rounded(offset.x()));
    description.insert(QStringLiteral("y"), rounded(offset.y()));
    description.insert(QStringLiteral("sc"), scale);
    return description;
}

std::optional<Layer> Layer::fromJson(const QString& id, const QJsonObject& d) {
    const QJsonValue itemValue = d.value(QLatin1String("i"));
    if (!itemValue.isObject()) {
        return std::nullopt;
    }
    const QJsonObject item = itemValue.toObject();
    Layer layer;
    layer.id = id;
    layer.offset = QPointF(d.value(QLatin1String("x")).toDouble(), d.value(QLatin1String("y")).toDouble());
    // A missing scale counts as 1, and the limits apply to paint layers as well as text.
    layer.scale = std::clamp(d.value(QLatin1String("sc")).toDouble(1), kMinTextScale, kMaxTextScale);
    const QString type = d.value(QLatin1String("t")).toString();
    if (type == QLatin1String("paint")) {
        const std::optional<PaintMode> mode = paintModeFromName(item.value(QLatin1String("m")).toString());
        // An unknown mode rejects the whole layer, as does an unknown type at the end.
        if (!mode) {
            return std::nullopt;
        }
        layer.type = Type::Paint;
        layer.paint.mode = *mode;
        layer.paint.points = pointsFromJson(item.value(QLatin1String("o")).toArray());
        layer.paint.color = colorFromJson(item.value(QLatin1String("c")), layer.paint.color);
        layer.paint.strokeWidth = item.value(QLatin1String("s")).toDouble(layer.paint.strokeWidth);
        layer.paint.opacity = item.value(QLatin1String("t")).toDouble(1);
        layer.paint.fill = item.value(QLatin1String("f")).toBool(false);
        if (*mode == PaintMode::OneTwoThree) {
            // A marker written without its number is marker 1.
            layer.paint.count = std::max(1, item.value(QLatin1String("count")).toInt(1));
        }
        if (*mode == PaintMode::Redact) {
            // A redaction always covers fully, whatever the file says.
            layer.paint.opacity = 1;
            layer.paint.redaction = redactionKindFromName(item.value(QLatin1String("rk")).toString());
            const double seed = item.value(QLatin1String("sd")).toDouble(0);
            // A seed that is negative, too large or fractional is ignored, and the field keeps its
            // default.
            if (seed >= 0 && seed <= 4294967295.0 && seed == std::trunc(seed)) {
                layer.paint.seed = static_cast<quint32>(seed);
            }
        }
        return layer;
    }
    if (type == QLatin1String("text")) {
        layer.type = Type::Text;
        layer.text.text = item.value(QLatin1String("tx")).toString();
        layer.text.family = item.value(QLatin1String("ff")).toString();
        layer.text.fontSize = item.value(QLatin1String("fs")).toDouble(24);
        layer.text.align = textAlignFromName(item.value(QLatin1String("al")).toString());
        layer.text.background = item.value(QLatin1String("bg")).toBool(true);
        layer.text.color = colorFromJson(item.value(QLatin1String("c")), layer.text.color);
        return layer;
    }
    return std::nullopt;
}

void paintLayerContent(QPainter& painter, const Layer& layer, const QImage& source) {
    // This must come first: paintElement draws nothing for a redaction, and only this path hands
    // on the source image.
    if (layer.isRedaction()) {
        paintRedaction(painter, layer, source);
        return;
    }
    // Keeps this layer's opacity, pen, brush and font from leaking into the next one.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (layer.type == Layer::Type::Paint) {
        paintElement(painter, layer.paint);
    } else {
        paintText(painter, layer);
    }
    painter.restore();
}

// The bounds are relative to the layer's offset, which paintSnapshot adds by moving the painter.
QRectF layerContentBounds(const Layer& layer) {
    if (layer.type == Layer::Type::Text) {
        const qreal pad = textPadding(layer);
        // The full padding on all sides covers the background box, whether or not it is drawn.
        return textBlock(layer).adjusted(-pad - 2, -pad - 2, pad + 2, pad + 2);
    }
    const PaintElement& e = layer.paint;
    if (e.mode == PaintMode::OneTwoThree) {
        return QRectF(e.points.value(0), QSizeF(kMarkerSize, kMarkerSize)).adjusted(-1, -1, 1, 1);
    }
    if (e.mode == PaintMode::Redact) {
        // Widened to whole image pixels when drawn: at most one pixel each way.
        return shapeRect(e).adjusted(-2, -2, 2, 2);
    }
    QRectF bounds;
    if (!e.points.isEmpty()) {
        // The extremes are tracked by hand because QRectF::united ignores null rectangles, and a
        // single point is one.
        qreal left = e.points.first().x(), right = left, top = e.points.first().y(), bottom = top;
        for (const QPointF& p : e.points) {
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
        bounds = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    // Half the stroke lies outside the points. A width of 10 gives a margin of 7, and an arrow
    // adds its 35 pixel head for 42.
    qreal margin = e.strokeWidth / 2 + 2;
    if (e.mode == PaintMode::Arrow) {
        margin += arrowHeadLength(e);
    }
    return bounds.adjusted(-margin, -margin, margin, margin);
}

void paintSnapshot(QPainter& painter, const Snapshot& layers, const QImage& source) {
    // List order is stacking order: later layers cover earlier ones.
    for (const Layer& layer : layers) {
        painter.save();
        painter.translate(layer.offset);
        paintLayerContent(painter, layer, source);
        painter.restore();
    }
}

// Counts like spreadsheet columns: 0 is A, 25 is Z, 26 is AA. There is no zero digit, hence the
// shift to one-based and the n - 1 in each step. For 27, n starts at 28: 27 % 26 = 1 gives B, 27 /
// 26 = 1 goes on and gives A in front, so AB. A negative number gives an empty key.
QString layerKey(int n) {
    QString key;
    ++n;
    while (n > 0) {
        const int rest = (n - 1) % 26;
        key.prepend(QChar(u'A' + rest));
        n = (n - 1) / 26;
    }
    return key;
}

int layerKeyIndex(const QString& key) {
    // Six letters reach at most 321272406, which fits an int; seven could overflow it.
    if (key.isEmpty() || key.size() > 6) {
        return -1;
    }
    int n = 0;
    for (const QChar c : key) {
        if (c < u'A' || c > u'Z') {
            return -1;
        }
        // Reverses layerKey with A as 1 to Z as 26. AB gives 1, then 1 * 26 + 2 = 28, and the
        // final minus one returns 27.
        n = n * 26 + (c.unicode() - u'A' + 1);
    }
    return n - 1;
}

}  // namespace quibbet::annotation
