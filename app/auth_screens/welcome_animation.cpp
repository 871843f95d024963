/*
 * Draws a looping scene of a wiggling bug, a lens that trails it and two fading rings. A
 * QVariantAnimation runs a phase from 0 to 1, and each change stores it and asks for a repaint.
 * paintEvent() works out every position from that phase alone, so no other state is carried from
 * frame to frame. Showing the widget starts the loop and hiding it stops it.
 */
#include "welcome_animation.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QtMath>

namespace quibbet {
namespace {

constexpr int kBox = 128;
constexpr int kLoopMs = 1800;

// The bug under the lens: body, head and three legs a side.
void drawBug(QPainter& painter, QPointF centre, qreal scale, qreal wiggle) {
    // Saving and restoring keeps the shift and scale away from the lens, which is drawn with the
    // same painter afterwards.
    painter.save();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(0, 3), 8.5, 11);
    painter.drawEllipse(QPointF(0, -10.5), 5, 5);
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    for (int side : {-1, 1}) {
        for (int leg = 0; leg < 3; ++leg) {
            const qreal y = -3 + leg * 6;
            // Neighbouring legs swing against each other: with a wiggle of 1, the first and third
            // move by 2.5 and the middle one by -2.5.
            const qreal swing = (leg % 2 == 0 ? wiggle : -wiggle) * 2.5;
            painter.drawLine(QPointF(side * 7, y), QPointF(side * 13, y - 3 + swing));
        }
    }
    painter.restore();
}

}  // namespace

WelcomeAnimation::WelcomeAnimation(QWidget* parent) : QWidget(parent), m_loop(new QVariantAnimation(this)) {
    setFixedSize(kBox, kBox);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(kLoopMs);
    // A count of -1 repeats until stop() is called.
    m_loop->setLoopCount(-1);
    connect(m_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toReal();
        update();
    });
}

bool WelcomeAnimation::isRunning() const {
    return m_loop->state() == QAbstractAnimation::Running;
}

void WelcomeAnimation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Starting a stopped animation begins at 0 again, so after each hide the scene plays from its
    // first frame.
    m_loop->start();
}

void WelcomeAnimation::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Without this the loop would keep ticking and asking for repaints of a hidden widget.
    m_loop->stop();
}

void WelcomeAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kBox / 2.0, kBox / 2.0);
    const qreal turn = m_phase * 2 * M_PI;

    // Two rings pulse outwards, half a loop apart, fading as they grow.
    for (int ring = 0; ring < 2; ++ring) {
        // At phase 0.25 the rings stand at 0.25 and 0.75, with radii 34.5 and 51.5. The radius
        // stays below 60, so even with its pen a ring fits the 64 pixels from centre to edge.
        const qreal t = std::fmod(m_phase + ring * 0.5, 1.0);
        QColor color(255, 255, 255);
        color.setAlphaF(0.45 * (1.0 - t));
        painter.setPen(QPen(color, 2.5));
        painter.setBrush(Qt::NoBrush);
        const qreal radius = 26 + t * 34;
        painter.drawEllipse(centre, radius, radius);
    }

    // The bug crawls on a small circle; the lens follows it a little late.
    const QPointF bug = centre + QPointF(std::cos(turn) * 7, std::sin(turn) * 5);
    // A whole number of wiggles per turn, here six, makes the legs meet their starting position
    // when the phase jumps from 1 back to 0.
    drawBug(painter, bug, 0.9, std::sin(turn * 6));

    // The 0.6 radians are about a tenth of a turn, or some 170 ms of the 1800 ms loop.
    const qreal lag = turn - 0.6;
    const QPointF lens = centre + QPointF(std::cos(lag) * 9, std::sin(lag) * 7) + QPointF(-2, -2);
    const qreal lensRadius = 25;
    QColor glass(255, 255, 255);
    glass.setAlphaF(0.14);
    painter.setBrush(glass);
    painter.setPen(QPen(Qt::white, 7));
    painter.drawEllipse(lens, lensRadius, lensRadius);
    // The handle points to the lower right, like the app icon's.
    const QPointF handleStart = lens + QPointF(lensRadius * 0.72, lensRadius * 0.72);
    painter.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap));
    // At the lens's rightmost point the handle ends at x = 106 and its round cap near 110, still
    // inside the 128-pixel box.
    painter.drawLine(handleStart, handleStart + QPointF(17, 17));
}

}  // namespace quibbet
