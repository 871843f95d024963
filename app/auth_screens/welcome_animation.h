#pragma once

#include <QWidget>

class QVariantAnimation;

namespace quibbet {

// The welcome animation: the app's lens sweeps over a small bug while rings
// pulse out from it, drawn live in a 128 x 128 box.
class WelcomeAnimation : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeAnimation(QWidget* parent = nullptr);

    bool isRunning() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // 0..1 through one loop of the animation.
    qreal m_phase = 0;
    QVariantAnimation* m_loop;
};

}  // namespace quibbet
