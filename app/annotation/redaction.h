#pragma once

#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QString>

#include "layer.h"

class QImage;
class QPainter;

namespace quibbet::annotation {

// A pixelation block is never smaller than this, nor than a twelfth of the
// box's shorter side: smaller blocks over text keep it readable.
inline constexpr int kMinPixelBlock = 12;
inline constexpr int kPixelBlockFraction = 12;
// Each block's colour is its mean moved by up to this much per channel, so a
// block cannot be matched exactly against text rendered and pixelated again.
inline constexpr int kPixelNoise = 8;

QString redactionKindName(RedactionKind kind);
// Anything else reads as a solid box: a redaction of unknown kind still hides.
RedactionKind redactionKindFromName(const QString& name);

// The image pixels a redaction hides: its box moved by its offset and widened
// to whole pixels, so that no pixel on its edge is only partly covered.
QRect redactionArea(const Layer& layer);
// The side of the pixelation blocks of a box of this size.
int pixelBlockSize(QSize box);
// The blocks of a pixelated box, over the part of `area` inside `imageRect`:
// rows and columns spread evenly, so every block spans at least the block
// size (or the whole box where it is narrower than that).
QList<QRect> pixelBlocks(QRect area, QRect imageRect);

// Draws a redaction layer in its own coordinates: an opaque box of its
// colour, or blocks of the mean colour of `source`'s pixels under it with a
// little noise. Without a source a pixelating box is drawn flat grey, never
// see-through.
void paintRedaction(QPainter& painter, const Layer& layer, const QImage& source);

// Whether the state shown by an exported editor state holds a redaction. A
// state whose undo position cannot be followed counts every layer it names.
bool stateHasRedaction(const QJsonObject& state);
// The same for a state file on disk: false when there is none; true when it
// cannot be read or decoded but mentions a redaction.
bool stateFileHasRedaction(const QString& path);

}  // namespace quibbet::annotation
