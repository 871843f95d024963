/*
 * Runs the update check and turns an offer into a dialog over the screen. The checker calls back
 * with the kind of offer, and only the mandatory or optional distinction reaches showDialog.
 */
#include "update_prompt.h"

#include <QPushButton>
#include <QWidget>

#include "core/app_config.h"
#include "core/url_launcher.h"
#include "ui/dialogs.h"

namespace quibbet {

UpdatePrompt::UpdatePrompt(QWidget* screen)
    : QObject(screen), m_screen(screen), m_checker(new UpdateChecker(this)) {}

QCoro::Task<void> UpdatePrompt::checkForUpdate(QString runningVersion) {
    // The checker is this prompt's child: when the screen goes away meanwhile,
    // the check offers nothing, and nothing here is touched after the wait.
    co_await m_checker->checkForUpdate(std::move(runningVersion),
                                       [this](UpdateOffer offer) { showDialog(offer == UpdateOffer::Mandatory); });
}

// Both kinds share title and text. A mandatory offer has no "Later" label and passes false to
// setConfirmCloses, an optional one gets the label and passes true. The object name tells the two
// apart.
void UpdatePrompt::showDialog(bool mandatory) {
    if (!m_screen) {
        return;
    }
    const QString title = tr("New version available");
    const QString text = tr(
        "A new major update is available. Please update the app by downloading the latest version from our "
        "website.");
    auto* dialog = mandatory ? new ui::AppDialog(m_screen, title, text, tr("Update now"), QString(), false)
                             : new ui::AppDialog(m_screen, title, text, tr("Update now"), tr("Later"), true);
    dialog->setObjectName(mandatory ? QStringLiteral("mandatoryUpdate") : QStringLiteral("optionalUpdate"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setConfirmCloses(!mandatory);
    // The address is read when the button is pressed, not when the dialog is built.
    connect(dialog, &ui::AppDialog::confirmPressed, dialog,
            [] { UrlLauncher::launchUrl(AppConfig::instance().websiteUrl()); });
    dialog->open();
}

}  // namespace quibbet
