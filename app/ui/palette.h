#pragma once

#include <QColor>

namespace quibbet::ui {

// Brand colour: primary colour and the default page background.
inline QColor brandColor() {
    return QColor::fromRgba(0xFF595FF0);
}
// Inactive tabs, hints.
inline QColor inactiveGrey() {
    return QColor::fromRgba(0xFF9B9B9B);
}
// The line under the tab bar.
inline QColor lineGrey() {
    return QColor::fromRgba(0xFFE0E0E0);
}
// Text fields: their fill and their resting border.
inline QColor fieldFill() {
    return QColor::fromRgba(0xFFF2F2F4);
}
inline QColor fieldBorder() {
    return QColor::fromRgba(0xFFF9F9F9);
}
// Destructive actions and required marks.
inline QColor redAccent() {
    return QColor::fromRgba(0xFFE5484D);
}

}  // namespace quibbet::ui
