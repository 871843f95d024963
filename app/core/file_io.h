#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <functional>
#include <stdexcept>

namespace quibbet {

// A file could not be read, written or removed; the message names the file.
class FileError : public std::runtime_error {
public:
    explicit FileError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Writes the whole file or nothing: the bytes go to a temporary file beside
// it, which replaces the old file only once it is complete on disk.
void writeFileAtomically(const QString& path, const QByteArray& bytes);
// The same on a worker thread, for files of megabytes; throws FileError.
QCoro::Task<void> writeFileAtomicallyOffThread(QString path, QByteArray bytes);
// The same with the bytes made on the worker too (a document serialised).
QCoro::Task<void> writeFileAtomicallyOffThread(QString path, std::function<QByteArray()> produce);
QByteArray readWholeFile(const QString& path);
// Creates the folder with its parents; throws when that fails.
QString ensureFolder(const QString& path);

// Microseconds since the Unix epoch, now.
qint64 nowMicroseconds();

}  // namespace quibbet
