/*
 * Finds shipped files by a fixed path relative to the program's folder.
 */
#include "data_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifndef QUIBBET_DATA_FROM_BINDIR
// Applies only when the build does not define its own relative path.
#define QUIBBET_DATA_FROM_BINDIR "../share/quibbet"
#endif

namespace quibbet {

QString DataFiles::folderFor(const QString& programFolder) {
    // With the default, "/usr/bin" becomes "/usr/bin/../share/quibbet", which cleanPath() shortens
    // to "/usr/share/quibbet".
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QStringLiteral(QUIBBET_DATA_FROM_BINDIR));
}

QString DataFiles::locate(const QString& relative, const QString& programFolder) {
    const QString path = folderFor(programFolder) + QLatin1Char('/') + relative;
    const QFileInfo info(path);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

QString DataFiles::locate(const QString& relative) {
    return locate(relative, QCoreApplication::applicationDirPath());
}

}  // namespace quibbet
