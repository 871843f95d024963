/*
 * Works out selection rectangles for pointer and keyboard input, and where a box beside the
 * pointer goes. Most of the functions turn a QRect into edge coordinates, change or compare those,
 * and build a QRect again. The right and bottom edges lie one past the last pixel, unlike
 * QRect::right() and QRect::bottom(), and the two conventions must not be mixed. Nothing is stored
 * between calls.
 */
#include "capture_region_math.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace quibbet::region {

// The order of the points does not matter. Two points sharing an x or a y give an empty rectangle,
// which callers treat as no selection.
QRect spanned(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

namespace {

// Edges as coordinates: a selection of width w from x covers x … x + w.
struct Edges {
    int left, top, right, bottom;
};

// For x 100 and width 200 the right edge is 300, while QRect::right() would say 299.
Edges edgesOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

bool near(int a, int b, int reach) {
    return std::abs(a - b) <= reach;
}

}  // namespace

// On a selection smaller than the reach several edges are near at once, and the order of the tests
// decides: top-left wins over the other corners.
Handle handleAt(const QRect& selection, QPoint point, int reach) {
    if (selection.isEmpty()) {
        return Handle::None;
    }
    const Edges e = edgesOf(selection);
    const bool left = near(point.x(), e.left, reach);
    const bool right = near(point.x(), e.right, reach);
    const bool top = near(point.y(), e.top, reach);
    const bool bottom = near(point.y(), e.bottom, reach);
    // The reach also extends past the ends of an edge, so a press slightly outside the selection
    // can still take hold of it.
    const bool withinX = point.x() >= e.left - reach && point.x() <= e.right + reach;
    const bool withinY = point.y() >= e.top - reach && point.y() <= e.bottom + reach;
    if (top && left) {
        return Handle::TopLeft;
    }
    if (top && right) {
        return Handle::TopRight;
    }
    if (bottom && right) {
        return Handle::BottomRight;
    }
    if (bottom && left) {
        return Handle::BottomLeft;
    }
    if (top && withinX) {
        return Handle::Top;
    }
    if (bottom && withinX) {
        return Handle::Bottom;
    }
    if (left && withinY) {
        return Handle::Left;
    }
    if (right && withinY) {
        return Handle::Right;
    }
    if (point.x() > e.left && point.x() < e.right && point.y() > e.top && point.y() < e.bottom) {
        return Handle::Move;
    }
    return Handle::None;
}

QList<QPoint> handlePoints(const QRect& selection) {
    const Edges e = edgesOf(selection);
    const int midX = (e.left + e.right) / 2;
    const int midY = (e.top + e.bottom) / 2;
    return {{e.left, e.top},     {midX, e.top},    {e.right, e.top},   {e.right, midY},
            {e.right, e.bottom}, {midX, e.bottom}, {e.left, e.bottom}, {e.left, midY}};
}

// The size is cut down first, so that the upper limit of each clamp below cannot fall under the
// lower one. With bounds from 0 to 1000, a 200 wide rectangle at x 900 moves back to 800.
QRect keepInside(QRect rect, const QRect& bounds) {
    rect.setWidth(std::min(rect.width(), bounds.width()));
    rect.setHeight(std::min(rect.height(), bounds.height()));
    const Edges b = edgesOf(bounds);
    rect.moveLeft(std::clamp(rect.x(), b.left, b.right - rect.width()));
    rect.moveTop(std::clamp(rect.y(), b.top, b.bottom - rect.height()));
    return rect;
}

// Moves only the edges that belong to the handle. With edges at 100 and 300, dragging the left one
// by 250 puts it at 350; the swap then gives 300 to 350, a width of 50.
QRect dragHandle(const QRect& start, Handle handle, QPoint delta, const QRect& bounds) {
    if (handle == Handle::Move) {
        return keepInside(start.translated(delta), bounds);
    }
    Edges e = edgesOf(start);
    const Edges b = edgesOf(bounds);
    const bool movesLeft =
        handle == Handle::TopLeft || handle == Handle::Left || handle == Handle::BottomLeft;
    const bool movesRight =
        handle == Handle::TopRight || handle == Handle::Right || handle == Handle::BottomRight;
    const bool movesTop = handle == Handle::TopLeft || handle == Handle::Top || handle == Handle::TopRight;
    const bool movesBottom =
        handle == Handle::BottomLeft || handle == Handle::Bottom || handle == Handle::BottomRight;
    if (movesLeft) {
        e.left = std::clamp(e.left + delta.x(), b.left, b.right);
    }
    if (movesRight) {
        e.right = std::clamp(e.right + delta.x(), b.left, b.right);
    }
    if (movesTop) {
        e.top = std::clamp(e.top + delta.y(), b.top, b.bottom);
    }
    if (movesBottom) {
        e.bottom = std::clamp(e.bottom + delta.y(), b.top, b.bottom);
    }
    if (e.left > e.right) {
        std::swap(e.left, e.right);
    }
    if (e.top > e.bottom) {
        std::swap(e.top, e.bottom);
    }
    return QRect(QPoint(e.left, e.top), QSize(e.right - e.left, e.bottom - e.top));
}

QRect resizedBy(const QRect& rect, QPoint delta, const QRect& bounds) {
    const Edges b = edgesOf(bounds);
    QRect resized = rect;
    // The inner max keeps the clamp's range valid even when the rectangle starts at or beyond the
    // right edge of the bounds.
    resized.setWidth(std::clamp(rect.width() + delta.x(), 1, std::max(1, b.right - rect.x())));
    resized.setHeight(std::clamp(rect.height() + delta.y(), 1, std::max(1, b.bottom - rect.y())));
    return resized;
}

QRect windowAt(const QList<QRect>& frontToBack, QPoint point, const QRect& bounds) {
    for (const QRect& window : frontToBack) {
        if (window.contains(point)) {
            return window.intersected(bounds);
        }
    }
    return {};
}

QRect placeBeside(QPoint pointer, QSize size, const QRect& area, int gap) {
    QRect box(pointer + QPoint(gap, gap), size);
    // Here both sides use QRect's inclusive right(). In an area from 0 to 1919, a 200 wide box for
    // a pointer at 1800 with gap 20 would end at 2019, so it flips to end at 1780.
    if (box.right() > area.right()) {
        box.moveRight(pointer.x() - gap);
    }
    if (box.bottom() > area.bottom()) {
        box.moveBottom(pointer.y() - gap);
    }
    // A screen smaller than the box, or a pointer in a corner of a narrow
    // one: inside it all the same.
    box.moveLeft(std::clamp(box.left(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
    box.moveTop(std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() - size.height() + 1)));
    return box;
}

}  // namespace quibbet::region
