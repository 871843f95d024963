/*
 * Paints an icon by name as strokes on a 24 x 24 grid and packs it for normal and high-density
 * screens. toolIcon scales the grid to the wanted size, has drawIcon paint it once for each pixel
 * ratio, then derives the disabled picture from the finished pixmap. Names are matched one by one,
 * and an unmatched one gives a transparent icon rather than an error, so a new name needs its own
 * branch here.
 */
#include "tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quibbet::annotation {
namespace {

// Draws on a 24 x 24 grid.
void drawIcon(QPainter& p, const QString& name, const QColor& color) {
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Uses whatever pen the painter holds at the call, so a branch must set a special pen first.
    const auto lines = [&](std::initializer_list<QLineF> list) {
        for (const QLineF& l : list) {
            p.drawLine(l);
        }
    };
    if (name == QLatin1String("back")) {
        lines({{20, 12, 4, 12}, {4, 12, 11, 5}, {4, 12, 11, 19}});
    } else if (name == QLatin1String("undo") || name == QLatin1String("redo")) {
        // Redo is undo mirrored: x becomes 24 - x, so the arrow tip at 5 lands at 19. The
        // mirroring stays on the painter, which toolIcon ends after one icon.
        if (name == QLatin1String("redo")) {
            p.translate(24, 0);
            p.scale(-1, 1);
        }
        QPainterPath arc(QPointF(5, 10));
        arc.lineTo(14, 10);
        arc.cubicTo(22, 10, 22, 20, 14, 20);
        arc.lineTo(9, 20);
        p.drawPath(arc);
        lines({{5, 10, 9, 6}, {5, 10, 9, 14}});
    } else if (name == QLatin1String("done")) {
        lines({{4, 13, 9, 18}, {9, 18, 20, 6}});
    } else if (name == QLatin1String("close") || name == QLatin1String("remove")) {
        lines({{6, 6, 18, 18}, {18, 6, 6, 18}});
    } else if (name == QLatin1String("edit")) {
        QPainterPath pencil(QPointF(5, 19));
        pencil.lineTo(6, 15);
        pencil.lineTo(16, 5);
        pencil.lineTo(19, 8);
        pencil.lineTo(9, 18);
        pencil.closeSubpath();
        p.drawPath(pencil);
    } else if (name == QLatin1String("width")) {
        for (int i = 0; i < 3; ++i) {
            // Widths 1, 2.5 and 4 from top to bottom, at y 6, 12 and 18.
            p.setPen(QPen(color, 1 + i * 1.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QLineF(5, 6 + i * 6, 19, 6 + i * 6));
        }
    } else if (name.startsWith(QLatin1String("fill-"))) {
        if (name == QLatin1String("fill-on")) {
            p.setBrush(color);
        }
        p.drawRoundedRect(QRectF(5, 5, 14, 14), 3, 3);
    } else if (name.startsWith(QLatin1String("align-"))) {
        // Four text lines alternating long and short. The short one, 9 wide, starts at 5 for left,
        // 7.5 for centre and 10 for right, so it ends at 14, 16.5 or 19.
        const qreal widths[] = {14, 9, 14, 9};
        for (int i = 0; i < 4; ++i) {
            const qreal w = widths[i];
            qreal x = 5;
            if (name == QLatin1String("align-center")) {
                x = 12 - w / 2;
            } else if (name == QLatin1String("align-right")) {
                x = 19 - w;
            }
            p.drawLine(QLineF(x, 6 + i * 4, x + w, 6 + i * 4));
        }
    } else if (name.startsWith(QLatin1String("background-"))) {
        if (name == QLatin1String("background-on")) {
            p.setBrush(color);
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 3, 3);
            // The T is drawn after the box and in black, since the icon colour would vanish on a
            // box filled with it.
            p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
        } else {
            p.drawRoundedRect(QRectF(3, 5, 18, 14), 3, 3);
        }
        lines({{8, 9, 16, 9}, {12, 9, 12, 16}});
    } else if (name == QLatin1String("draw") || name == QLatin1String("freestyle")) {
        QPainterPath squiggle(QPointF(4, 17));
        squiggle.cubicTo(8, 4, 12, 22, 20, 7);
        p.drawPath(squiggle);
    } else if (name == QLatin1String("text")) {
        lines({{6, 6, 18, 6}, {12, 6, 12, 19}});
    } else if (name == QLatin1String("arrow")) {
        lines({{5, 19, 19, 5}, {19, 5, 11, 6}, {19, 5, 18, 13}});
    } else if (name == QLatin1String("line")) {
        lines({{5, 19, 19, 5}});
    } else if (name == QLatin1String("dash-line")) {
        // Flat caps keep the gaps open; round ones would extend each dash into them.
        p.setPen(QPen(color, 2, Qt::DashLine, Qt::FlatCap));
        lines({{5, 19, 19, 5}});
    } else if (name == QLatin1String("rectangle")) {
        p.drawRect(QRectF(4, 6, 16, 12));
    } else if (name == QLatin1String("circle")) {
        p.drawEllipse(QRectF(4, 4, 16, 16));
    } else if (name == QLatin1String("redact")) {
        // A box with a bar of "text" blacked out.
        p.drawRect(QRectF(3, 6, 18, 12));
        p.fillRect(QRectF(6, 10, 12, 4), color);
    } else if (name == QLatin1String("solid")) {
        p.setBrush(color);
        p.drawRect(QRectF(5, 5, 14, 14));
    } else if (name == QLatin1String("pixelate")) {
        p.drawRect(QRectF(4, 4, 16, 16));
        p.fillRect(QRectF(4, 4, 8, 8), color);
        p.fillRect(QRectF(12, 12, 8, 8), color);
    } else if (name == QLatin1String("resize")) {
        lines({{7, 17, 17, 7}, {17, 7, 11, 7}, {17, 7, 17, 13}, {7, 17, 13, 17}, {7, 17, 7, 11}});
    }
}

}  // namespace

QIcon toolIcon(const QString& name, const QColor& color, int size) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // At size 24 this makes 24 x 24 and 48 x 48 pixels. With the ratio set before the painter
        // opens, both are drawn in the same logical coordinates.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 24.0, size / 24.0);
        drawIcon(painter, name, color);
        // Painting must end before the pixmap is handed to the icon and read again below.
        painter.end();
        icon.addPixmap(pixmap);
        // The style's own disabled look leaves a white icon white: a button
        // that cannot be used shows the icon at a third of its strength.
        QPixmap dimmed(pixmap.size());
        dimmed.setDevicePixelRatio(ratio);
        dimmed.fill(Qt::transparent);
        QPainter faint(&dimmed);
        faint.setOpacity(0.35);
        // The pixmap carries its ratio, so drawn at the origin it covers the dimmed one exactly.
        faint.drawPixmap(0, 0, pixmap);
        faint.end();
        icon.addPixmap(dimmed, QIcon::Disabled);
    }
    return icon;
}

}  // namespace quibbet::annotation
