#pragma once

#include <QObject>
#include <QString>

namespace quibbet {

// Where the background uploads of a published report stand. Frames created
// while files upload read the current state; later steps arrive as signals.
struct UploadStatus {
    bool active = false;
    QString issueKey;
    int fileNumber = 0;  // 1-based, of fileCount
    int fileCount = 0;
    qint64 bytesSent = 0;  // of the file being sent
    qint64 bytesTotal = 0;
};

class UploadProgress : public QObject {
    Q_OBJECT
public:
    static UploadProgress& instance();
    const UploadStatus& status() const { return m_status; }
    void update(const UploadStatus& status);
    void finish();
    // "Uploading ACME-12: file 2 of 5, 3.1 MB of 20.0 MB"; empty when idle.
    static QString describe(const UploadStatus& status);

Q_SIGNALS:
    void changed(const quibbet::UploadStatus& status);

private:
    UploadStatus m_status;
};

}  // namespace quibbet
