#pragma once

#include <QString>

namespace quibbet {

// A copy of the debug log on disk, for a user to attach to a question:
// `quibbet.log` in the given folder, moved to `quibbet.log.1` (replacing the
// older one) before it would grow past the size limit, so at most two files
// of at most `maxBytes` each. Every message still goes on to the handler that
// was installed before (standard error), and the file gets the very same text:
// what the code masked before logging is masked here too.
class LogFile {
public:
    static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

    // The folder the app logs to: $XDG_STATE_HOME/quibbet.
    static QString defaultFolder();
    // Starts copying the log into `folder`; false when it cannot be written
    // (the log then goes to standard error only).
    static bool install(const QString& folder, qint64 maxBytes = kMaxBytes);
    // Stops copying and closes the file.
    static void uninstall();
    // The file being written now.
    static QString currentPath();
};

}  // namespace quibbet
