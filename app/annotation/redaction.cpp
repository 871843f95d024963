/*
 * Turns a redaction layer into opaque pixels and tells whether a saved editor state shows one. For
 * painting, the box is widened to whole image pixels, cut into blocks where it overlaps the image,
 * and each block is filled with a noisy mean of the pixels below it. The layer's seed drives the
 * noise, so repainting the same layer over the same image gives the same colours. The state checks
 * read the JSON directly and answer true when the shown state cannot be determined, except that a
 * damaged file is searched for the mode's name.
 */
#include "redaction.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "annotation_document.h"

namespace quibbet::annotation {
namespace {

// Far beyond any screenshot, and safe to turn into int.
constexpr qreal kCoordinateLimit = 1e7;

// Converting a floating-point value outside int's range is undefined, so coordinates are limited
// first. Differences of two limited values, up to 2e7, also fit an int.
qreal bounded(qreal value) {
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

// Splits [start, start + length) into pieces of at least `block` each.
QList<QPair<int, int>> spans(int start, int length, int block) {
    // Rounding the count down is what keeps pieces from falling below the block size. A length of
    // 50 with blocks of 12 gives 4 pieces; a length of 7 gives one piece of 7.
    const int count = std::max(1, length / std::max(1, block));
    QList<QPair<int, int>> result;
    result.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Both ends come from the same formula, so pieces meet without gaps or overlap and the
        // remainder is spread out: 50 in 4 pieces has edges 0, 12, 25, 37, 50. The product is
        // taken in 64 bits because it can exceed int for long sides.
        const int from = start + int(qint64(length) * i / count);
        const int to = start + int(qint64(length) * (i + 1) / count);
        result.append({from, to - from});
    }
    return result;
}

// The pixels must be in a 32-bit format, as rows are read as QRgb, and the block must lie inside
// the image.
QColor noisyMean(const QImage& pixels, QRect block, QRandomGenerator& noise) {
    qint64 red = 0, green = 0, blue = 0;
    for (int y = block.top(); y <= block.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = block.left(); x <= block.right(); ++x) {
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
        }
    }
    const qint64 count = std::max<qint64>(1, qint64(block.width()) * block.height());
    const auto channel = [&](qint64 sum) {
        // Adding half the count rounds the mean to nearest. The generator's upper bound is
        // exclusive, hence the + 1 for a range of -8 to 8. A sum of 1000 over 144 pixels gives 7;
        // with noise -8 that is -1, clamped to 0.
        return std::clamp(int((sum + count / 2) / count) + noise.bounded(-kPixelNoise, kPixelNoise + 1), 0,
                          255);
    };
    // Separate statements fix the order in which noise is drawn. As arguments of one call, the
    // channels could be evaluated in any order and the same seed could give other colours.
    const int r = channel(red);
    const int g = channel(green);
    const int b = channel(blue);
    return QColor(r, g, b);
}

// Missing keys and wrong types read as an empty object or string, which simply does not match.
bool isRedactionItem(const QJsonValue& item) {
    return item.toObject().value(QLatin1String("m")).toString() == paintModeName(PaintMode::Redact);
}

// Looks at the descriptions under "r" and also at each history entry's layers, since an entry can
// carry its own item in place of the referenced one.
bool anyRedaction(const QJsonObject& references, const QJsonArray& history) {
    for (auto it = references.begin(); it != references.end(); ++it) {
        if (isRedactionItem(it.value().toObject().value(QLatin1String("i")))) {
            return true;
        }
    }
    for (const QJsonValue& state : history) {
        for (const QJsonValue& entry : state.toObject().value(QLatin1String("l")).toArray()) {
            if (isRedactionItem(entry.toObject().value(QLatin1String("i")))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

QString redactionKindName(RedactionKind kind) {
    return kind == RedactionKind::Pixelate ? QStringLiteral("pixelate") : QStringLiteral("solid");
}

RedactionKind redactionKindFromName(const QString& name) {
    return name == QLatin1String("pixelate") ? RedactionKind::Pixelate : RedactionKind::Solid;
}

// The corners may come in any order, depending on the direction of the drag. Without points the
// result is an empty rectangle.
QRect redactionArea(const Layer& layer) {
    const PaintElement& e = layer.paint;
    if (e.points.isEmpty()) {
        return {};
    }
    const QPointF a = e.points.first() + layer.offset;
    const QPointF b = e.points.last() + layer.offset;
    const int left = int(std::floor(bounded(std::min(a.x(), b.x()))));
    const int top = int(std::floor(bounded(std::min(a.y(), b.y()))));
    const int right = int(std::ceil(bounded(std::max(a.x(), b.x()))));
    const int bottom = int(std::ceil(bounded(std::max(a.y(), b.y()))));
    // QRect's second corner is inclusive, hence the - 1. Edges at 10.2 and 20.5 widen to 10 and 21
    // and cover pixels 10 to 20, a width of 11.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int pixelBlockSize(QSize box) {
    const int shorter = std::max(0, std::min(box.width(), box.height()));
    // Divides rounding up: a shorter side of 200 gives blocks of 17, while 100 would give 9 and is
    // raised to 12.
    return std::max(kMinPixelBlock, (shorter + kPixelBlockFraction - 1) / kPixelBlockFraction);
}

QList<QRect> pixelBlocks(QRect area, QRect imageRect) {
    const QRect visible = area.intersected(imageRect);
    if (visible.isEmpty()) {
        return {};
    }
    // Taken from the whole box, not its visible part, so a box hanging over the image edge does
    // not get finer blocks.
    const int block = pixelBlockSize(area.size());
    QList<QRect> blocks;
    for (const auto& [y, height] : spans(visible.top(), visible.height(), block)) {
        for (const auto& [x, width] : spans(visible.left(), visible.width(), block)) {
            blocks.append(QRect(x, y, width, height));
        }
    }
    return blocks;
}

void paintRedaction(QPainter& painter, const Layer& layer, const QImage& source) {
    const QRect area = redactionArea(layer);
    if (area.isEmpty()) {
        return;
    }
    painter.save();
    // Hard edges: an edge pixel blended with the box would let the image through.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A translucent painter would let the image show through the box.
    painter.setOpacity(1);
    // The caller has already moved the painter by the offset, and redactionArea() includes it as
    // well. Undoing it here makes painter coordinates equal image pixels, which the blocks and the
    // source share.
    painter.translate(-layer.offset);
    if (layer.paint.redaction == RedactionKind::Solid) {
        QColor color = layer.paint.color;
        color.setAlpha(255);
        painter.fillRect(QRectF(area), color);
    } else if (source.isNull()) {
        painter.fillRect(QRectF(area), QColor(0x80, 0x80, 0x80));
    } else {
        const QList<QRect> blocks = pixelBlocks(area, source.rect());
        if (!blocks.isEmpty()) {
            QRect visible;
            for (const QRect& block : blocks) {
                visible |= block;
            }
            // Only the covered part is converted, to the format noisyMean() reads. The copy starts
            // at 0, 0, so each block is shifted by the corner of the visible part before its
            // pixels are read.
            const QImage pixels = source.copy(visible).convertToFormat(QImage::Format_RGB32);
            QRandomGenerator noise(layer.paint.seed);
            for (const QRect& block : blocks) {
                painter.fillRect(QRectF(block),
                                 noisyMean(pixels, block.translated(-visible.topLeft()), noise));
            }
        }
    }
    painter.restore();
}

// Follows the undo position "p" into the history "h" and checks only the layers of that entry, so
// a redaction that was undone does not count.
bool stateHasRedaction(const QJsonObject& state) {
    const QJsonObject references = state.value(QLatin1String("r")).toObject();
    const QJsonArray history = state.value(QLatin1String("h")).toArray();
    const QJsonValue position = state.value(QLatin1String("p"));
    const double p = position.toDouble(-1);
    // The import keeps only the newest entries and clamps the position; rather
    // than follow that, a state it would reshape counts every layer named.
    if (!position.isDouble() || p != std::trunc(p) || p < 0 || p >= double(history.size()) ||
        history.size() > AnnotationDocument::kHistoryLimit + 1) {
        return anyRedaction(references, history);
    }
    const QJsonArray layers = history.at(qsizetype(p)).toObject().value(QLatin1String("l")).toArray();
    for (const QJsonValue& value : layers) {
        const QJsonObject entry = value.toObject();
        const QJsonObject reference =
            references.value(entry.value(QLatin1String("id")).toString()).toObject();
        if (reference.isEmpty()) {
            continue;  // a layer the import leaves out too
        }
        // An item stored with the history entry takes precedence over the one under the layer's
        // id.
        const QJsonValue item = entry.contains(QLatin1String("i")) ? entry.value(QLatin1String("i"))
                                                                   : reference.value(QLatin1String("i"));
        if (isRedactionItem(item)) {
            return true;
        }
    }
    return false;
}

bool stateFileHasRedaction(const QString& path) {
    QFile file(path);
    // Tested before opening, because a failed open counts as a redaction while an absent file does
    // not.
    if (!file.exists()) {
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return true;  // cannot tell: the unedited image is not sent on a guess
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // A damaged file: whether it held a redaction is all that can be told.
        return bytes.contains(paintModeName(PaintMode::Redact).toUtf8());
    }
    return stateHasRedaction(document.object());
}

}  // namespace quibbet::annotation
