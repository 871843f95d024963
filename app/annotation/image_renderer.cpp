/*
 * Flattens an image and its layers into one JPEG, with an optional preview scaled from the same
 * canvas. An empty image or a failed encode gives a default RenderedImage, so callers must check
 * for empty bytes.
 */
#include "image_renderer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent>

namespace quibbet::annotation {

QSize renderedSize(QSize size) {
    if (size.width() <= kMaxRenderedSide && size.height() <= kMaxRenderedSide) {
        return size;
    }
    // For example, 4000 x 3000 becomes 2000 x 1500; smaller images are not enlarged.
    return size.scaled(kMaxRenderedSide, kMaxRenderedSide, Qt::KeepAspectRatio);
}

RenderedImage renderJpeg(const QImage& image, const Snapshot& layers, QSize previewSize) {
    const QSize target = renderedSize(image.size());
    if (target.isEmpty()) {
        return {};
    }
    // This format has no alpha, so transparent parts of the image come out white.
    QImage canvas(target, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The painter must be gone before the canvas is encoded, hence the inner scope.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Layers are in image pixels; this one scale fits them and the image to the target.
        painter.scale(qreal(target.width()) / image.width(), qreal(target.height()) / image.height());
        painter.drawImage(QPointF(0, 0), image);
        paintSnapshot(painter, layers, image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(canvas)) {
        return {};
    }
    QImage preview;
    if (!previewSize.isEmpty()) {
        preview = canvas.scaled(previewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {bytes, target, preview};
}

QFuture<RenderedImage> renderJpegAsync(const QImage& image, const Snapshot& layers, QSize previewSize) {
    return QtConcurrent::run([image, layers, previewSize] { return renderJpeg(image, layers, previewSize); });
}

}  // namespace quibbet::annotation
