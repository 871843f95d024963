/*
 * Defines the log categories and prints console lines: each goes first to the sink, if one is set,
 * and then to standard output.
 */
#include "logging.h"

#include <cstdio>

Q_LOGGING_CATEGORY(lcCore, "quibbet.core")
Q_LOGGING_CATEGORY(lcShell, "quibbet.shell")
Q_LOGGING_CATEGORY(lcUi, "quibbet.ui")
Q_LOGGING_CATEGORY(lcRunner, "quibbet.runner")
Q_LOGGING_CATEGORY(lcPersistence, "quibbet.persistence")
Q_LOGGING_CATEGORY(lcBackend, "quibbet.backend")
Q_LOGGING_CATEGORY(lcAuthScreens, "quibbet.auth_screens")
Q_LOGGING_CATEGORY(lcCapture, "quibbet.capture")
Q_LOGGING_CATEGORY(lcEditor, "quibbet.editor")
Q_LOGGING_CATEGORY(lcJiraReporting, "quibbet.jira_reporting")
Q_LOGGING_CATEGORY(lcWithoutJira, "quibbet.without_jira")

namespace quibbet {
namespace {
// A function-local static is built on first use, so the sink can be used during static
// initialisation too.
std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> current;
    return current;
}
}  // namespace

void setConsoleSink(std::function<void(const QString&)> s) {
    sink() = std::move(s);
}

void consolePrint(const QString& line) {
    if (sink()) {
        sink()(line);
    }
    // The line break is added here, so callers pass the line without one; the output is UTF-8.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace quibbet
