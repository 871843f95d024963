/*
 * Draws a three-quarter arc whose start angle follows an endless animation of one turn per second.
 * Showing the widget starts the animation and hiding it stops it; each value is stored in m_angle
 * and triggers a repaint.
 */
#include "progress_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace quibbet::ui {

ProgressSpinner::ProgressSpinner(int size, QColor color, QWidget* parent)
    : QWidget(parent), m_color(std::move(color)), m_turn(new QVariantAnimation(this)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    // Growing values turn the arc clockwise: 90 degrees becomes a start of -1440 in paintEvent().
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toReal();
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_turn->start();
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    m_turn->stop();
    QWidget::hideEvent(event);
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A size of 36 gives a stroke of 3.6, and sizes under 30 keep 3. The box is inset by a whole
    // stroke because the pen reaches half its width beyond the arc.
    const qreal stroke = qMax(3.0, width() / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    QPen pen(m_color, stroke, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Qt angles are in sixteenths of a degree, counter-clockwise.
    painter.drawArc(box, int(-m_angle * 16), 270 * 16);
}

}  // namespace quibbet::ui
