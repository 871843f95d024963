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
QStringList fontFolders(const QString& package = QStringLiteral("ubuntu")) {
    QStringList folders;
    const QString fromEnv = qEnvironmentVariable("QUIBBET_FONTS_DIR");
    if (!fromEnv.isEmpty()) {
        folders << fromEnv;
    }
    folders << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quibbet/fonts");
#ifdef QUIBBET_DEV_FONTS_DIR
    folders << QStringLiteral(QUIBBET_DEV_FONTS_DIR) + QLatin1Char('/') + package + QStringLiteral("/files");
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
    loaded = true;
    // Roboto, Lato and Comic Neue are system packages; these come from npm.
    static const QStringList kPackages{QStringLiteral("averia-libre"), QStringLiteral("actor"),
                                       QStringLiteral("odor-mean-chey"), QStringLiteral("nabla")};
    for (const QString& package : kPackages) {
        const QString file = package + QStringLiteral("-latin-400-normal.woff");
        bool found = false;
        for (const QString& folder : fontFolders(package)) {
            const QString path = folder + QLatin1Char('/') + file;
            if (QFileInfo::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            qCInfo(lcUi).noquote() << "Editor font file not found, using a substitute:" << file;
        }
    }
}

}  // namespace quibbet::ui
