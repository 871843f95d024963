#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QSize>

#include "layer.h"

namespace quibbet::annotation {

inline constexpr int kMaxRenderedSide = 2000;
inline constexpr int kJpegQuality = 100;

struct RenderedImage {
    QByteArray jpeg;
    QSize size;
    QImage preview;  // the result fitted into the requested preview size, if any
};

// The image with its layers painted on it, scaled down (aspect kept) to fit
// 2000 x 2000 pixels; null for an empty image. Pure work on values, safe on
// any thread.
QImage renderImage(const QImage& image, const Snapshot& layers);
// The same as JPEG, quality 100. A preview, when asked for, is scaled on a
// second worker while the encoder runs.
RenderedImage renderJpeg(const QImage& image, const Snapshot& layers, QSize previewSize = QSize());
// The same on a worker thread, so the UI thread never waits for the encoder.
QFuture<RenderedImage> renderJpegAsync(const QImage& image, const Snapshot& layers,
                                       QSize previewSize = QSize());

// The size an image of `size` is rendered at.
QSize renderedSize(QSize size);

}  // namespace quibbet::annotation
