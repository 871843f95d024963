/*
 * Builds modal dialogs and turns their closing into results a coroutine can wait for.
 * showMessage() and confirm() create an AppDialog and hand it to run(), which opens it, waits for
 * finished() and then schedules its deletion. The buttons close through done() or accept(), while
 * Escape and the window's close request go through reject(), which a non-dismissible dialog
 * ignores.
 */
#include "dialogs.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "fonts.h"
#include "palette.h"

namespace quibbet::ui {
namespace {

QPushButton* dialogButton(const QString& label, bool primary, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Fonts::font(14, QFont::Medium));
    button->setMinimumSize(88, 36);
    button->setStyleSheet(
        primary
            ? QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                             " padding: 0 16px; } QPushButton:pressed { background: %2; }")
                  .arg(brandColor().name(), brandColor().darker(115).name())
            : QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %1;"
                             " border-radius: 8px; padding: 0 16px; }")
                  .arg(brandColor().name()));
    return button;
}

}  // namespace

AppDialog::AppDialog(QWidget* parent, const QString& title, const QString& message,
                     const QString& confirmLabel, const QString& cancelLabel, bool dismissible)
    : QDialog(parent), m_title(title), m_message(message), m_dismissible(dismissible) {
    setModal(true);
    // A title bar cuts a long title in the middle; the dialog shows the whole
    // title in its text, so the bar only names the program then. Screen
    // readers read the first line as the dialog's name.
    const QString firstLine = title.section(QLatin1Char('\n'), 0, 0);
    constexpr int kLongestBarTitle = 40;
    // A first line of 40 characters still goes into the bar; one of 41 leaves the bar's title
    // empty.
    setWindowTitle(firstLine.size() <= kLongestBarTitle ? firstLine : QString());
    setAccessibleName(firstLine);
    if (!dismissible) {
        // This takes away the button only; the check in reject() is what stops Escape from ending
        // the dialog.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setFont(Fonts::font(17, QFont::Medium));
    titleLabel->setWordWrap(true);
    // Texts can come from a server's error answer: never drawn as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(titleLabel);
    if (!message.isEmpty()) {
        auto* messageLabel = new QLabel(message, this);
        messageLabel->setObjectName(QStringLiteral("message"));
        messageLabel->setFont(Fonts::font(14));
        messageLabel->setWordWrap(true);
        messageLabel->setTextFormat(Qt::PlainText);
        layout->addWidget(messageLabel);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    if (!cancelLabel.isEmpty()) {
        m_cancel = dialogButton(cancelLabel, false, this);
        // done() is called directly because reject() does nothing in a non-dismissible dialog, and
        // this button has to close that one too.
        connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
        buttons->addWidget(m_cancel);
    }
    m_confirm = dialogButton(confirmLabel, true, this);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Emitted before the close and in both modes, so a directly connected listener that calls
        // setConfirmCloses() decides about this very press. With closing off, the owner has to end
        // the dialog itself.
        Q_EMIT confirmPressed();
        if (m_confirmCloses) {
            accept();
        }
    });
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    setMaximumWidth(520);
}

// Without the base call the dialog stays open and finished() is not emitted, so whoever awaits
// run() goes on waiting until a button closes it.
void AppDialog::reject() {
    if (m_dismissible) {
        QDialog::reject();
    }
}

QCoro::Task<int> Dialogs::run(QPointer<QDialog> dialog) {
    // open() returns at once and the event loop keeps running while the coroutine is suspended;
    // exec() would start a nested loop here.
    dialog->open();
    auto finished = qCoro(dialog.data(), &QDialog::finished);
    const int result = co_await finished;
    // The QPointer is null once the dialog has been destroyed, for example together with its
    // parent. deleteLater() is used because the coroutine can be resumed from inside the dialog's
    // own signal.
    if (dialog) {
        dialog->deleteLater();
    }
    co_return result;
}

QCoro::Task<void> Dialogs::showMessage(QWidget* parent, QString title, QString message, QString okLabel) {
    QCoro::Task<int> running = Dialogs::run(new AppDialog(parent, title, message, okLabel));
    co_await running;
}

void AppDialog::setConfirmDestructive() {
    // This replaces the whole sheet from dialogButton(). Font, cursor and minimum size were set
    // outside the sheet and remain.
    m_confirm->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                       " padding: 0 16px; } QPushButton:pressed { background: %2; }")
            .arg(redAccent().name(), redAccent().darker(115).name()));
}

QCoro::Task<bool> Dialogs::confirm(QWidget* parent, QString title, QString message, QString confirmLabel,
                                   QString cancelLabel, bool dismissible) {
    QCoro::Task<int> running =
        Dialogs::run(new AppDialog(parent, title, message, confirmLabel, cancelLabel, dismissible));
    const int result = co_await running;
    co_return result == QDialog::Accepted;
}

}  // namespace quibbet::ui
