#include "welcome_animation.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>
#include <cmath>

namespace quibbet {
namespace {

constexpr int kBox = 128;
constexpr int kLoopMs = 1800;
constexpr int kFramesPerSecond = 30;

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

// One frame, `phase` 0..1 through the loop, on the box's background.
void drawFrame(QPainter& painter, qreal phase, const QColor& background) {
    painter.fillRect(QRect(0, 0, kBox, kBox), background);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kBox / 2.0, kBox / 2.0);
    const qreal turn = phase * 2 * M_PI;

    // Two rings pulse outwards, half a loop apart, fading as they grow.
    for (int ring = 0; ring < 2; ++ring) {
        const qreal t = std::fmod(phase + ring * 0.5, 1.0);
        QColor color(255, 255, 255);
        color.setAlphaF(0.45 * (1.0 - t));
        painter.setPen(QPen(color, 2.5));
        painter.setBrush(Qt::NoBrush);
        const qreal radius = 26 + t * 34;
        painter.drawEllipse(centre, radius, radius);
    }

    // The bug crawls on a small circle; the lens follows it a little late.
    const QPointF bug = centre + QPointF(std::cos(turn) * 7, std::sin(turn) * 5);
    drawBug(painter, bug, 0.9, std::sin(turn * 6));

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
    painter.drawLine(handleStart, handleStart + QPointF(17, 17));
}

// A frame of the strip as an image of its own, sharing the strip's pixels.
QImage frameOf(const QImage& strip, int frame, qreal ratio) {
    const int side = strip.width();
    QImage view(strip.constBits() + static_cast<qsizetype>(frame) * side * strip.bytesPerLine(), side, side,
                strip.bytesPerLine(), strip.format());
    view.setDevicePixelRatio(ratio);
    return view;
}

// Every frame of one loop, top to bottom. Drawn on a worker: painting there
// also keeps the raster engine from handing each shape's spans to other
// threads, which for shapes this small costs more than drawing them.
QImage drawLoop(int frames, qreal ratio, QColor background) {
    const int side = qCeil(kBox * ratio);
    QImage strip(side, side * frames, QImage::Format_RGB32);
    if (strip.isNull()) {
        return {};
    }
    for (int frame = 0; frame < frames; ++frame) {
        QImage view(strip.bits() + static_cast<qsizetype>(frame) * side * strip.bytesPerLine(), side, side,
                    strip.bytesPerLine(), strip.format());
        view.setDevicePixelRatio(ratio);
        QPainter painter(&view);
        drawFrame(painter, static_cast<qreal>(frame) / frames, background);
    }
    strip.setDevicePixelRatio(ratio);
    return strip;
}

}  // namespace

WelcomeAnimation::WelcomeAnimation(QWidget* parent) : QWidget(parent) {
    setFixedSize(kBox, kBox);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every frame covers the whole box, background included.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_ticks.setTimerType(Qt::PreciseTimer);
    // One tick a frame; the frame shown is the one the clock is at, so a late
    // tick skips a frame rather than slowing the loop down.
    connect(&m_ticks, &QTimer::timeout, this, [this] {
        const int frame = static_cast<int>(m_clock.elapsed() % kLoopMs * m_frameCount / kLoopMs);
        if (frame != m_frame) {
            m_frame = frame;
            update();
        }
    });
}

bool WelcomeAnimation::isRunning() const {
    return m_ticks.isActive();
}

bool WelcomeAnimation::framesFit() const {
    return !m_strip.isNull() && m_frameCount > 0 && m_strip.height() == m_strip.width() * m_frameCount &&
           qFuzzyCompare(m_strip.devicePixelRatio(), devicePixelRatioF());
}

void WelcomeAnimation::startDrawingFrames() {
    const qreal ratio = devicePixelRatioF();
    if (m_frameCount <= 0 || m_drawing || framesFit()) {
        return;
    }
    m_strip = QImage();
    // A watcher a drawing: the finished future keeps its result as long as
    // the watcher lives, and the frames should not outlive the screen.
    m_drawing = new QFutureWatcher<QImage>(this);
    connect(m_drawing, &QFutureWatcher<QImage>::finished, this, [this] {
        const QImage strip = m_drawing->future().resultCount() > 0 ? m_drawing->result() : QImage();
        m_drawing->deleteLater();
        m_drawing = nullptr;
        if (isVisible() && !strip.isNull()) {
            m_strip = strip;
            Q_EMIT framesReady();
        }
    });
    m_drawing->setFuture(QtConcurrent::run(drawLoop, m_frameCount, ratio, palette().color(QPalette::Window)));
}

void WelcomeAnimation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Never more frames than the screen shows, and no more than the drawing
    // needs: at 30 a second nothing in it moves more than two pixels a frame.
    const QScreen* shownOn = screen();
    const qreal refresh = shownOn && shownOn->refreshRate() > 1 ? shownOn->refreshRate() : kFramesPerSecond;
    const qreal perSecond = qMin<qreal>(refresh, kFramesPerSecond);
    m_frameCount = qMax(1, qRound(kLoopMs * perSecond / 1000.0));
    m_frame = 0;
    m_clock.start();
    m_ticks.start(qMax(1, kLoopMs / m_frameCount));
}

void WelcomeAnimation::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_ticks.stop();
    // Three and a half megabytes; drawn again if shown again.
    m_strip = QImage();
}

void WelcomeAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int frame = qMax(0, m_frame);
    if (framesFit()) {
        painter.drawImage(QPointF(0, 0), frameOf(m_strip, frame, devicePixelRatioF()));
        return;
    }
    drawFrame(painter, m_frameCount > 0 ? static_cast<qreal>(frame) / m_frameCount : 0.0,
              palette().color(QPalette::Window));
    // The loop is drawn once the first frame is on screen, so it does not
    // delay that one.
    startDrawingFrames();
}

}  // namespace quibbet
