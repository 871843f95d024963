#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <vector>

// Text legibility measured from the pixels a person sees: the colour painted
// behind a text and the colour of its glyphs, compared as WCAG 2 does.
namespace legibility {

inline double luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double s = value / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

inline double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Reading {
    double ratio = 1.0;  // 1 when nothing but the background is painted
    bool large = false;  // a line of glyphs at least kLargeInk pixels tall
    QRgb background = 0;
    QRgb text = 0;
};

// Glyphs of a 24 px font reach about this high from ascender to descender;
// WCAG's large text may pass at 3:1.
constexpr int kLargeInk = 20;

// Reads `area` of `shot`: the background is the colour most pixels have; the
// text colour is the strongest one that a twentieth of the other pixels reach
// (anti-aliased glyph edges only lower the contrast, and a stray pixel of a
// neighbour's border does not decide the reading).
inline Reading read(const QImage& shot, const QRect& area) {
    Reading reading;
    const QRect rect = area.intersected(shot.rect());
    if (rect.isEmpty()) {
        return reading;
    }
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            ++counts[shot.pixel(x, y) | 0xFF000000];
        }
    }
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            reading.background = it.key();
        }
    }
    struct Ink {
        double ratio;
        QRgb colour;
    };
    std::vector<Ink> ink;
    std::vector<double> strongestInRow(rect.height(), 1.0);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y) | 0xFF000000;
            const double ratio = contrast(pixel, reading.background);
            if (ratio > 1.1) {
                ink.push_back({ratio, pixel});
                strongestInRow[y - rect.top()] = std::max(strongestInRow[y - rect.top()], ratio);
            }
        }
    }
    if (ink.size() < 3) {
        reading.text = reading.background;
        return reading;
    }
    std::sort(ink.begin(), ink.end(), [](const Ink& a, const Ink& b) { return a.ratio > b.ratio; });
    const Ink& chosen = ink[std::max<size_t>(2, ink.size() / 20)];
    reading.ratio = chosen.ratio;
    reading.text = chosen.colour;
    // The tallest run of rows that hold glyph cores is the height of a line of text.
    const double core = (1.0 + reading.ratio) / 2;
    int run = 0;
    int tallest = 0;
    for (double strongest : strongestInRow) {
        run = strongest >= core ? run + 1 : 0;
        tallest = std::max(tallest, run);
    }
    reading.large = tallest >= kLargeInk;
    return reading;
}

// Where two grabs of a window differ, leaving out lines one or two pixels
// wide (a blinking text cursor): a pixel counts only when its left and right
// neighbours differ too. The strokes of a text are wider than that somewhere.
struct Difference {
    int pixels = 0;
    QRect bounds;
};

inline Difference compare(const QImage& a, const QImage& b) {
    Difference difference;
    if (a.size() != b.size()) {
        difference.pixels = std::max(a.width() * a.height(), b.width() * b.height());
        difference.bounds = a.rect().united(b.rect());
        return difference;
    }
    const int w = a.width();
    const int h = a.height();
    std::vector<char> differs(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            differs[static_cast<size_t>(y) * w + x] = (ra[x] | 0xFF000000) != (rb[x] | 0xFF000000);
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 1; x + 1 < w; ++x) {
            const size_t at = static_cast<size_t>(y) * w + x;
            if (differs[at - 1] && differs[at] && differs[at + 1]) {
                ++difference.pixels;
                difference.bounds = difference.bounds.united(QRect(x, y, 1, 1));
            }
        }
    }
    return difference;
}

}  // namespace legibility
