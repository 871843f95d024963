#pragma once

#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/file_io.h"

namespace quibbet {

// The largest file the report's destination takes, and how to name that
// destination to the user ("this Jira site", "the board").
struct UploadLimit {
    qint64 bytes = 0;  // 0: the destination takes no files at all
    QString destination;
    // The limit is for all of a report's files together (the board takes them
    // in one request), of which `taken` are already in the report.
    bool wholeReport = false;
    qint64 taken = 0;
};

// A file refused at the door. Its message is for the user, as it stands.
class FileRefused : public FileError {
public:
    explicit FileRefused(const QString& message) : FileError(message), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace intake {

// Pictures larger than this are refused: 50 megapixels is beyond an 8K
// screen, and what the editor holds of one stays a few hundred megabytes.
constexpr qint64 kMaxPicturePixels = 50'000'000;
// A picture is held in memory as its file while it is open: a larger file
// than a picture of that size needs is not a picture worth holding.
constexpr qint64 kMaxPictureFileBytes = 128LL * 1024 * 1024;
// Copies of files at least this large report their progress.
constexpr qint64 kProgressFromBytes = 16LL * 1024 * 1024;

// "2.1 GB", "1.0 GB", "512 KB", "12 bytes": a size as the user reads it.
QString sizeText(qint64 bytes);
// The same for a limit, whole when it is whole: "1 GB", "1.5 GB".
QString limitText(qint64 bytes);

// Checks a file offered from outside before anything of it is read: a regular
// file (not a folder, pipe, device or socket, nor a link to one) that can be
// read, no larger than `limit`, and as a picture one that does not declare
// more pixels than can be opened. Throws FileRefused with the reason; `name` is how the user knows
// the file.
void inspectOffered(const QString& path, const QString& name, bool asPicture,
                    const std::optional<UploadLimit>& limit);

// What `inspectOffered` checks of a picture's declared size, without decoding
// it. Nothing when it may be opened (or declares no size), else why not.
std::optional<QString> pictureRefusal(const QString& name, QSize declared, int bitsPerPixel = 32);

// Opens `path` for reading when it is a regular file (never waiting on a
// pipe); throws FileRefused for anything else. false, with the reason in
// the file's errorString(), when it cannot be opened.
bool openRegularFile(QFile& file, const QString& path);

// Decodes a picture held in memory, at most `box` large when `box` is valid
// (decoded at that size where the format can, else scaled after). A picture
// that declares more than kMaxPicturePixels is never decoded: null.
QImage decodePicture(const QByteArray& bytes, QSize box = QSize());
// Sets the decoder's allocation limit of the whole process to what a picture
// of kMaxPicturePixels needs; call once at start-up.
void limitPictureDecoding();

// Copies `source` to `target` a chunk at a time, never whole in memory; the
// target is the complete copy or untouched. `progress` is called on the
// calling thread with the bytes copied so far and the file's size; `stop`,
// when set, ends the copy between chunks. Throws FileError.
void copyInChunks(const QString& source, const QString& target,
                  const std::function<void(qint64 copied, qint64 total)>& progress = {},
                  const std::atomic_bool* stop = nullptr);

}  // namespace intake
}  // namespace quibbet
