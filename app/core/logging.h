#pragma once

#include <QLoggingCategory>
#include <QString>
#include <functional>

// Debug-log categories, one per subsystem. Silence or widen them with
// QT_LOGGING_RULES, e.g. QT_LOGGING_RULES="quibbet.*.debug=false".
Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
Q_DECLARE_LOGGING_CATEGORY(lcRunner)
Q_DECLARE_LOGGING_CATEGORY(lcPersistence)
Q_DECLARE_LOGGING_CATEGORY(lcBackend)
Q_DECLARE_LOGGING_CATEGORY(lcAuthScreens)
// Screenshot capture and screen recording.
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
Q_DECLARE_LOGGING_CATEGORY(lcEditor)
Q_DECLARE_LOGGING_CATEGORY(lcJiraReporting)
Q_DECLARE_LOGGING_CATEGORY(lcWithoutJira)

namespace quibbet {

// The console is the app's second output: user-facing progress lines printed
// to standard output, one line per call, flushed at once so that a terminal or
// a supervising test sees them in order.
void consolePrint(const QString& line);

// Also hands every console line to `sink` (tests read the console this way);
// an empty sink ends that.
void setConsoleSink(std::function<void(const QString&)> sink);

}  // namespace quibbet
