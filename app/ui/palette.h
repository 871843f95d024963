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
// The brand colour deepened: link-like text, outlines and focus borders on the
// white forms and tiles, where a focus border has to stand apart from the
// brand colour's own outlines. Reads at 12.6:1 on white.
inline QColor brandDeep() {
    return QColor::fromRgba(0xFF1D218F);
}
// A white tile while it is pressed: a faint brand tint, under textOnLight
// (13.3:1) and brandDeep (10.5:1).
inline QColor pressedTint() {
    return QColor::fromRgba(0xFFE8E9FD);
}

// Text on the settings screen's white cards: titles, names and prompts
// (16.8:1 on white).
inline QColor cardText() {
    return QColor::fromRgba(0xFF1D1D1F);
}
// The quieter lines on those cards ("No workspaces found."): 5.3:1 on white.
inline QColor cardHint() {
    return QColor::fromRgba(0xFF6B6B70);
}
// Secondary text on white: a failure's technical details, a preview's notice
// line (9.7:1).
inline QColor detailText() {
    return QColor::fromRgba(0xFF444444);
}
// Small print under a field, such as its character counter: darker than the
// hints, so the small size still reads at 7.5:1 on white (6.7:1 on the field
// fill).
inline QColor smallPrint() {
    return QColor::fromRgba(0xFF555555);
}
// File names drawn inside attachment thumbnails, on white (12.6:1).
inline QColor thumbnailText() {
    return QColor::fromRgba(0xFF333333);
}
// Near-black with a blue cast: the digits of the sign-in code and the outline
// of its active box on white, and the ground of the floating recording bar
// under white text; 15.8:1 either way.
inline QColor inkDark() {
    return QColor::fromRgba(0xFF22222A);
}

// The hairline around a sign-in code box at rest. The box's white fill on the
// brand colour is what shows the box; the digits are inkDark.
inline QColor boxOutline() {
    return QColor::fromRgba(0xFFC8C8D0);
}
// The small box behind the play symbol in a video's thumbnail (a white
// triangle on it).
inline QColor placeholderGrey() {
    return QColor::fromRgba(0xFFD0D0D4);
}
// The grey behind the pages of a PDF preview; its messages sit on a white
// panel of their own.
inline QColor pageGround() {
    return QColor::fromRgba(0xFFE4E4E7);
}
// A white button while it is pressed (the recording bar's Stop): textOnLight
// on it reads at 11.7:1.
inline QColor pressedGrey() {
    return QColor::fromRgba(0xFFDDDDDD);
}
// The dark ground of the notice bar, under white text (12.8:1).
inline QColor noticeGround() {
    return QColor::fromRgba(0xFF323232);
}

// A failure shown in place of content (a preview that could not be read):
// text on white at 5.6:1.
inline QColor errorText() {
    return QColor::fromRgba(0xFFC62828);
}
// The border, text and buttons of a failure notice on white (6.5:1).
inline QColor errorNotice() {
    return QColor::fromRgba(0xFFB3261E);
}
// Done: the border, text and icon of a success notice or toast on white
// (7.9:1).
inline QColor successGreen() {
    return QColor::fromRgba(0xFF1B5E20);
}
// The dark amber of confirmation toasts: border, text and tick on white
// (5.0:1).
inline QColor confirmationAmber() {
    return QColor::fromRgba(0xFFB45309);
}

// The icons of the board's ticket priorities. They stand beside the priority's
// name, which carries the meaning in text; the colours only tell the icons
// apart at a glance.
inline QColor priorityLow() {
    return QColor::fromRgba(0xFF2684FF);
}
inline QColor priorityMedium() {
    return QColor::fromRgba(0xFFFF8B00);
}
inline QColor priorityHigh() {
    return QColor::fromRgba(0xFFE5484D);
}
inline QColor priorityBlocker() {
    return QColor::fromRgba(0xFF8B0000);
}

// Behind the numbered markers' notes beside the editor's picture.
inline QColor markerNotesGround() {
    return QColor::fromRgba(0xFF101012);
}
// A button that cannot be pressed now, on white: pale, so it does not look
// pressable. Its text is hintGrey, 5.3:1 on it (inactiveGrey, which it had,
// measured 4.2:1).
inline QColor disabledFill() {
    return QColor::fromRgba(0xFFE4E4EA);
}

// The capture overlay's magnifier and size label: near black and nearly
// opaque over the screen, under white text (17:1).
inline QColor overlayPanel() {
    return QColor(24, 24, 28, 235);
}

// Small dark icons on white, e.g. a list entry's menu: 11:1.
inline QColor iconGrey() {
    return QColor::fromRgba(0xFF3C3C3C);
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
