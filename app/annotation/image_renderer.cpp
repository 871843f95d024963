#include "image_renderer.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>
#include <QtConcurrent>

namespace quibbet::annotation {
namespace {

// Renders run on one thread that stays: Qt keeps its font caches per thread,
// and the shared pool hands each render to whichever thread is free, so most
// renders would start with cold caches and fresh memory.
struct RenderThread : QThreadPool {
    RenderThread() {
        setMaxThreadCount(1);
        setExpiryTimeout(-1);
    }
};
Q_GLOBAL_STATIC(RenderThread, renderThread)

}  // namespace

QSize renderedSize(QSize size) {
    if (size.width() <= kMaxRenderedSide && size.height() <= kMaxRenderedSide) {
        return size;
    }
    // For example, 4000 x 3000 becomes 2000 x 1500; smaller images are not enlarged.
    return size.scaled(kMaxRenderedSide, kMaxRenderedSide, Qt::KeepAspectRatio);
}

QImage renderImage(const QImage& image, const Snapshot& layers) {
    const QSize target = renderedSize(image.size());
    if (target.isEmpty()) {
        return {};
    }
    QImage canvas(target, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(qreal(target.width()) / image.width(), qreal(target.height()) / image.height());
    painter.drawImage(QPointF(0, 0), image);
    paintSnapshot(painter, layers, image);
    painter.end();
    return canvas;
}

RenderedImage renderJpeg(const QImage& image, const Snapshot& layers, QSize previewSize) {
    const QImage canvas = renderImage(image, layers);
    if (canvas.isNull()) {
        return {};
    }
    // Both only read the canvas: the preview need not wait for the encoder.
    const bool wantPreview = !previewSize.isEmpty();
    QFuture<QImage> preview;
    if (wantPreview) {
        preview = QtConcurrent::run([canvas, previewSize] {
            return canvas.scaled(previewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        });
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    const bool written = writer.write(canvas);
    // Waited for either way: it holds the canvas.
    const QImage fitted = wantPreview ? preview.result() : QImage();
    if (!written) {
        return {};
    }
    return {bytes, canvas.size(), fitted};
}

QFuture<RenderedImage> renderJpegAsync(const QImage& image, const Snapshot& layers, QSize previewSize) {
    return QtConcurrent::run(static_cast<QThreadPool*>(renderThread()),
                             [image, layers, previewSize] { return renderJpeg(image, layers, previewSize); });
}

}  // namespace quibbet::annotation
