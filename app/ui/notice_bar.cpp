/*
 * Puts a message bar over the bottom of one screen and takes it away when its timer runs out or
 * its close button is clicked. showOn() finds the screen's bar through of() or makes one, then
 * sets the text, places the bar, shows it and starts the timer. Both ways out end in dismiss(),
 * which hides the bar but keeps it for the next notice. An event filter on the screen places the
 * bar again after a resize.
 */
#include "notice_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "fonts.h"
#include "palette.h"

namespace quibbet::ui {
namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 720;
constexpr auto kObjectName = "noticeBar";
}  // namespace

NoticeBar::NoticeBar(QWidget* screen)
    : QWidget(screen), m_label(new QLabel(this)), m_close(new QToolButton(this)), m_timer(new QTimer(this)) {
    setObjectName(QLatin1String(kObjectName));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#noticeBar { background: %1; border-radius: 6px; }"
                       "QLabel { color: white; }"
                       "QToolButton { color: white; border: none; font-size: 18px; padding: 2px 6px; }"
                       "QToolButton:hover { background: rgba(255, 255, 255, 30); border-radius: 4px; }")
            .arg(noticeGround().name()));
    m_label->setFont(Fonts::font(14));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);  // notices may carry a service's error text
    m_close->setText(QStringLiteral("\u2715"));
    m_close->setToolTip(tr("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 8, 10);
    layout->setSpacing(12);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_close);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NoticeBar::dismiss);
    connect(m_close, &QToolButton::clicked, this, &NoticeBar::dismiss);
    screen->installEventFilter(this);
    hide();
}

NoticeBar* NoticeBar::showOn(QWidget* screen, const QString& text, std::chrono::milliseconds duration) {
    NoticeBar* bar = of(screen);
    if (!bar) {
        bar = new NoticeBar(screen);
    }
    bar->m_label->setText(text);
    bar->place();
    bar->raise();
    bar->show();
    // Starting a running timer begins it anew, so a notice that replaces another still gets its
    // full duration.
    bar->m_timer->start(duration);
    return bar;
}

// Searches direct children only, so the bar of a screen nested inside this one is not taken for
// its own.
NoticeBar* NoticeBar::of(const QWidget* screen) {
    return screen ? screen->findChild<NoticeBar*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

QString NoticeBar::currentText() const {
    return isVisible() ? m_label->text() : QString();
}

void NoticeBar::dismiss() {
    m_timer->stop();
    hide();
}

void NoticeBar::place() {
    QWidget* screen = parentWidget();
    const int width = qMin(kMaxWidth, screen->width() - 2 * kMargin);
    // A screen 1000 wide gives 720, one 400 wide gives 368; below 232 the bar stays at 200 and its
    // side margins shrink.
    setFixedWidth(qMax(width, 200));
    adjustSize();
    move((screen->width() - this->width()) / 2, screen->height() - height() - kMargin);
}

bool NoticeBar::eventFilter(QObject* watched, QEvent* event) {
    // A hidden bar can wait: showOn() places it again before showing it.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace quibbet::ui
