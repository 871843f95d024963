/*
 * Fills the screen with the slideshow on the brand colour; when the slideshow reports that its
 * start button was pressed, a detached task stores the first-start flag, and no navigation happens
 * here.
 */
#include "onboarding_screen.h"

#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/logging.h"
#include "persistence/secure_storage_manager.h"
#include "slideshow.h"
#include "ui/palette.h"

namespace quibbet {

OnboardingScreen::OnboardingScreen(QWidget* parent) : QWidget(parent), m_slideshow(new Slideshow(this)) {
    // A child widget does not paint its Window colour by itself, so without this the palette below
    // would have no effect.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::brandColor());
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slideshow);
    connect(m_slideshow, &Slideshow::getStartedPressed, this, [] {
        runDetached(SecureStorageManager::instance().setShowingFirstTime(),
                    QStringLiteral("Storing the first-start flag failed:"), lcUi());
    });
}

}  // namespace quibbet
