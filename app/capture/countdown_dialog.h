#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <memory>

namespace rlottie {
class Animation;
}

namespace quibbet {

// Draws frames of a Lottie animation (rendered by rlottie) in a square.
class LottieView : public QWidget {
    Q_OBJECT
public:
    explicit LottieView(QWidget* parent = nullptr);
    ~LottieView() override;

    // false when the data is not an animation rlottie can play.
    bool load(const QByteArray& json, const QString& cacheKey);
    bool isLoaded() const { return m_animation != nullptr; }
    // The animation's own length, from its frame count and frame rate.
    int durationMs() const;
    double frameRate() const;
    int frameCount() const;
    void showFrame(int frame);
    int currentFrame() const { return m_frame; }
    // The frame as drawn (tests look at it).
    QImage renderFrame(int frame, QSize size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<rlottie::Animation> m_animation;
    int m_frame = 0;
};

// Counts "3, 2, 1" before a recording starts. Plays the animation once at its
// own speed and closes itself at the end; the user cannot dismiss it.
class CountdownDialog : public QDialog {
    Q_OBJECT
public:
    explicit CountdownDialog(QWidget* parent);

    // Shows the dialog and resolves once it has closed itself.
    static QCoro::Task<void> play(QWidget* parent);
    // Plays faster (tests); 1 is the animation's own speed.
    static void setSpeedFactor(double factor);

    LottieView* animationView() const { return m_view; }

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tick();

    LottieView* m_view;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_durationMs = 0;
};

}  // namespace quibbet
