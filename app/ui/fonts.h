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
};

}  // namespace quibbet::ui
