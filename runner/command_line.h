#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/platform_services.h"

namespace quibbet {

// What the program was asked to do on its command line. Read before any
// window work, so that --help and --version answer without a display.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Start in the tray without showing the window (the session start does).
    bool background = false;
    // A quibbet: address the desktop handed over.
    QString address;
    // --capture or --record: for the running program, or for this one once started.
    std::optional<DesktopAction> request;
    // For Action::Error: what was wrong, one line.
    QString error;

    // `arguments` without the program name.
    static CommandLine parse(const QStringList& arguments);
    static QString usage();
};

}  // namespace quibbet
