/*
 * Renders a bundled SVG onto a transparent pixmap and then recolours the drawn shape with one flat
 * colour.
 */
#include "icons.h"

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
    // SourceIn keeps the alpha already drawn and replaces only the colour, so antialiased edges
    // stay soft.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace quibbet::ui
