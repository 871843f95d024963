#include "fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

#include "core/logging.h"

namespace quibbet::ui {
namespace {

QString& loadedFamily() {
    static QString family;
    return family;
}

// Where the font files are: QUIBBET_FONTS_DIR, the installed share folder,
// or the build tree's .deps (a developer checkout).
QStringList fontFolders() {
    QStringList folders;
    const QString fromEnv = qEnvironmentVariable("QUIBBET_FONTS_DIR");
    if (!fromEnv.isEmpty()) {
        folders << fromEnv;
    }
    folders << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quibbet/fonts");
#ifdef QUIBBET_DEV_FONTS_DIR
    folders << QStringLiteral(QUIBBET_DEV_FONTS_DIR) + QStringLiteral("/ubuntu/files");
#endif
    return folders;
}

}  // namespace

void Fonts::loadApplicationFonts() {
    // WOFF rather than WOFF2: zlib unpacks in about half the time of brotli.
    static const QStringList kFiles{QStringLiteral("ubuntu-latin-400-normal.woff"),
                                    QStringLiteral("ubuntu-latin-500-normal.woff"),
                                    QStringLiteral("ubuntu-latin-700-normal.woff")};
    for (const QString& folder : fontFolders()) {
        int loaded = 0;
        for (const QString& file : kFiles) {
            const QString path = folder + QLatin1Char('/') + file;
            if (!QFileInfo::exists(path)) {
                continue;
            }
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (id >= 0 && !families.isEmpty()) {
                loadedFamily() = families.first();
                ++loaded;
            }
        }
        if (loaded > 0) {
            return;
        }
    }
    qCInfo(lcUi) << "Ubuntu font files not found; using the system's sans-serif";
}

QString Fonts::family() {
    return loadedFamily().isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family()
                                    : loadedFamily();
}

QFont Fonts::font(int pixelSize, QFont::Weight weight) {
    QFont font(family());
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace quibbet::ui
