#pragma once

#include <QColor>
#include <QWidget>

namespace quibbet::annotation {

// A vertical strip of colours, white at the top through the hues to black at
// the bottom; pressing or dragging on it picks the colour under the pointer.
class ColorBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxHeight = 350;

    explicit ColorBar(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // The colour at a height of the strip (0 top, 1 bottom).
    static QColor colorAt(qreal fraction);

    QSize sizeHint() const override { return {28, kMaxHeight}; }

Q_SIGNALS:
    void colorChanged(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void pickAt(qreal y);
    QRectF strip() const;

    QColor m_color;
    qreal m_fraction = -1;
};

}  // namespace quibbet::annotation
