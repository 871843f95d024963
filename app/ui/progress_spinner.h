#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace quibbet::ui {

// An indeterminate progress indicator: an arc that turns while the spinner is
// visible (it costs nothing while hidden).
class ProgressSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ProgressSpinner(int size = 36, QColor color = Qt::white, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    QVariantAnimation* m_turn;
    qreal m_angle = 0;
};

}  // namespace quibbet::ui
