#pragma once

#include <QDebug>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <optional>

#include "x11_probe.h"

// Why the tests that drive the real program through the accessibility bus
// cannot run here, or nothing when they can.
inline QString missingDesktopTools(const X11Probe& x) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !x.isConnected()) {
        return QStringLiteral("needs an X server; scripts/test provides one");
    }
    if (QStandardPaths::findExecutable("xdotool").isEmpty() ||
        QProcess::execute("/usr/bin/python3", {"-c", "import pyatspi"}) != 0) {
        return QStringLiteral("needs xdotool and python3-pyatspi (scripts/bootstrap installs them)");
    }
    return QString();
}

// Runs tests/e2e/atspi.py ("wait", "press", "focus", "states", "names") on the
// running program `pid`: what it printed, or nothing when it failed — then its
// complaint and the controls the program shows are logged.
inline std::optional<QString> runAtspi(qint64 pid, const QString& command, const QString& name = QString(),
                                       int seconds = 20) {
    const QString script = QStringLiteral(QUIBBET_SOURCE_DIR) + "/tests/e2e/atspi.py";
    QStringList args{script, command, QString::number(pid)};
    if (!name.isEmpty()) {
        args << name << QString::number(seconds);
    }
    QProcess helper;
    helper.start("/usr/bin/python3", args);
    if (!helper.waitForFinished((seconds + 20) * 1000) || helper.exitCode() != 0) {
        qWarning().noquote() << "atspi" << command << name << ":" << helper.readAllStandardError();
        QProcess names;
        names.start("/usr/bin/python3", {script, "names", QString::number(pid)});
        names.waitForFinished(30000);
        qWarning().noquote() << "showing:\n" << names.readAllStandardOutput();
        return std::nullopt;
    }
    return QString::fromUtf8(helper.readAllStandardOutput());
}

// Closes the program's window as a user would, and kills the program when it
// has not ended ten seconds later.
inline void stopProgram(QProcess& app, X11Probe& x, unsigned long window) {
    if (app.state() != QProcess::NotRunning) {
        x.sendDeleteWindow(window);
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished();
        }
    }
}
