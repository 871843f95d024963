#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

// The two screens the recording benchmark records, each the same picture for
// the same frame number on every run:
//   still     a program's window as a bug report shows one: a tool bar, a
//             list, paragraphs of 9 to 12 point text, a log in a fixed-width
//             font, a table of small figures; drawn once.
//   changing  the same page scrolling 7 pixels a frame over a background whose
//             colours move, so every pixel changes in every frame, and the
//             frame's number in a row of 16 black or white squares at the top
//             left (most significant first), which the benchmark reads back
//             from the movie to tell which frames it holds.
namespace recording_bench {

constexpr int kFramesPerSecond = 30;
constexpr int kStampBits = 16;
constexpr int kStampSquare = 32;

// The page of text both screens show, `size` wide and high.
QImage pageImage(QSize size, bool opaque);

// The frame number a row of stamp squares stands for, from their mean grey
// levels (0 to 255), or -1 when a square is neither black nor white.
int stampOf(const unsigned char* greys);

// A full-screen window showing one of the screens. The changing one paints
// the frame of each 1/30 s slot since it was shown, and writes "painted N T" on
// standard output for each frame N it has handed to the display, T the time
// in milliseconds since the epoch.
class ScreenWindow : public QWidget {
public:
    explicit ScreenWindow(bool changing);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void nextFrame();

    bool m_changing;
    QImage m_page;
    qint64 m_startMs = -1;
    int m_frame = 0;
    bool m_shown = false;
};

}  // namespace recording_bench
