/*
 * Turns the argument list into one CommandLine in a single pass from left to right. Help, version
 * and the first error return at once, so what follows them is not looked at. Qt's own options are
 * accepted but not recorded, and at most one quibbet: address is kept.
 */
#include "command_line.h"

#include <QSet>

namespace quibbet {
namespace {

// Qt reads these itself when the application object is made; they pass
// through untouched so that e.g. `-platform xcb` keeps working.
bool isQtOptionWithValue(const QString& arg) {
    // Static, so the set is built once, on the first call.
    static const QSet<QString> options{
        "-platform",   "-platformpluginpath", "-platformtheme", "-plugin",      "-display", "-style",
        "-stylesheet", "-qwindowgeometry",    "-qwindowtitle",  "-qwindowicon", "-session"};
    return options.contains(arg);
}

// These carry any value after the "=" in the same argument, so parse() must not skip the next one
// as it does for "-style".
bool isQtFlag(const QString& arg) {
    return arg == QLatin1String("-reverse") || arg.startsWith(QLatin1String("-style=")) ||
           arg.startsWith(QLatin1String("-stylesheet="));
}

}  // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine result;
    // Returns a copy of the result, so a background flag or address read before the error stays in
    // it.
    auto fail = [&result](const QString& error) {
        result.action = Action::Error;
        result.error = error;
        return result;
    };
    // Starts at 0, so the list must come without the program name, which would be refused as an
    // unexpected argument.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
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
        } else if (isQtOptionWithValue(arg)) {
            if (i + 1 == arguments.size()) {
                return fail(QStringLiteral("option '%1' needs a value").arg(arg));
            }
            // Steps over the value: with "-platform xcb" at 0 and 1, i becomes 1 and the loop goes
            // on at 2, so "xcb" is not refused.
            ++i;
        } else if (isQtFlag(arg)) {
            continue;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            // Comes after the Qt checks, because those options begin with a dash too.
            return fail(QStringLiteral("unknown option '%1'").arg(arg));
        } else if (!arg.startsWith(QLatin1String("quibbet:"), Qt::CaseInsensitive)) {
            return fail(
                QStringLiteral("unexpected argument '%1' (only a quibbet:// address is taken)").arg(arg));
        } else if (!result.address.isEmpty()) {
            return fail(QStringLiteral("more than one address given"));
        } else {
            // Kept as typed; only the "quibbet:" prefix has been checked, in either case.
            result.address = arg;
        }
    }
    return result;
}

QString CommandLine::usage() {
    return QStringLiteral(
        "Usage: quibbet [--background] [quibbet://ADDRESS]\n"
        "Capture, annotate and report bugs.\n"
        "\n"
        "  --background   start in the system tray without showing the window\n"
        "  --version      print the version and exit\n"
        "  -h, --help     print this help and exit\n"
        "\n"
        "A quibbet:// address is handed to the running Quibbet, or opened by this one\n"
        "when none runs.\n");
}

}  // namespace quibbet
