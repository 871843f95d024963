/*
 * Holds the one shared upload state and announces each change. The state is stored before the
 * signal goes out, so a slot that calls status() sees the same values it was passed.
 */
#include "upload_progress.h"

#include <QLocale>

namespace quibbet {
namespace {

// Counts 1024 * 1024 bytes per MB, so 1572864 gives "1.5 MB"; the C locale keeps the decimal point
// whatever the user's language.
QString megabytes(qint64 bytes) {
    return QLocale::c().toString(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) +
           QStringLiteral(" MB");
}

}  // namespace

UploadProgress& UploadProgress::instance() {
    static UploadProgress progress;
    return progress;
}

void UploadProgress::update(const UploadStatus& status) {
    m_status = status;
    // Callers need not set the flag; only finish() clears it.
    m_status.active = true;
    Q_EMIT changed(m_status);
}

void UploadProgress::finish() {
    m_status = UploadStatus{};
    Q_EMIT changed(m_status);
}

QString UploadProgress::describe(const UploadStatus& status) {
    if (!status.active) {
        return QString();
    }
    return QObject::tr("Uploading %1: file %2 of %3, %4 of %5")
        .arg(status.issueKey)
        .arg(status.fileNumber)
        .arg(status.fileCount)
        .arg(megabytes(status.bytesSent), megabytes(status.bytesTotal));
}

}  // namespace quibbet
