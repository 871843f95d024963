/*
 * Turns start at login on or off by writing or deleting one desktop entry, and reads the state
 * back from that same file, so no separate flag can disagree with it. setEnabled() fills the entry
 * with contents(), which passes the program's path through execArgument() for the Exec line.
 */
#include "autostart_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "logging.h"
#include "xdg_paths.h"

namespace quibbet {
namespace {

// An Exec argument as desktop entries want it: quoted when it holds anything
// beyond plain path characters, with the four special characters escaped.
QString execArgument(const QString& argument) {
    static const QString plain = QStringLiteral("/._-+");
    // An empty argument must be written as a pair of quotes, or it would vanish from the command
    // line.
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (!c.isLetterOrNumber() && !plain.contains(c)) {
            needsQuotes = true;
        }
    }
    if (!needsQuotes) {
        return argument;
    }
    // Two layers of escaping are applied, and their order matters. For a$b the loop gives a\$b,
    // and the doubling below makes it a\\$b; a single backslash in the path ends up as four.
    QString escaped;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            escaped += u'\\';
        }
        escaped += c;
    }
    // The entry's string escaping doubles every backslash once more.
    escaped.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return u'"' + escaped + u'"';
}

}  // namespace

QString AutostartEntry::path() {
    return xdgConfigHome() + QStringLiteral("/autostart/quibbet.desktop");
}

bool AutostartEntry::isEnabled() {
    QFile file(path());
    // A file that is missing or cannot be opened counts as switched off.
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed() == "Hidden=true") {
            return false;
        }
    }
    return true;
}

// The --background option stands outside the quoted program path, so it stays an argument of its
// own.
QByteArray AutostartEntry::contents(const QString& program) {
    return QByteArrayLiteral(
               "[Desktop Entry]\n"
               "Type=Application\n"
               "Name=Quibbet\n"
               "Comment=Capture, annotate and report bugs\n"
               "Exec=") +
           execArgument(program).toUtf8() +
           QByteArrayLiteral(
               " --background\n"
               "Icon=quibbet\n"
               "Terminal=false\n"
               "X-GNOME-Autostart-enabled=true\n");
}

// Switching on rewrites the whole entry, which also drops a Hidden=true line left in it. Switching
// off when no file exists succeeds.
bool AutostartEntry::setEnabled(bool enabled, QString* error) {
    const QString file = path();
    if (!enabled) {
        if (QFile::exists(file) && !QFile::remove(file)) {
            if (error) {
                *error = QObject::tr("Could not remove %1").arg(file);
            }
            qCWarning(lcCore) << "Could not remove the autostart entry" << file;
            return false;
        }
        qCInfo(lcCore) << "Autostart entry removed";
        return true;
    }
    QSaveFile out(file);
    // The chain stops at the first failure. The folder has to exist before open() can create its
    // temporary file there, and only commit() replaces the old entry, so a failed attempt leaves
    // that one in place.
    const bool written = QDir().mkpath(QFileInfo(file).absolutePath()) && out.open(QIODevice::WriteOnly) &&
                         out.write(contents(QCoreApplication::applicationFilePath())) >= 0 && out.commit();
    if (!written) {
        if (error) {
            *error = QObject::tr("Could not write %1").arg(file);
        }
        qCWarning(lcCore) << "Could not write the autostart entry" << file << out.errorString();
        return false;
    }
    qCInfo(lcCore) << "Autostart entry written";
    return true;
}

}  // namespace quibbet
