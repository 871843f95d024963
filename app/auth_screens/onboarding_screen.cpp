/*
 * Fills its whole area with a Slideshow on the brand colour; getStartedPressed starts storing the
 * first-start flag, without waiting for the result or leaving the screen.
 */
#include "onboarding_screen.h"

#include <QVBoxLayout>

#include "persistence/secure_storage_manager.h"
#include "slideshow.h"
#include "ui/palette.h"

namespace quibbet {

OnboardingScreen::OnboardingScreen(QWidget* parent) : QWidget(parent), m_slideshow(new Slideshow(this)) {
    // A plain child widget paints its palette's Window colour only with this set.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::brandColor());
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slideshow);
    connect(m_slideshow, &Slideshow::getStartedPressed, this,
            [] { [[maybe_unused]] auto storing = SecureStorageManager::instance().setShowingFirstTime(); });
}

}  // namespace quibbet
