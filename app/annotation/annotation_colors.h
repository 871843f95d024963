#pragma once

#include <QColor>

namespace quibbet::annotation {

// The editor's dark chrome around the picture: the component owns its look,
// below the app's shared palette (ui/palette.h), which screens use.
namespace colors {

// Behind the picture, where the canvas does not reach.
inline QColor ground() {
    return QColor::fromRgba(0xFF161618);
}
// The tool bar's row, a tool under the pointer, and the tool in use.
inline QColor toolBar() {
    return QColor::fromRgba(0xFF1F1F22);
}
inline QColor toolHover() {
    return QColor::fromRgba(0xFF3A3A40);
}
inline QColor toolChecked() {
    return QColor::fromRgba(0xFF595FF0);
}
// A tool that cannot be used now: 4.8:1 on the tool bar, so its name still
// reads (the first designs' #6A6A70 measured 3.1:1).
inline QColor toolDisabledText() {
    return QColor::fromRgba(0xFF8A8A90);
}
// The text tool's field, white text on it (13.4:1).
inline QColor textField() {
    return QColor::fromRgba(0xFF2C2C30);
}
// The fill of a layer's round handle.
inline QColor handleFill() {
    return QColor::fromRgba(0xFF303030);
}

}  // namespace colors
}  // namespace quibbet::annotation
