/*
 * Offers a check box for starting the app at login, a button that opens the log folder and, where
 * it is needed, a shortcut hint. The box only mirrors AutostartEntry: it is read at construction,
 * whenever the widget is shown and after each toggle. A toggle by the user goes through
 * setStartAtLogin(), which tries the change, shows or hides the error line and reads the real
 * state back.
 */
#include "settings_desktop.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/autostart_entry.h"
#include "core/log_file.h"
#include "core/url_launcher.h"
#include "settings_shortcut.h"
#include "ui/fonts.h"

namespace quibbet {

DesktopSettings::DesktopSettings(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_startAtLogin = new QCheckBox(tr("Start Quibbet when I log in"), this);
    m_startAtLogin->setObjectName(QStringLiteral("startAtLogin"));
    m_startAtLogin->setAccessibleName(m_startAtLogin->text());
    m_startAtLogin->setCursor(Qt::PointingHandCursor);
    m_startAtLogin->setFocusPolicy(Qt::StrongFocus);
    m_startAtLogin->setFont(ui::Fonts::font(15, QFont::Medium));
    m_startAtLogin->setStyleSheet(
        QStringLiteral("QCheckBox { color: white; spacing: 10px; }"
                       "QCheckBox:focus { text-decoration: underline; }"));
    connect(m_startAtLogin, &QCheckBox::toggled, this, &DesktopSettings::setStartAtLogin);
    layout->addWidget(m_startAtLogin, 0, Qt::AlignHCenter);

    // The log a user attaches to a question about a problem.
    auto* openLogs = new QPushButton(tr("Open log folder"), this);
    openLogs->setObjectName(QStringLiteral("openLogFolder"));
    openLogs->setAccessibleName(openLogs->text());
    openLogs->setCursor(Qt::PointingHandCursor);
    openLogs->setFont(ui::Fonts::font(14, QFont::Medium));
    openLogs->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent;"
                       " border: 1px solid rgba(255, 255, 255, 160); border-radius: 8px;"
                       " padding: 6px 16px; }"
                       "QPushButton:focus { border: 2px solid white; }"));
    connect(openLogs, &QPushButton::clicked, this, [] {
        const QString folder = LogFile::defaultFolder();
        // Creates the folder with its missing parents, so the launcher gets an existing path even
        // if no log was written yet. An existing folder is left as it is.
        QDir().mkpath(folder);
        UrlLauncher::launchUrl(QUrl::fromLocalFile(folder));
    });
    layout->addWidget(openLogs, 0, Qt::AlignHCenter);

    if (ShortcutCommandHint::isNeeded()) {
        auto* hint = new ShortcutCommandHint(this);
        layout->addSpacing(8);
        layout->addWidget(hint, 0, Qt::AlignHCenter);
    }

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("desktopSettingsError"));
    // Keeps Qt from treating an error message that contains angle brackets as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(ui::Fonts::font(13));
    m_error->setStyleSheet(
        QStringLiteral("color: white; background: rgba(200, 30, 30, 160);"
                       " border-radius: 6px; padding: 4px 10px;"));
    m_error->hide();
    layout->addWidget(m_error, 0, Qt::AlignHCenter);
    refresh();
}

void DesktopSettings::refresh() {
    // Without the blocker a changed state would emit toggled and run setStartAtLogin(), so merely
    // showing the widget would write the entry.
    const QSignalBlocker quiet(m_startAtLogin);
    m_startAtLogin->setChecked(AutostartEntry::isEnabled());
}

void DesktopSettings::showEvent(QShowEvent* event) {
    // The entry may have been changed by the desktop's own settings meanwhile.
    refresh();
    QWidget::showEvent(event);
}

// The box ends up showing the result, not the wish. If the user ticks it and setEnabled() fails
// while the entry is still off, the message appears and refresh() unticks the box. The message
// stays until a later toggle succeeds.
void DesktopSettings::setStartAtLogin(bool enabled) {
    QString error;
    if (AutostartEntry::setEnabled(enabled, &error)) {
        m_error->hide();
    } else {
        m_error->setText(error);
        m_error->show();
    }
    refresh();
}

}  // namespace quibbet
