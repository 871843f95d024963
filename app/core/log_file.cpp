/*
 * Mirrors Qt's log messages into a size-capped file. One State object, guarded by its mutex, holds
 * the open file, the limit and the handler that was active before; install fills it, handler uses
 * it on each message and uninstall clears it. handler stamps a line and append writes it, rotating
 * first if needed. The mutex is not recursive, so code that runs under it must not log through Qt.
 */
#include "log_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <memory>

#include "xdg_paths.h"

namespace quibbet {
namespace {

struct State {
    QMutex mutex;
    std::unique_ptr<QFile> file;
    QString folder;
    qint64 maxBytes = LogFile::kMaxBytes;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

State& state() {
    static State s;
    return s;
}

const char* typeName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
    }
    return "log";
}

QString primaryPath(const QString& folder) {
    return folder + QStringLiteral("/quibbet.log");
}

std::unique_ptr<QFile> openPrimary(const QString& folder) {
    auto file = std::make_unique<QFile>(primaryPath(folder));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        return nullptr;
    }
    return file;
}

// Called with the mutex held.
void append(State& s, const QByteArray& line) {
    if (!s.file) {
        return;
    }
    // The limit itself may be reached: with maxBytes 100 and 90 bytes on disk, a 10-byte line
    // still fits, while an 11-byte line rotates first. An empty file is never rotated, however
    // long the line.
    if (s.file->size() + line.size() > s.maxBytes && s.file->size() > 0) {
        s.file->close();
        const QString older = primaryPath(s.folder) + QStringLiteral(".1");
        // QFile::rename does not overwrite, so the older copy has to go first.
        QFile::remove(older);
        QFile::rename(primaryPath(s.folder), older);
        s.file = openPrimary(s.folder);
        if (!s.file) {
            return;
        }
    }
    // A single line longer than the whole limit is cut rather than breaking it.
    s.file->write(line.left(s.maxBytes));
    // Flushed per line so that the text has left Qt's buffer if the program aborts next, as after
    // a fatal message.
    s.file->flush();
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    State& s = state();
    {
        QMutexLocker lock(&s.mutex);
        if (s.file) {
            const QString text = qFormatLogMessage(type, context, message);
            const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                                    typeName(type) + ' ' + text.toUtf8() + '\n';
            append(s, line);
        }
    }
    // Runs after the lock is released, and also when no file is open.
    if (s.previous) {
        s.previous(type, context, message);
    }
}

}  // namespace

QString LogFile::defaultFolder() {
    return xdgStateHome() + QStringLiteral("/quibbet");
}

bool LogFile::install(const QString& folder, qint64 maxBytes) {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    s.folder = folder;
    s.maxBytes = maxBytes;
    s.file = QDir().mkpath(folder) ? openPrimary(folder) : nullptr;
    // A second call only switches folder and limit. Installing again would return handler itself
    // as the previous one, and it would then call itself without end.
    if (!s.installed) {
        s.previous = qInstallMessageHandler(handler);
        s.installed = true;
    }
    return s.file != nullptr;
}

void LogFile::uninstall() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    if (s.installed) {
        qInstallMessageHandler(s.previous);
        s.installed = false;
        s.previous = nullptr;
    }
    s.file.reset();
}

QString LogFile::currentPath() {
    State& s = state();
    QMutexLocker lock(&s.mutex);
    return s.file ? s.file->fileName() : QString();
}

}  // namespace quibbet
