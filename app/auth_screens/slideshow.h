#pragma once

#include <QPointer>
#include <QWidget>

class QPropertyAnimation;
class QPushButton;

namespace quibbet {

// The first-start slideshow: four pictures in a paged view with arrows on
// either side and "Get started" below, in a 960 x 640 area.
class Slideshow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 4;
    static constexpr int kPageWidth = 640;
    static constexpr int kSlideMs = 300;

    explicit Slideshow(QWidget* parent = nullptr);

    int pageIndex() const { return m_index; }
    QPushButton* leftArrow() const { return m_left; }
    QPushButton* rightArrow() const { return m_right; }
    QPushButton* getStartedButton() const { return m_getStarted; }
    // Where the paged view has been asked to be (the animation may still run).
    int targetOffset() const { return m_index * kPageWidth; }

    void showPrevious();
    void showNext();

Q_SIGNALS:
    void getStartedPressed();

private:
    void slideTo(int index);
    void updateArrows();

    int m_index = 0;
    QWidget* m_strip;
    QPushButton* m_left;
    QPushButton* m_right;
    QPushButton* m_getStarted;
    QPointer<QPropertyAnimation> m_slide;
};

}  // namespace quibbet
