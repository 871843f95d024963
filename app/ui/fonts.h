#pragma once

#include <QFont>
#include <QString>

namespace quibbet::ui {

// The app's typeface. Loaded once at start-up from the font files the
// bootstrap script installs; without them the system's sans-serif stands in.
class Fonts {
public:
    static void loadApplicationFonts();
    // "Ubuntu" once loaded, otherwise the fallback family.
    static QString family();
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

    // The screenshot editor's text fonts, in the order of its buttons.
    static QStringList editorFontFamilies();
    // Loads those of them that come from font files rather than the system
    // (once; later calls return at once). A missing file leaves the system's
    // substitute in its place.
    static void loadEditorFonts();
};

}  // namespace quibbet::ui
