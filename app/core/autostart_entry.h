#pragma once

#include <QString>

namespace quibbet {

// The desktop session's start-up entry for the app
// ($XDG_CONFIG_HOME/autostart/quibbet.desktop): present means the session
// starts Quibbet in the tray when the user logs in.
class AutostartEntry {
public:
    static QString path();
    // Whether the session will start the app: the file is there and not
    // switched off with Hidden=true (how desktops' settings disable one).
    static bool isEnabled();
    // Writes or removes the entry; false with `error` set when the disk refused.
    static bool setEnabled(bool enabled, QString* error = nullptr);
    // The entry's text for the program at `program`.
    static QByteArray contents(const QString& program);
};

}  // namespace quibbet
