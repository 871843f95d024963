/*
 * Registers the font files with Qt and builds fonts from the result. loadApplicationFonts() keeps
 * the loaded family's name in loadedFamily(), and family() and font() read it on each call, so a
 * font made before the load carries the system's family and does not change later.
 * loadEditorFonts() registers its files but leaves that name alone.
 */
#include "fonts.h"

#include <QFontDatabase>

#include "core/data_files.h"
#include "core/logging.h"

namespace quibbet::ui {
namespace {

QString& loadedFamily() {
    static QString family;
    return family;
}

// The font files ship in the data folder beside the program.
QString fontFile(const QString& name) {
    return DataFiles::locate(QStringLiteral("fonts/") + name);
}

}  // namespace

void Fonts::loadApplicationFonts() {
    // WOFF rather than WOFF2: zlib unpacks in about half the time of brotli.
    static const QStringList kFiles{QStringLiteral("ubuntu-latin-400-normal.woff"),
                                    QStringLiteral("ubuntu-latin-500-normal.woff"),
                                    QStringLiteral("ubuntu-latin-700-normal.woff")};
    for (const QString& file : kFiles) {
        const QString path = fontFile(file);
        // A missing weight is skipped: one file that loads is enough to set the family.
        if (path.isEmpty()) {
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // addApplicationFont() returns -1 for a file it cannot load. The last file that loads
        // decides the name.
        if (id >= 0 && !families.isEmpty()) {
            loadedFamily() = families.first();
        }
    }
    if (!loadedFamily().isEmpty()) {
        return;
    }
    qCInfo(lcUi) << "Ubuntu font files not found; using the system's sans-serif";
}

QString Fonts::family() {
    return loadedFamily().isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                    : loadedFamily();
}

QFont Fonts::font(int pixelSize, QFont::Weight weight) {
    QFont font(family());
    // The size is in pixels because StyledButton fits its label by counting down pixelSize(),
    // which is -1 for a font sized in points.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QStringList Fonts::editorFontFamilies() {
    return {QStringLiteral("Roboto"),     QStringLiteral("Averia Libre"), QStringLiteral("Lato"),
            QStringLiteral("Comic Neue"), QStringLiteral("Actor"),        QStringLiteral("Odor Mean Chey"),
            QStringLiteral("Nabla")};
}

void Fonts::loadEditorFonts() {
    static bool loaded = false;
    if (loaded) {
        return;
    }
    // Set before the loop, so files that fail are not tried again in this process.
    loaded = true;
    // Roboto, Lato and Comic Neue are system packages; these come from npm.
    static const QStringList kPackages{QStringLiteral("averia-libre"), QStringLiteral("actor"),
                                       QStringLiteral("odor-mean-chey"), QStringLiteral("nabla")};
    for (const QString& package : kPackages) {
        const QString file = package + QStringLiteral("-latin-400-normal.woff");
        const QString path = fontFile(file);
        // An empty path is never passed to Qt; both kinds of failure are logged and the loop goes
        // on.
        if (path.isEmpty() || QFontDatabase::addApplicationFont(path) < 0) {
            qCInfo(lcUi).noquote() << "Editor font file not found, using a substitute:" << file;
        }
    }
}

}  // namespace quibbet::ui
