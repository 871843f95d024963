/*
 * Shows the countdown before a recording, as a Lottie animation inside a modal dialog. The dialog
 * loads the animation in its constructor and takes its length from it, or a fixed length if
 * loading fails. The first show starts a clock and a timer; each tick turns the elapsed time into
 * a frame number for LottieView, which renders it when painted. Once the time is up, tick accepts
 * the dialog, and this lets the coroutine in play go on.
 */
#include "countdown_dialog.h"

#include <rlottie.h>

#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/logging.h"
#include "tray/hot_key_controller.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"

namespace quibbet {
namespace {

constexpr int kAnimationSide = 200;
// Each digit's ring grows to 130 % of the animation's canvas as it comes in:
// the view leaves room around the canvas so that the ring is never cut.
constexpr int kViewSide = kAnimationSide * 13 / 10 + 2;
// When the animation cannot be loaded the dialog still counts the same three seconds.
constexpr int kFallbackDurationMs = 3000;

// Shared by all countdown dialogs. It scales both the timer interval and the elapsed time, so the
// animation and the dialog's end stay in step.
double s_speedFactor = 1.0;

}  // namespace

LottieView::LottieView(QWidget* parent) : QWidget(parent) {
    setFixedSize(kViewSide, kViewSide);
}

LottieView::~LottieView() = default;

bool LottieView::load(const QByteArray& json, const QString& cacheKey) {
    // The final false turns off rlottie's model cache, so each load parses the data given.
    m_animation = rlottie::Animation::loadFromData(json.toStdString(), cacheKey.toStdString(), "", false);
    m_frame = 0;
    return m_animation && m_animation->totalFrame() > 0 && m_animation->frameRate() > 0;
}

// rlottie gives the length in seconds; 3.0 becomes 3000. Without an animation the answer is 0.
int LottieView::durationMs() const {
    return m_animation ? static_cast<int>(std::lround(m_animation->duration() * 1000.0)) : 0;
}

double LottieView::frameRate() const {
    return m_animation ? m_animation->frameRate() : 0;
}

int LottieView::frameCount() const {
    return m_animation ? static_cast<int>(m_animation->totalFrame()) : 0;
}

void LottieView::showFrame(int frame) {
    // Ticks can come more than once within a frame; the same number again causes no repaint.
    if (frame != m_frame) {
        m_frame = frame;
        update();
    }
}

QImage LottieView::renderFrame(int frame, QSize size) const {
    // Starts fully transparent, and stays so when no animation is loaded.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (m_animation) {
        // rlottie writes premultiplied ARGB words, the layout of this format.
        rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), static_cast<size_t>(size.width()),
                                 static_cast<size_t>(size.height()),
                                 static_cast<size_t>(image.bytesPerLine()));
        // A number past the end draws the last frame: with 90 frames, 95 becomes 89.
        m_animation->renderSync(static_cast<size_t>(std::clamp(frame, 0, frameCount() - 1)), surface);
    }
    return image;
}

void LottieView::paintEvent(QPaintEvent*) {
    if (!m_animation) {
        return;
    }
    // Renders at the screen's real pixels to stay sharp: at a ratio of 2 the image is 400 by 400,
    // and setting the ratio on it makes it cover 200 by 200 logical units.
    const qreal ratio = devicePixelRatioF();
    QImage frame = renderFrame(m_frame, QSize(kAnimationSide, kAnimationSide) * ratio);
    frame.setDevicePixelRatio(ratio);
    QPainter painter(this);
    // Centres the canvas in the view: (262 - 200) / 2 leaves 31 on each side.
    const int inset = (kViewSide - kAnimationSide) / 2;
    painter.drawImage(inset, inset, frame);
}

CountdownDialog::CountdownDialog(QWidget* parent) : QDialog(parent), m_view(new LottieView(this)) {
    setObjectName(QStringLiteral("countdownDialog"));
    setModal(true);
    // No close button: the countdown ends by itself.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(tr("Recording will start in: "));
    setStyleSheet(QStringLiteral("QDialog { background: white; } QLabel { color: black; }"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->setSpacing(12);
    auto* heading = new QLabel(tr("Recording will start in: "), this);
    heading->setObjectName(QStringLiteral("heading"));
    heading->setFont(ui::Fonts::font(18, QFont::Medium));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    layout->addWidget(m_view, 0, Qt::AlignCenter);
    auto* hint = new QLabel(
        tr("Stop the recording in app or by pressing %1").arg(HotKeyController::stopShortcutText()), this);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setFont(ui::Fonts::font(14));
    hint->setAlignment(Qt::AlignCenter);
    layout->addWidget(hint);

    QFile asset(QStringLiteral(":/assets/threetwoone_animation.json"));
    // If the asset cannot be opened, load gets empty data and the result is handled by the same
    // check as a broken animation.
    const QByteArray json = asset.open(QIODevice::ReadOnly) ? asset.readAll() : QByteArray();
    if (m_view->load(json, QStringLiteral("threetwoone_animation"))) {
        m_durationMs = m_view->durationMs();
    } else {
        qCWarning(lcCapture) << "The countdown animation could not be loaded";
        m_durationMs = kFallbackDurationMs;
    }
    // Frame intervals are only some tens of milliseconds, too short for the drift a coarse timer
    // allows.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CountdownDialog::tick);
}

void CountdownDialog::setSpeedFactor(double factor) {
    // Zero or a negative factor falls back to normal speed, because showEvent divides by it.
    s_speedFactor = factor > 0 ? factor : 1.0;
}

void CountdownDialog::reject() {
    // Neither Escape nor a click elsewhere ends the countdown.
}

void CountdownDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog hidden and shown again goes on with its countdown instead of starting over.
    if (!m_clock.isValid()) {
        m_clock.start();
        const double rate = m_view->isLoaded() ? m_view->frameRate() : 30.0;
        // One tick per frame: 30 frames a second gives 33 ms, and a factor of 10 gives 3 ms. The
        // floor of 1 keeps a high factor from producing a zero interval, which would fire without
        // pause.
        m_timer.start(std::max(1, static_cast<int>(1000.0 / rate / s_speedFactor)));
    }
}

void CountdownDialog::tick() {
    // Progress comes from the clock and not from counting ticks, so late ticks skip frames but do
    // not lengthen the countdown.
    const double elapsedMs = static_cast<double>(m_clock.elapsed()) * s_speedFactor;
    if (elapsedMs >= m_durationMs) {
        m_timer.stop();
        if (m_view->isLoaded()) {
            m_view->showFrame(m_view->frameCount() - 1);
        }
        // Closes through accept because reject is overridden to do nothing.
        accept();
        return;
    }
    if (m_view->isLoaded()) {
        // At 30 frames a second, 1500 ms gives frame 45.
        m_view->showFrame(static_cast<int>(elapsedMs * m_view->frameRate() / 1000.0));
    }
}

QCoro::Task<void> CountdownDialog::play(QWidget* parent) {
    QCoro::Task<int> running = ui::Dialogs::run(new CountdownDialog(parent));
    co_await running;
}

}  // namespace quibbet
