/*
 * Builds a panel that shows a command to bind in the desktop's keyboard settings, next to a button
 * that copies it. The constructor takes the command from captureCommand() and the advice from
 * bindingSteps(), but does not ask isNeeded(), so whoever shows the panel has to. The copy button
 * reads the command back from the read-only field, so what is copied is what is shown. The width
 * is fixed, and the heights of the wrapped texts are settled once, at the end of construction.
 */
#include "settings_shortcut.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "core/platform_services.h"
#include "tray/hot_key_controller.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

constexpr int kWidth = 560;

// Single quotes keep everything literal for the shell-like parsers desktops use.
QString quoted(const QString& path) {
    // The anchors make the whole path count: /opt/quibbet/app comes back bare, while the space in
    // /opt/my apps/quibbet sends it on to the quoting below. An empty path does not match either
    // and becomes a pair of quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+-]+$"));
    if (plain.match(path).hasMatch()) {
        return path;
    }
    QString inner = path;
    // Nothing can be escaped inside single quotes, so each quote in the path closes the quoted
    // run, adds an escaped quote and opens a new run: /opt/it's/app becomes '/opt/it'\''s/app'.
    inner.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QLabel* whiteText(const QString& text, int size, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // The steps can contain this program's path, so the label must not guess at rich text and read
    // part of it as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ui::Fonts::font(size));
    label->setStyleSheet(QStringLiteral("color: white;"));
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

bool ShortcutCommandHint::isNeeded() {
    const PlatformServices& services = PlatformServices::instance();
    const DeviceInfoService* device = services.deviceInfoService();
    // All three must hold. Without a device info service the session type is unknown and the
    // answer is false; the null check has to stay ahead of the sessionType() call.
    return !services.hotKeyService() && device && device->sessionType() == QLatin1String("Wayland");
}

QString ShortcutCommandHint::captureCommand() {
    const QString self = QCoreApplication::applicationFilePath();
    const QString onPath = QStandardPaths::findExecutable(QFileInfo(self).fileName());
    // Canonical paths resolve symbolic links, so a link on the PATH that leads to this binary
    // counts as found, while another program of the same name does not. The emptiness check comes
    // first because canonicalFilePath() is empty for a file that does not exist, and two empty
    // answers would compare as equal.
    const bool found = !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() == QFileInfo(self).canonicalFilePath();
    // The option stays outside the quotes so that it remains an argument of its own, as in
    // '/opt/my apps/quibbet' --capture.
    return (found ? QFileInfo(self).fileName() : quoted(self)) + QStringLiteral(" --capture");
}

QString ShortcutCommandHint::bindingSteps(const QString& desktop) {
    const QString name = desktop.toLower();
    // Lower-cased substring matching copes with compound names: "ubuntu:GNOME" lands here. The
    // first matching branch wins, and an empty or unknown name falls through to the general advice
    // at the end.
    if (name.contains(QLatin1String("gnome")) || name.contains(QLatin1String("ubuntu")) ||
        name.contains(QLatin1String("unity")) || name.contains(QLatin1String("cinnamon"))) {
        return QObject::tr("In Settings, open Keyboard, then View and Customise Shortcuts, then Custom Shortcuts, "
                           "and add one with this command and Ctrl + Shift + B.");
    }
    if (name.contains(QLatin1String("kde")) || name.contains(QLatin1String("plasma"))) {
        return QObject::tr("In System Settings, open Shortcuts, choose Add New, then Command or Script, "
                           "and give it this command and Ctrl + Shift + B.");
    }
    if (name.contains(QLatin1String("sway")) || name.contains(QLatin1String("hyprland")) ||
        name.contains(QLatin1String("wlroots"))) {
        return QObject::tr("Add a key binding that runs this command to your compositor's configuration, "
                           "e.g. this line in sway's: bindsym Ctrl+Shift+b exec %1")
            .arg(captureCommand());
    }
    return QObject::tr("In your desktop's keyboard settings, add a custom shortcut that runs this command, "
                       "e.g. on Ctrl + Shift + B.");
}

ShortcutCommandHint::ShortcutCommandHint(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shortcutCommandHint"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // With no service to ask, the name stays empty and bindingSteps() gives its general advice.
    const QString desktop = PlatformServices::instance().deviceInfoService()
                                ? PlatformServices::instance().deviceInfoService()->desktopName()
                                : QString();
    auto* why = whiteText(tr("On Wayland, Quibbet can't hold %1 while other programs are in front. "
                             "Bind this command to a key to take a screenshot from anywhere:")
                              .arg(HotKeyController::captureShortcutText()),
                          14, this);
    layout->addWidget(why);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_command = new QLineEdit(captureCommand(), this);
    m_command->setObjectName(QStringLiteral("captureCommand"));
    m_command->setAccessibleName(tr("Command that takes a screenshot"));
    // Read-only rather than disabled, so the text can still be focused and selected by hand.
    m_command->setReadOnly(true);
    m_command->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_command->setMinimumWidth(320);
    m_command->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background: white; border: 2px solid white;"
                       " border-radius: 6px; padding: 4px 8px; }"
                       "QLineEdit:focus { border: 2px solid %2; }")
            .arg(ui::textOnLight().name(), ui::focusDark().name()));
    row->addWidget(m_command, 1);
    m_copy = new QPushButton(tr("Copy command"), this);
    m_copy->setObjectName(QStringLiteral("copyCaptureCommand"));
    m_copy->setAccessibleName(m_copy->text());
    m_copy->setCursor(Qt::PointingHandCursor);
    m_copy->setFont(ui::Fonts::font(14, QFont::Medium));
    m_copy->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent;"
                       " border: 1px solid rgba(255, 255, 255, 160); border-radius: 8px; padding: 6px 16px; }"
                       "QPushButton:focus { border: 2px solid white; }"));
    // The accessible name was set explicitly, so it no longer follows the button's text and has to
    // change along with it. Nothing sets "Copy command" back; the button reads "Copied" for as
    // long as the panel lives.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_command->text());
        m_copy->setText(tr("Copied"));
        m_copy->setAccessibleName(m_copy->text());
    });
    row->addWidget(m_copy);
    layout->addLayout(row);

    auto* steps = whiteText(bindingSteps(desktop) + QLatin1Char('\n') +
                                tr("The same command with --record starts a recording, and stops it."),
                            13, this);
    steps->setObjectName(QStringLiteral("shortcutBindingSteps"));
    layout->addWidget(steps);

    // A fixed measure, so the wrapped lines get the height they need in a
    // column that centres its rows at their own widths.
    setFixedWidth(kWidth);
    // The layout has no margins, so each label gets the full kWidth and the height measured for it
    // is the right one. Text and font must be set before this, as later changes would not be
    // measured again.
    for (QLabel* label : {why, steps}) {
        label->setMinimumHeight(label->heightForWidth(kWidth));
    }
}

}  // namespace quibbet
