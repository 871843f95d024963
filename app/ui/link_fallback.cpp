/*
 * Offers a way out when a link cannot be launched: a dialog holding the address in a read-only
 * field, with a button that copies it to the clipboard. install() connects to the signal of
 * UrlLaunchFailures, and each failure reported there builds a new dialog from the failed URL.
 * Nothing keeps a pointer to that dialog; it is shown without blocking the caller and deletes
 * itself when closed.
 */
#include "link_fallback.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/url_launcher.h"
#include "core/window_manager.h"
#include "fonts.h"
#include "palette.h"

namespace quibbet::ui {
namespace {

QString addressText(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

}  // namespace

LinkFallbackDialog::LinkFallbackDialog(const QUrl& url, QWidget* parent) : QDialog(parent), m_url(url) {
    setObjectName(QStringLiteral("linkFallback"));
    setWindowTitle(tr("Open this address yourself"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(tr("The address could not be opened on this computer."), this);
    title->setFont(Fonts::font(17, QFont::Medium));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto* hint = new QLabel(tr("Copy the link and open it in a browser:"), this);
    hint->setFont(Fonts::font(14));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    m_address = new QLineEdit(addressText(url), this);
    m_address->setObjectName(QStringLiteral("link"));
    m_address->setAccessibleName(hint->text());
    m_address->setReadOnly(true);
    // Setting the text leaves the cursor at its end. Position 0 makes an address longer than the
    // field show its beginning.
    m_address->setCursorPosition(0);
    m_address->setFont(Fonts::font(13));
    m_address->setMinimumWidth(420);
    layout->addWidget(m_address);

    auto* buttons = new QHBoxLayout;
    m_copied = new QLabel(tr("Link copied"), this);
    m_copied->setFont(Fonts::font(13));
    m_copied->hide();
    buttons->addWidget(m_copied);
    buttons->addStretch();
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setAccessibleName(close->text());
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    m_copy = new QPushButton(tr("Copy link"), this);
    m_copy->setObjectName(QStringLiteral("copyLink"));
    m_copy->setAccessibleName(m_copy->text());
    m_copy->setDefault(true);
    m_copy->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 8px; padding: 8px 16px; }")
                              .arg(brandColor().name()));
    // Copies from the field rather than from m_url, so the clipboard gets exactly the text the
    // user sees.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(m_address->text());
        m_copied->show();
    });
    buttons->addWidget(m_copy);
    layout->addLayout(buttons);
    m_copy->setFocus();
}

void LinkFallbackDialog::install() {
    // Without this flag a second call would add a second connection, and one failed link would
    // open two dialogs.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    QObject::connect(&UrlLaunchFailures::instance(), &UrlLaunchFailures::openFailed, qApp,
                     [](const QUrl& url) {
                         QWidget* parent = QApplication::activeModalWidget();
                         if (!parent) {
                             parent = WindowManager::instance().window();
                         }
                         auto* dialog = new LinkFallbackDialog(url, parent);
                         dialog->setAttribute(Qt::WA_DeleteOnClose);
                         // With a parent, only that window and its ancestors are blocked. Without
                         // one there is no window to be modal to, so the dialog blocks the whole
                         // application instead.
                         dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
                         dialog->show();
                         dialog->raise();
                         dialog->activateWindow();
                     });
}

}  // namespace quibbet::ui
