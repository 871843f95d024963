#pragma once

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace quibbet {

// The welcome animation: the app's lens sweeps over a small bug while rings
// pulse out from it, drawn live in a 128 x 128 box.
//
// One loop is drawn once, off the UI thread, into a strip of frames; after
// that a frame is a copy of 64 KB. Until the strip is ready the frames are
// drawn as they come.
class WelcomeAnimation : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeAnimation(QWidget* parent = nullptr);

    bool isRunning() const;
    // Frames in one loop, and whether they have all been drawn.
    int frameCount() const { return m_frameCount; }
    bool hasFrames() const { return framesFit(); }

Q_SIGNALS:
    void framesReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startDrawingFrames();
    bool framesFit() const;

    int m_frameCount = 0;
    int m_frame = -1;
    QTimer m_ticks;
    QElapsedTimer m_clock;
    QImage m_strip;
    QFutureWatcher<QImage>* m_drawing = nullptr;
};

}  // namespace quibbet
