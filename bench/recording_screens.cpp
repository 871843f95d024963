/*
 * Draws the window that the benchmark records, either one still page or the same page scrolling
 * over a moving gradient, and reads back the frame number painted into it. The page is rendered
 * once per resize, so a paint only copies from it. On the changing screen a chain of single-shot
 * timers derives the frame number from the clock, repaints and reports the number on stdout, while
 * the paint encodes it as black and white squares. stampOf decodes those squares from a movie's
 * pixels, so its bit order and the painting's must stay the same.
 */
#include "recording_screens.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace recording_bench {
namespace {

constexpr int kScrollPerFrame = 7;

const char* const kParagraph =
    "Steps to reproduce: open the invoice list, filter by \"Overdue\", sort by the due date and press "
    "Export. Expected: a CSV file with 42 rows. Actual: the export button stays grey and the status line "
    "reads \"Exporting 0 of 42\" until the window is closed.";

const char* const kLog[] = {
    "2024-05-14 09:31:02.114 INFO  invoices.list  loaded 42 rows in 183 ms (cache: miss)",
    "2024-05-14 09:31:04.870 DEBUG invoices.sort  key=due_date order=asc stable=true",
    "2024-05-14 09:31:05.002 WARN  export.csv     queue full (capacity 16), retrying in 250 ms",
    "2024-05-14 09:31:05.253 ERROR export.csv     worker 3 exited: std::bad_alloc at 0x7f3a1c02",
    "2024-05-14 09:31:05.254 INFO  ui.status      \"Exporting 0 of 42\"",
};

// Everything sits at fixed pixel positions, and the painter clips what falls outside the image.
// Only the number of blocks follows the height.
void drawPage(QPainter& painter, QSize size) {
    const QFont body(QStringLiteral("DejaVu Sans"), 10);
    const QFont small(QStringLiteral("DejaVu Sans"), 9);
    const QFont heading(QStringLiteral("DejaVu Sans"), 12, QFont::Bold);
    const QFont mono(QStringLiteral("DejaVu Sans Mono"), 10);
    // Tool bar with labelled buttons.
    painter.fillRect(QRect(0, 40, size.width(), 44), QColor(0x59, 0x5f, 0xf0));
    painter.setFont(body);
    const QStringList tools{"File", "Edit", "View", "Invoices", "Export", "Settings", "Help"};
    for (int i = 0; i < tools.size(); ++i) {
        const QRect button(560 + i * 110, 48, 100, 28);
        painter.fillRect(button, QColor(255, 255, 255, 40));
        painter.setPen(Qt::white);
        painter.drawText(button, Qt::AlignCenter, tools.at(i));
    }
    // A list of entries down the left.
    painter.setPen(QColor(40, 40, 40));
    for (int row = 0; row < 60; ++row) {
        const int y = 110 + row * 32;
        if (row % 7 == 3) {
            painter.fillRect(QRect(0, y - 4, 300, 30), QColor(220, 224, 255));
        }
        painter.setFont(body);
        painter.drawText(QPoint(16, y + 14), QStringLiteral("INV-%1  Acme GmbH").arg(10240 + row * 37));
        painter.setFont(small);
        painter.setPen(QColor(110, 110, 110));
        painter.drawText(QPoint(16, y + 26), QStringLiteral("due %1.06.2024 · €%2.%3")
                                                 .arg(1 + row % 28)
                                                 .arg(100 + row * 13)
                                                 .arg(row * 7 % 100, 2, 10, QLatin1Char('0')));
        // Back to the dark pen, or the next row's first line would come out in the grey of the due
        // date.
        painter.setPen(QColor(40, 40, 40));
    }
    // Paragraphs, a log and a table in the main area, again and again down the page.
    for (int block = 0; block * 520 < size.height(); ++block) {
        const int top = 110 + block * 520;
        painter.setFont(heading);
        painter.setPen(QColor(20, 20, 20));
        painter.drawText(QPoint(340, top + 16),
                         QStringLiteral("Export stays grey after sorting (#%1)").arg(4711 + block));
        painter.setFont(body);
        painter.drawText(QRect(340, top + 28, 760, 90), Qt::TextWordWrap, QString::fromUtf8(kParagraph));
        painter.setFont(small);
        painter.setPen(QColor(100, 100, 100));
        painter.drawText(
            QRect(340, top + 120, 760, 40), Qt::TextWordWrap,
            QStringLiteral("Reported by j.doe@example.com · Linux 6.1 · build 2.14.3 (a1b2c3d) · "
                           "screen 1920 × 1080 at 100 %"));
        painter.fillRect(QRect(340, top + 160, 1540, 124), QColor(30, 32, 40));
        painter.setFont(mono);
        painter.setPen(QColor(200, 230, 200));
        // The bound has to match the number of entries in kLog.
        for (int line = 0; line < 5; ++line) {
            painter.drawText(QPoint(352, top + 182 + line * 22), QString::fromUtf8(kLog[line]));
        }
        painter.setFont(body);
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                const QRect cell(340 + column * 190, top + 300 + row * 26, 190, 26);
                painter.setPen(QColor(200, 200, 200));
                painter.drawRect(cell);
                painter.setPen(column == 7 && row % 3 == 0 ? QColor(200, 30, 30) : QColor(30, 30, 30));
                painter.drawText(
                    cell.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignRight,
                    QStringLiteral("%1.%2").arg(row * 131 + column * 17).arg((row + column) % 10));
            }
        }
    }
}

}  // namespace

QImage pageImage(QSize size, bool opaque) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The translucent fill lets the gradient through at about a third (alpha 170 of 255), so the
    // background between the texts changes too. The opaque one hides whatever lies under the page.
    image.fill(opaque ? QColor(250, 250, 250) : QColor(255, 255, 255, 170));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawPage(painter, size);
    return image;
}

// Expects kStampBits grey values, highest bit first: dark, light, light at the end of an otherwise
// dark row gives binary 011, or 3. A grey from 97 to 159 belongs to neither colour, as when two
// frames are blended, and makes the whole stamp -1, which the caller skips rather than counting a
// wrong number.
int stampOf(const unsigned char* greys) {
    int value = 0;
    for (int bit = 0; bit < kStampBits; ++bit) {
        const int grey = greys[bit];
        if (grey > 96 && grey < 160) {
            return -1;
        }
        value = value << 1 | (grey >= 160 ? 1 : 0);
    }
    return value;
}

ScreenWindow::ScreenWindow(bool changing) : m_changing(changing) {
    // With these two attributes Qt clears nothing before a paint, so paintEvent has to cover the
    // whole window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::BlankCursor);
}

void ScreenWindow::resizeEvent(QResizeEvent*) {
    // Twice the window's height, so a scrolled view of it is one copy.
    m_page = pageImage(QSize(width(), height() * 2), !m_changing);
}

void ScreenWindow::showEvent(QShowEvent*) {
    // The check on m_startMs keeps a second show event from starting another chain of timers
    // beside the first.
    if (m_changing && m_startMs < 0) {
        m_startMs = QDateTime::currentMSecsSinceEpoch();
        QTimer::singleShot(0, this, [this] { nextFrame(); });
    }
}

// The number comes from elapsed time, not from a count of paints, so a slow paint skips numbers
// instead of delaying later ones. At 30 a second, 100 ms gives frame 3 and the next call is due at
// 4 × 1000 / 30 + 1 = 134 ms, which gives frame 4. At 133 ms the division would still give 3 and
// the frame would be painted twice.
void ScreenWindow::nextFrame() {
    const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - m_startMs;
    m_frame = int(elapsed * kFramesPerSecond / 1000);
    // Unlike update(), this paints before it returns, so the time printed next is taken after the
    // drawing.
    repaint();
    std::printf("painted %d %lld\n", m_frame, QDateTime::currentMSecsSinceEpoch());
    // Stdout is a pipe here and would otherwise hold lines back in its buffer, while the benchmark
    // waits only briefly for them.
    std::fflush(stdout);
    // The next slot's start, a millisecond in.
    const qint64 next = (qint64(m_frame) + 1) * 1000 / kFramesPerSecond + 1;
    // When the slot has already begun, the delay is 0 and not negative.
    QTimer::singleShot(int(qMax<qint64>(0, next - (QDateTime::currentMSecsSinceEpoch() - m_startMs))),
                       Qt::PreciseTimer, this, [this] { nextFrame(); });
}

void ScreenWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // True only for the first paint. The zero timer holds the message until this paint event has
    // returned to the event loop.
    if (!std::exchange(m_shown, true)) {
        // After this first picture, the benchmark may start recording.
        QTimer::singleShot(0, this, [] {
            std::printf("shown\n");
            std::fflush(stdout);
        });
    }
    if (!m_changing) {
        painter.drawImage(0, 0, m_page);
        return;
    }
    const int hue = (m_frame * 3) % 360;
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, QColor::fromHsv(hue, 150, 230));
    gradient.setColorAt(0.5, QColor::fromHsv((hue + 120) % 360, 150, 200));
    gradient.setColorAt(1, QColor::fromHsv((hue + 240) % 360, 150, 230));
    painter.fillRect(rect(), gradient);
    // The offset stays below the window's height, so the copied part always ends inside the page:
    // at a height of 1080, frame 154 starts at 1078 and frame 155 at 5.
    const int scroll = (m_frame * kScrollPerFrame) % height();
    painter.drawImage(QPoint(0, 0), m_page, QRect(0, scroll, width(), height()));
    // Drawn last, so that neither page nor gradient covers the stamp. Frame 5 with 16 squares
    // turns only squares 13 and 15 white. Just the low kStampBits bits fit, so the stamp equals
    // the printed number only below 65536 frames, some 36 minutes at 30 a second.
    for (int bit = 0; bit < kStampBits; ++bit) {
        const bool one = (m_frame >> (kStampBits - 1 - bit)) & 1;
        painter.fillRect(QRect(bit * kStampSquare, 0, kStampSquare, kStampSquare),
                         one ? Qt::white : Qt::black);
    }
}

}  // namespace recording_bench
