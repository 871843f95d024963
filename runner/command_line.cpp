/*
 * Turns the arguments into one CommandLine in a single left-to-right pass, then checks the
 * combination once the pass is over. Help, version and the first error end the pass early, and
 * main acts on the resulting action before it creates QApplication. Options meant for Qt are only
 * stepped over here.
 */
#include "command_line.h"

#include <QSet>

namespace quibbet {
namespace {

// Qt reads these itself when the application object is made; they pass
// through untouched so that e.g. `-platform xcb` keeps working.
bool isQtOptionWithValue(const QString& arg) {
    static const QSet<QString> options{
        "-platform",   "-platformpluginpath", "-platformtheme", "-plugin",      "-display", "-style",
        "-stylesheet", "-qwindowgeometry",    "-qwindowtitle",  "-qwindowicon", "-session"};
    return options.contains(arg);
}

// The value is part of the same argument, so parse has nothing more to skip: `-style=fusion` is
// one argument, `-style fusion` is two.
bool isQtFlag(const QString& arg) {
    return arg == QLatin1String("-reverse") || arg.startsWith(QLatin1String("-style=")) ||
           arg.startsWith(QLatin1String("-stylesheet="));
}

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine result;
    // Returns a copy of the result with whatever was parsed so far still set, so callers must look
    // at the action first.
    auto fail = [&result](const QString& error) {
        result.action = Action::Error;
        result.error = error;
        return result;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        // Later arguments go unchecked: `--help --bogus` prints the help, while `--bogus --help`
        // is an error.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            result.action = Action::Help;
            return result;
        }
        if (arg == QLatin1String("--version")) {
            result.action = Action::Version;
            return result;
        }
        if (arg == QLatin1String("--background")) {
            result.background = true;
        } else if (arg == QLatin1String("--capture") || arg == QLatin1String("--record")) {
            const DesktopAction action =
                arg == QLatin1String("--capture") ? DesktopAction::Capture : DesktopAction::Record;
            // Only a differing request fails; `--capture --capture` counts as one.
            if (result.request && *result.request != action) {
                return fail(QStringLiteral("--capture and --record cannot be given together"));
            }
            result.request = action;
        } else if (isQtOptionWithValue(arg)) {
            if (i + 1 == arguments.size()) {
                return fail(QStringLiteral("option '%1' needs a value").arg(arg));
            }
            // The value is skipped whatever it looks like: in `-display --help`, no help is shown.
            ++i;
        } else if (isQtFlag(arg)) {
            continue;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            // Must stay below the Qt tests, whose options also start with a dash.
            return fail(QStringLiteral("unknown option '%1'").arg(arg));
        } else if (!arg.startsWith(QLatin1String("quibbet:"), Qt::CaseInsensitive)) {
            return fail(
                QStringLiteral("unexpected argument '%1' (only a quibbet:// address is taken)").arg(arg));
        } else if (!result.address.isEmpty()) {
            // Even the same address twice is refused.
            return fail(QStringLiteral("more than one address given"));
        } else {
            result.address = arg;
        }
    }
    // Tested after the loop, so the order of the arguments does not matter.
    if (result.request && !result.address.isEmpty()) {
        return fail(QStringLiteral("an address cannot be given with --capture or --record"));
    }
    return result;
}

QString CommandLine::usage() {
    // Ends with a newline because main prints it with fputs, which adds none.
    return QStringLiteral(
        "Usage: quibbet [--background] [--capture | --record | quibbet://ADDRESS]\n"
        "Capture, annotate and report bugs.\n"
        "\n"
        "  --background   start in the system tray without showing the window\n"
        "  --capture      take a screenshot (what Ctrl+Shift+B does)\n"
        "  --record       start a screen recording, or stop the one running\n"
        "  --version      print the version and exit\n"
        "  -h, --help     print this help and exit\n"
        "\n"
        "An address, --capture and --record are handed to the running Quibbet, or\n"
        "done by this one when none runs. Bind quibbet --capture to a key in the\n"
        "desktop's keyboard settings where Quibbet cannot hold Ctrl+Shift+B itself.\n");
}

}  // namespace quibbet
