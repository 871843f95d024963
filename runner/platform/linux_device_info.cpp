#include "linux_device_info.h"

#include <QFile>
#include <QStringList>
#include <QSysInfo>

namespace quibbet {
namespace {

// What a desktop writes into the environment is outside input: one short line.
QString plain(QString text) {
    constexpr int kLongest = 80;
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    return text.simplified().left(kLongest);
}

}  // namespace

LinuxDeviceInfo::LinuxDeviceInfo(QString productNameFile, QProcessEnvironment environment)
    : m_productNameFile(std::move(productNameFile)), m_environment(std::move(environment)) {}

QString LinuxDeviceInfo::hardwareModel() const {
    QFile file(m_productNameFile);
    // An unreadable file gives an empty string, not an error.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.read(256)).trimmed();
}

QString LinuxDeviceInfo::osVersion() const {
    return QSysInfo::prettyProductName();
}

QString LinuxDeviceInfo::desktopName() const {
    // A list such as "ubuntu:GNOME"; vendors' own names carry "X-" ("X-Cinnamon").
    QStringList names;
    const QString current = m_environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    for (QString name : current.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (name.startsWith(QLatin1String("X-"))) {
            name = name.mid(2);
        }
        name = plain(name);
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive)) {
            names.append(name);
        }
    }
    if (!names.isEmpty()) {
        return names.join(QStringLiteral(", "));
    }
    // Older session managers name only the session they started.
    for (const char* variable : {"XDG_SESSION_DESKTOP", "DESKTOP_SESSION"}) {
        const QString name = plain(m_environment.value(QLatin1String(variable)));
        if (!name.isEmpty()) {
            return name;
        }
    }
    return {};
}

QString LinuxDeviceInfo::sessionType() const {
    const QString type = plain(m_environment.value(QStringLiteral("XDG_SESSION_TYPE"))).toLower();
    if (type == QLatin1String("x11")) {
        return QStringLiteral("X11");
    }
    if (type == QLatin1String("wayland")) {
        return QStringLiteral("Wayland");
    }
    if (!type.isEmpty() && type != QLatin1String("unspecified") && type != QLatin1String("tty")) {
        return type;  // "mir" and the like
    }
    // Without a session manager's word: the display servers the program can reach.
    if (!m_environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        return QStringLiteral("Wayland");
    }
    if (!m_environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        return QStringLiteral("X11");
    }
    return {};
}

}  // namespace quibbet
