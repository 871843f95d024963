#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace quibbet::ui {

// Brand colour: primary colour and the default page background.
inline QColor brandColor() {
    return QColor::fromRgba(0xFF595FF0);
}
// Inactive tabs and small grey marks. Dark enough to read at 4.5:1 on white
// and on the light field fill; the lighter grey of the first designs
// (#9B9B9B) measured 2.8:1 and could not be read.
inline QColor inactiveGrey() {
    return QColor::fromRgba(0xFF6B6B6B);
}
// Hints (placeholders) in fields: a step darker than inactiveGrey, so that
// hints in the small field font, thinned by anti-aliasing, still read at 4.5:1
// on the field fill.
inline QColor hintGrey() {
    return QColor::fromRgba(0xFF5C5C5C);
}
// Text on the white panels and in the light fields.
inline QColor textOnLight() {
    return QColor::fromRgba(0xFF222222);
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
// Destructive actions and required marks; also red text on white and white
// text on red, so dark enough for 4.5:1 either way (the first designs'
// #E5484D measured 3.9:1).
inline QColor redAccent() {
    return QColor::fromRgba(0xFFD32F2F);
}
// The keyboard focus ring: dark outside, white inside, so it shows on the
// brand colour, on white and on pictures alike.
inline QColor focusDark() {
    return QColor::fromRgba(0xFF111133);
}

// A panel that shows its content on white (the report screen's details
// panel): dark text and grey hints for every label and field inside it that
// takes its colours from the palette, filled with white.
inline void makeLightPanel(QWidget* panel) {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, textOnLight());
    palette.setColor(QPalette::Text, textOnLight());
    palette.setColor(QPalette::PlaceholderText, hintGrey());
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

}  // namespace quibbet::ui
