/*
 * Whole-file reads and writes, where a failed open or write becomes a FileError naming the path.
 * The two off-thread overloads end in one coroutine: ready bytes are wrapped in a producer, the
 * producer runs on a worker thread, and its result goes through the same atomic write. Failure
 * comes back from the worker as text and is thrown again where the task is awaited.
 */
#include "file_io.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtConcurrent>
#include <chrono>

namespace quibbet {

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    // QSaveFile (Qt 6.4) commits even when flushing its buffer failed, so the
    // flush is checked here: a full disk must not replace a good file with a
    // truncated one.
    if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError ||
        !file.commit()) {
        // Taken before cancelWriting(), which sets an error text of its own and would hide the
        // real cause.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
}

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    return file.readAll();
}

// A folder that already exists counts as success, because mkpath() returns true for it.
QString ensureFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw FileError(QStringLiteral("Cannot create folder %1").arg(path));
    }
    return path;
}

qint64 nowMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QCoro::Task<void> writeFileAtomicallyOffThread(QString path, std::function<QByteArray()> produce) {
    QFuture<QString> writing = QtConcurrent::run([path, produce = std::move(produce)] {
        try {
            writeFileAtomically(path, produce());
        } catch (const FileError& error) {
            return error.message();
        }
        return QString();
    });
    const QString failure = co_await writing;
    // Empty text means success, so the worker must return a FileError's message unchanged.
    if (!failure.isEmpty()) {
        throw FileError(failure);
    }
}

QCoro::Task<void> writeFileAtomicallyOffThread(QString path, QByteArray bytes) {
    return writeFileAtomicallyOffThread(std::move(path), [bytes = std::move(bytes)] { return bytes; });
}

}  // namespace quibbet
