#include "file_intake.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QSaveFile>
#include <array>

namespace quibbet::intake {
namespace {

constexpr qint64 kChunk = 1 << 20;

QString tr(const char* text) {
    return QCoreApplication::translate("FileIntake", text);
}

// One decimal from megabytes up; `whole` drops a ".0".
QString sizeWithUnit(qint64 bytes, bool whole) {
    static const std::array<const char*, 4> units{"KB", "MB", "GB", "TB"};
    if (bytes < 1024) {
        return bytes == 1 ? tr("1 byte") : tr("%1 bytes").arg(bytes);
    }
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    QString number = QString::number(value, 'f', unit == 0 ? 0 : 1);
    if (whole && number.endsWith(QLatin1String(".0"))) {
        number.chop(2);
    }
    // 1023.96 KB shows as "1024 KB", never as "1.0 MB" that is not quite there.
    return number + QLatin1Char(' ') + QLatin1String(units.at(unit));
}

}  // namespace

QString sizeText(qint64 bytes) {
    return sizeWithUnit(bytes, /*whole=*/false);
}

QString limitText(qint64 bytes) {
    return sizeWithUnit(bytes, /*whole=*/true);
}

std::optional<QString> pictureRefusal(const QString& name, QSize declared, int bitsPerPixel) {
    if (!declared.isValid()) {
        // Nothing declared, nothing to fear: such a file decodes to nothing.
        return std::nullopt;
    }
    // What the decoded picture takes, against what 50 megapixels at four
    // bytes a pixel take: a deeper picture may have fewer pixels.
    const qint64 pixels = static_cast<qint64>(declared.width()) * declared.height();
    const int bytesPerPixel = qMax(4, bitsPerPixel / 8);
    if (pixels * bytesPerPixel <= kMaxPicturePixels * 4) {
        return std::nullopt;
    }
    // One pass of arg(): a name holding "%2" stays as it is.
    if (bytesPerPixel == 4) {
        return tr("%1 is %2 × %3 pixels; pictures up to %4 megapixels can be attached")
            .arg(name, QString::number(declared.width()), QString::number(declared.height()),
                 QString::number(kMaxPicturePixels / 1'000'000));
    }
    return tr("%1 is %2 × %3 pixels of %4 bits; such pictures can be attached up to %5 megapixels")
        .arg(name, QString::number(declared.width()), QString::number(declared.height()),
             QString::number(bytesPerPixel * 8), QString::number(kMaxPicturePixels * 4 / bytesPerPixel / 1'000'000));
}

namespace {

// Bits a pixel of the picture as it will be decoded. Only PNG decodes deeper
// than 32 bits here, and only its reader says so reliably before decoding:
// the JPEG reader answers an unset format for a file it cannot read.
int decodedDepth(QImageReader& reader) {
    if (reader.format() != "png" || !reader.size().isValid()) {
        return 32;
    }
    const QImage::Format format = reader.imageFormat();
    return format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
}

// "2.1 GB" and "1 GB", or the exact byte counts when the short forms would
// read the same.
std::pair<QString, QString> sizeAgainstLimit(qint64 size, qint64 limit) {
    QString shownSize = sizeText(size);
    QString shownLimit = limitText(limit);
    // "10.0 MB" against "10 MB" says as little as "977 KB" against "977 KB".
    if (limitText(size) == shownLimit) {
        const QLocale english(QLocale::English);
        shownSize = tr("%1 bytes").arg(english.toString(size));
        shownLimit = tr("%1 bytes").arg(english.toString(limit));
    }
    return {shownSize, shownLimit};
}

}  // namespace

bool openRegularFile(QFile& file, const QString& path) {
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK, opening a pipe waits for a writer: the check would
    // hang where it should refuse. A regular file reads the same either way.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        file.setFileName(path);
        return file.open(QIODevice::ReadOnly);  // for its errorString()
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw FileRefused(tr("%1 can't be attached: it is not a regular file").arg(QFileInfo(path).fileName()));
    }
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
#else
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly);
#endif
}

void inspectOffered(const QString& path, const QString& name, bool asPicture,
                    const std::optional<UploadLimit>& limit) {
    // QFileInfo follows links: a link to a device or a pipe is what it points at.
    const QFileInfo info(path);
    if (!info.exists()) {
        throw FileRefused(QStringLiteral("File not found: ") + path);
    }
    if (!info.isFile()) {
        // Reading a pipe waits for a writer and a device never ends.
        throw FileRefused(tr("%1 can't be attached: it is not a regular file").arg(name));
    }
    QFile file;
    if (!openRegularFile(file, path)) {
        throw FileRefused(tr("%1 can't be read: %2").arg(name, file.errorString()));
    }
    const qint64 size = file.size();
    if (limit && limit->bytes <= 0) {
        throw FileRefused(tr("%1 can't be attached: %2 accepts no files").arg(name, limit->destination));
    }
    if (limit && !limit->wholeReport && size > limit->bytes) {
        const auto [shownSize, shownLimit] = sizeAgainstLimit(size, limit->bytes);
        throw FileRefused(
            tr("%1 is %2; %3 accepts files up to %4").arg(name, shownSize, limit->destination, shownLimit));
    }
    if (limit && limit->wholeReport && limit->taken + size > limit->bytes) {
        const auto [shownSize, shownLimit] = sizeAgainstLimit(size, limit->bytes);
        throw FileRefused(tr("%1 is %2; %3 accepts up to %4 of files a report, and this report holds %5")
                              .arg(name, shownSize, limit->destination, shownLimit, sizeText(limit->taken)));
    }
    if (!asPicture) {
        return;
    }
    if (size > kMaxPictureFileBytes) {
        throw FileRefused(tr("%1 is %2; pictures up to %3 can be attached")
                              .arg(name, sizeText(size), limitText(kMaxPictureFileBytes)));
    }
    // The header alone: a picture that declares gigapixels is never decoded.
    QImageReader reader(&file);
    const QSize declared = reader.canRead() ? reader.size() : QSize();
    if (const std::optional<QString> refusal = pictureRefusal(name, declared, decodedDepth(reader))) {
        throw FileRefused(*refusal);
    }
}

QImage decodePicture(const QByteArray& bytes, QSize box) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (pictureRefusal(QString(), full, decodedDepth(reader))) {
        return {};
    }
    const bool scaled = box.isValid() && full.isValid() && (full.width() > box.width() || full.height() > box.height());
    if (scaled && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        // JPEG decodes straight to the small size.
        reader.setScaledSize(full.scaled(box, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull() || !box.isValid()) {
        return image;
    }
    if (image.width() > 4 * box.width() && image.height() > 4 * box.height()) {
        // Smooth scaling of a 4K image down to a thumbnail costs more than its
        // decoding; a fast pass to twice the size first looks the same.
        image = image.scaled(box * 2, Qt::KeepAspectRatio, Qt::FastTransformation);
    }
    if (image.width() > box.width() || image.height() > box.height()) {
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

void limitPictureDecoding() {
    // Four bytes a pixel, in megabytes, rounded up.
    QImageReader::setAllocationLimit(static_cast<int>((kMaxPicturePixels * 4 + (1 << 20) - 1) >> 20));
}

void copyInChunks(const QString& source, const QString& target,
                  const std::function<void(qint64 copied, qint64 total)>& progress, const std::atomic_bool* stop) {
    QFile in;
    if (!openRegularFile(in, source)) {
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }
    // The size when the copy began: a log still being written is taken as it
    // was then, and the copy always ends.
    const qint64 total = in.size();
    qint64 copied = 0;
    QByteArray chunk;
    while (copied < total) {
        if (stop && stop->load()) {
            out.cancelWriting();
            throw FileError(QStringLiteral("The copy of %1 was stopped").arg(source));
        }
        chunk = in.read(qMin(kChunk, total - copied));
        if (chunk.isEmpty()) {
            break;
        }
        if (out.write(chunk) != chunk.size()) {
            const QString reason = out.errorString();
            out.cancelWriting();
            throw FileError(QStringLiteral("Cannot write %1: %2").arg(target, reason));
        }
        copied += chunk.size();
        if (progress) {
            progress(copied, total);
        }
    }
    if (in.error() != QFileDevice::NoError) {
        out.cancelWriting();
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(source, in.errorString()));
    }
    if (copied < total) {
        // The file shrank under us (a log rotated away): half a file is no copy.
        out.cancelWriting();
        throw FileError(QStringLiteral("Cannot read %1: it ended after %2 of its %3 bytes")
                            .arg(source, QString::number(copied), QString::number(total)));
    }
    if (!out.commit()) {
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }
}

}  // namespace quibbet::intake
