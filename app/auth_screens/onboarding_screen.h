#pragma once

#include <QWidget>

namespace quibbet {

class Slideshow;

// The slideshow on its own ("onboarding"); "Get started" only records that
// the first start is over.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(QWidget* parent = nullptr);
    Slideshow* slideshow() const { return m_slideshow; }

private:
    Slideshow* m_slideshow;
};

}  // namespace quibbet
