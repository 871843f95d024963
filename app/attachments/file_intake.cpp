#include "file_intake.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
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

std::optional<QString> pictureRefusal(const QString& name, QSize declared) {
    if (!declared.isValid()) {
        // Nothing declared, nothing to fear: such a file decodes to nothing.
        return std::nullopt;
    }
    const qint64 pixels = static_cast<qint64>(declared.width()) * declared.height();
    if (pixels > kMaxPicturePixels) {
        // One pass of arg(): a name holding "%2" stays as it is.
        return tr("%1 is %2 × %3 pixels; pictures up to %4 megapixels can be attached")
            .arg(name, QString::number(declared.width()), QString::number(declared.height()),
                 QString::number(kMaxPicturePixels / 1'000'000));
    }
    return std::nullopt;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileRefused(tr("%1 can't be read: %2").arg(name, file.errorString()));
    }
    const qint64 size = file.size();
    if (limit && limit->bytes <= 0) {
        throw FileRefused(tr("%1 can't be attached: %2 accepts no files").arg(name, limit->destination));
    }
    if (limit && size > limit->bytes) {
        throw FileRefused(tr("%1 is %2; %3 accepts files up to %4")
                              .arg(name, sizeText(size), limit->destination, limitText(limit->bytes)));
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
    if (const std::optional<QString> refusal = pictureRefusal(name, declared)) {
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
    if (full.isValid() && static_cast<qint64>(full.width()) * full.height() > kMaxPicturePixels) {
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
                  const std::function<void(qint64 copied, qint64 total)>& progress) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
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
    if (!out.commit()) {
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
    }
}

}  // namespace quibbet::intake
