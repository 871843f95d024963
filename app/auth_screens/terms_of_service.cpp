/*
 * Shows the terms with a tick box and a Confirm button, stores the acceptance and then opens the
 * next route. Ticking the box enables Confirm, whose click starts confirm() as a detached
 * coroutine; m_confirming keeps a second one from starting while the first waits for storage.
 * Navigation comes after the acceptance is stored, and the widget may be gone by then, so the
 * coroutine checks for that before touching it. The panel has no layout around it and gets its
 * geometry in resizeEvent().
 */
#include "terms_of_service.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app_config.h"
#include "core/detached_task.h"
#include "core/logging.h"
#include "core/navigator.h"
#include "core/route_names.h"
#include "core/url_launcher.h"
#include "frame/main_frame.h"
#include "persistence/secure_storage_manager.h"
#include "persistence/session_manager_wrapper.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace quibbet {
namespace {

constexpr int kPanelBorder = 2;

}  // namespace

AcceptanceBox::AcceptanceBox(QWidget* parent) : QAbstractButton(parent) {
    // QAbstractButton emits toggled() only when checkable, and Confirm is enabled through that
    // signal.
    setCheckable(true);
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("I have read and agree to the Terms & Conditions"));
}

void AcceptanceBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2 pixel pen is centred on the outline, so moving it in by 1 keeps the whole border
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(isChecked() ? ui::brandColor() : QColor(Qt::transparent));
    painter.drawRoundedRect(box, 4, 4);
    if (isChecked()) {
        painter.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // These points are fixed for the 24 x 24 box set in the constructor; another size would
        // need new ones.
        painter.drawPolyline(QPolygonF({QPointF(6.5, 12.5), QPointF(10.5, 16.5), QPointF(17.5, 8)}));
    }
}

QString TermsOfService::termsText() {
    QFile file(QStringLiteral(":/assets/terms_of_service.txt"));
    // A resource that cannot be opened gives an empty string, just as an empty file would, so
    // callers cannot tell the two apart.
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

TermsOfService::TermsOfService(QWidget* parent) : QWidget(parent) {
    auto* content = new QWidget;
    m_panel = new QWidget(content);
    m_panel->setObjectName(QStringLiteral("termsPanel"));
    // The selector names the panel, so the text view, label and buttons inside do not inherit the
    // border.
    m_panel->setStyleSheet(
        QStringLiteral("QWidget#termsPanel { border: %1px solid white; }").arg(kPanelBorder));
    m_panel->setAttribute(Qt::WA_StyledBackground);

    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    m_text = new QPlainTextEdit(m_panel);
    m_text->setObjectName(QStringLiteral("termsText"));
    m_text->setAccessibleName(tr("Terms of Service"));
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setFont(ui::Fonts::font(15));
    m_text->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: white; }"
                       "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 150); border-radius: "
                       "4px; min-height: 40px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    m_text->viewport()->setAutoFillBackground(false);
    m_text->setPlainText(termsText());
    layout->addWidget(m_text, 1);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_box = new AcceptanceBox(m_panel);
    m_box->setObjectName(QStringLiteral("acceptTerms"));
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    // The label shows rich text, so both translated parts are escaped before they are joined: the
    // & becomes &amp;amp; and a < in a translation stays text. The link's own tags are added
    // afterwards, or they would be escaped too.
    const QString sentence = tr("I have read and agree to the Terms & Conditions and ").toHtmlEscaped();
    const QString link = tr("Privacy Policy").toHtmlEscaped();
    // The href is just a marker that makes the words a link. The handler ignores it and opens the
    // privacy policy address from the app's configuration.
    m_agreement = new QLabel(
        sentence +
            QStringLiteral("<a href=\"privacy\" style=\"color: white; text-decoration: underline;\">") +
            link + QStringLiteral("</a>."),
        m_panel);
    m_agreement->setObjectName(QStringLiteral("agreement"));
    m_agreement->setTextFormat(Qt::RichText);
    m_agreement->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_agreement->setFont(ui::Fonts::font(15));
    m_agreement->setStyleSheet(QStringLiteral("color: white;"));
    // The label's own link handling shows the hand over "Privacy Policy".
    connect(m_agreement, &QLabel::linkActivated, this,
            [] { UrlLauncher::launchUrl(AppConfig::instance().privacyPolicyUrl()); });
    row->addWidget(m_agreement, 1);
    layout->addLayout(row);

    m_confirm = new QPushButton(tr("Confirm"), m_panel);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    m_confirm->setFixedSize(256, 48);
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setFont(ui::Fonts::font(20, QFont::Medium));
    // One arg() call fills both %1 places with the brand colour. The 55% values pass through
    // untouched because no digit follows their percent sign.
    m_confirm->setStyleSheet(
        QStringLiteral("QPushButton { border-radius: 8px; }"
                       "QPushButton:enabled { background: white; color: %1; border: 2px solid %1; }"
                       // Off, it must not pass for the outlined buttons that work.
                       "QPushButton:disabled { background: transparent; color: rgba(255, 255, 255, 55%);"
                       " border: 2px dashed rgba(255, 255, 255, 55%); }")
            .arg(ui::brandColor().name()));
    // The connection below reports changes only, so the starting state has to be set by hand to
    // match the unticked box. Unticking it later disables the button again.
    m_confirm->setEnabled(false);
    layout->addWidget(m_confirm, 0, Qt::AlignHCenter);

    connect(m_box, &QAbstractButton::toggled, m_confirm, &QPushButton::setEnabled);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // A QCoro task runs at once up to its first suspension, so confirm() has set the flag
        // before this handler returns, and a quick second click finds it set.
        if (!m_confirming) {
            runDetached(confirm(), QStringLiteral("Accepting the terms failed:"), lcUi());
        }
    });

    auto* frame = new MainFrame(content, QString(), false, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
}

// The panel is sized from this widget but placed in the coordinates of its parent, the content
// widget, so it is centred as long as the content fills the whole screen. A 1000 x 700 window
// gives an 800 x 560 panel at (100, 70). Multiplying before dividing matters, since 8 / 10 alone
// is 0 in integers.
void TermsOfService::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // 80 % of the window each way, centred.
    const QSize panel(width() * 8 / 10, height() * 8 / 10);
    m_panel->setGeometry((width() - panel.width()) / 2, (height() - panel.height()) / 2, panel.width(),
                         panel.height());
}

QCoro::Task<void> TermsOfService::confirm() {
    // Taken before the first suspension, while the widget surely exists. After the wait, members
    // may be reached only once this pointer has been checked.
    QPointer<TermsOfService> self(this);
    m_confirming = true;
    // The same form of the address as the terms check after the code entry.
    const QString user = AccountService::instance().signInEmail().trimmed().toLower();
    co_await SecureStorageManager::instance().acceptTerms(user);
    if (!self) {
        co_return;
    }
    // Cleared before moving on, so Confirm works again if the user comes back to this same screen.
    self->m_confirming = false;
    // The navigator around this widget comes first, the app-wide one is the fallback. With
    // neither, the acceptance is still stored and the screen simply stays.
    Navigator* navigator = Navigator::of(self);
    if (!navigator) {
        navigator = navigatorKey().currentState();
    }
    if (navigator) {
        navigator->pushNamed(routes::kJiraLoginChoice);
    }
}

}  // namespace quibbet
