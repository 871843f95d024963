/*
 * Draws a vertical gradient and picks colours from it by the height of the pointer. The same stop
 * table feeds the painted gradient and colorAt, so the colour picked matches the one shown. A
 * press or left-button drag goes through pickAt, which stores fraction and colour, repaints and
 * emits colorChanged; setColor changes the colour without emitting.
 */
#include "color_bar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

namespace quibbet::annotation {
namespace {

struct Stop {
    qreal at;
    QRgb color;
};
// Positions must rise strictly from 0 to 1, because colorAt divides by the distance between
// neighbours.
constexpr Stop kStops[] = {
    {0.0, 0xFFFFFFFF},  {0.06, 0xFFFF0000}, {0.22, 0xFFFFFF00}, {0.38, 0xFF00FF00}, {0.54, 0xFF00FFFF},
    {0.70, 0xFF0000FF}, {0.86, 0xFFFF00FF}, {0.94, 0xFF808080}, {1.0, 0xFF000000},
};

}  // namespace

ColorBar::ColorBar(QWidget* parent) : QWidget(parent), m_color(Qt::red) {
    setCursor(Qt::PointingHandCursor);
    setMaximumHeight(kMaxHeight);
    setFixedWidth(28);
    setToolTip(tr("Colour"));
}

void ColorBar::setColor(const QColor& color) {
    m_color = color;
    // No place on the strip is searched for the colour; a negative fraction tells paintEvent there
    // is none.
    m_fraction = -1;
    update();
}

QColor ColorBar::colorAt(qreal fraction) {
    fraction = std::clamp<qreal>(fraction, 0, 1);
    for (size_t i = 1; i < std::size(kStops); ++i) {
        if (fraction <= kStops[i].at) {
            const Stop& a = kStops[i - 1];
            const Stop& b = kStops[i];
            // A fraction of 0.14 lies between red at 0.06 and yellow at 0.22: t is 0.08 / 0.16 =
            // 0.5, which gives full red, half green and no blue.
            const qreal t = (fraction - a.at) / (b.at - a.at);
            const QColor ca = QColor::fromRgba(a.color);
            const QColor cb = QColor::fromRgba(b.color);
            return QColor::fromRgbF(ca.redF() + (cb.redF() - ca.redF()) * t,
                                    ca.greenF() + (cb.greenF() - ca.greenF()) * t,
                                    ca.blueF() + (cb.blueF() - ca.blueF()) * t);
        }
    }
    return Qt::black;
}

QRectF ColorBar::strip() const {
    return QRectF(rect()).adjusted(6, 6, -6, -6);
}

void ColorBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = strip();
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    for (const Stop& stop : kStops) {
        gradient.setColorAt(stop.at, QColor::fromRgba(stop.color));
    }
    painter.setPen(QPen(QColor(255, 255, 255, 160), 1));
    painter.setBrush(gradient);
    painter.drawRoundedRect(area, area.width() / 2, area.width() / 2);
    // The current colour as a ring on the strip, or at the top when it was set from outside.
    const qreal y = m_fraction >= 0 ? area.top() + m_fraction * area.height() : area.top() + 8;
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(m_color);
    painter.drawEllipse(QPointF(area.center().x(), y), 9, 9);
}

void ColorBar::mousePressEvent(QMouseEvent* event) {
    pickAt(event->position().y());
}

void ColorBar::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        pickAt(event->position().y());
    }
}

void ColorBar::pickAt(qreal y) {
    const QRectF area = strip();
    // The divisor stays at least 1 even when the widget is no taller than the insets, and a drag
    // past either end holds that end's colour.
    m_fraction = std::clamp<qreal>((y - area.top()) / std::max<qreal>(1, area.height()), 0, 1);
    m_color = colorAt(m_fraction);
    update();
    Q_EMIT colorChanged(m_color);
}

}  // namespace quibbet::annotation
