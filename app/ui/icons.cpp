/*
 * Turns the app's bundled SVG and PNG assets into pixmaps that fit the screen's pixel density. The
 * two functions share no state: one recolours what it draws, the other at most shrinks it.
 */
#include "icons.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace quibbet::ui {

QPixmap tintedIcon(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    QSvgRenderer renderer(QStringLiteral(":/assets/") + name + QStringLiteral(".svg"));
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    // SourceIn keeps the alpha already drawn and replaces only the colour, so the fill tints the
    // strokes and their soft edges and leaves the rest transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    // Set last, because the painting above works in device pixels: size 24 at ratio 1.5 is drawn
    // as 36 pixels and shown at 24.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QPixmap bundledPicture(const QString& name, QSize shownSize) {
    QImageReader reader(QStringLiteral(":/assets/") + name + QStringLiteral(".png"), "png");
    reader.setAutoDetectImageFormat(false);
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    const QSize stored = reader.size();
    if (shownSize.isValid() && stored.isValid()) {
        const QSize wanted = stored.scaled(shownSize * ratio, Qt::KeepAspectRatio);
        // Only ever shrinks: a stored 400 x 200 shown at 100 x 100 with ratio 2 is decoded at 200
        // x 100.
        if (wanted.width() < stored.width()) {
            reader.setScaledSize(wanted);
        }
    }
    QPixmap picture = QPixmap::fromImage(reader.read());
    if (shownSize.isValid()) {
        picture.setDevicePixelRatio(ratio);
    }
    return picture;
}

}  // namespace quibbet::ui
