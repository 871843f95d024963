#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// The arithmetic of choosing a region, in whole pixels: pure functions, so
// every rule can be checked without a screen.
namespace quibbet::region {

// What a press on a finished selection takes hold of.
enum class Handle { None, Move, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

// The rectangle between two pointer positions: dragging from x 100 to x 300
// selects 200 pixels.
QRect spanned(QPoint a, QPoint b);

// The handle of `selection` within `reach` pixels of `point`: corners before
// edges, edges before the inside.
Handle handleAt(const QRect& selection, QPoint point, int reach);

// Where each of the eight resize handles is drawn.
QList<QPoint> handlePoints(const QRect& selection);

// `start` with `handle` dragged by `delta`, inside `bounds`. Dragging an edge
// past the opposite one turns the rectangle over instead of making it negative.
QRect dragHandle(const QRect& start, Handle handle, QPoint delta, const QRect& bounds);

// `rect` shifted (never shrunk, unless it is larger) so that it lies inside `bounds`.
QRect keepInside(QRect rect, const QRect& bounds);

// `rect` one edge changed by `delta`: the right edge for a horizontal change,
// the bottom edge for a vertical one, never below one pixel and never past `bounds`.
QRect resizedBy(const QRect& rect, QPoint delta, const QRect& bounds);

// The front-most of `frontToBack` that holds `point`, clipped to `bounds`;
// a null rectangle when none does.
QRect windowAt(const QList<QRect>& frontToBack, QPoint point, const QRect& bounds);

// Where a box of `size` goes beside `pointer`: below and to the right, or
// on the other side where the screen ends, and always inside `area`.
QRect placeBeside(QPoint pointer, QSize size, const QRect& area, int gap);

}  // namespace quibbet::region
