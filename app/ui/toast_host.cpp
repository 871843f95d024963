#include "toast_host.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace quibbet::ui {
namespace {

constexpr int kBottomGap = 30;
constexpr int kFadeInMs = 250;
constexpr int kMaxWidth = 600;

QPointer<ToastHost>& currentHost() {
    static QPointer<ToastHost> host;
    return host;
}

}  // namespace

ToastHost::ToastHost(QWidget* parent)
    : QWidget(parent),
      m_box(new QFrame(this)),
      m_label(new QLabel(m_box)),
      m_close(new QToolButton(m_box)),
      m_opacity(new QGraphicsOpacityEffect(this)),
      m_fadeIn(new QPropertyAnimation(m_opacity, "opacity", this)),
      m_timer(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_box->setObjectName(QStringLiteral("toast"));
    m_box->setStyleSheet(QStringLiteral(
        "QFrame#toast { background: rgba(0, 0, 0, 87%); border-radius: 10px; }"
        "QLabel { color: white; font-size: 15px; background: transparent; }"
        "QToolButton { color: white; font-size: 15px; border: none; background: transparent; }"));
    auto* layout = new QHBoxLayout(m_box);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(10);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    layout->addWidget(m_label, 1);
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(tr("Close"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->hide();
    connect(m_close, &QToolButton::clicked, this, &ToastHost::dismiss);
    layout->addWidget(m_close, 0, Qt::AlignVCenter);
    setGraphicsEffect(m_opacity);
    m_fadeIn->setDuration(kFadeInMs);
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    m_fadeIn->setEasingCurve(QEasingCurve::InCubic);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &ToastHost::dismiss);
    parent->installEventFilter(this);
    hide();
    currentHost() = this;
}

ToastHost::~ToastHost() = default;

ToastHost* ToastHost::current() {
    return currentHost();
}

void ToastHost::showToast(const QString& text, std::chrono::milliseconds duration, bool closable) {
    m_timer->stop();
    m_fadeIn->stop();
    m_label->setText(text);
    m_close->setVisible(closable);
    // Only a closable toast takes clicks, and only on its own box.
    setAttribute(Qt::WA_TransparentForMouseEvents, !closable);
    place();
    raise();
    show();
    m_fadeIn->start();
    m_timer->start(duration);
}

void ToastHost::dismiss() {
    m_timer->stop();
    m_fadeIn->stop();
    m_label->clear();
    m_close->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

QString ToastHost::currentText() const {
    return isVisible() ? m_label->text() : QString();
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void ToastHost::place() {
    const QWidget* host = parentWidget();
    const int maxWidth = std::min(kMaxWidth, host->width() - 40);
    // A wrapping label asks for a narrow box; give the text the room it
    // needs on one line, up to the widest toast.
    m_label->ensurePolished();
    const QMargins margins = m_box->layout()->contentsMargins();
    const int closeRoom =
        m_close->isVisibleTo(m_box) ? m_close->sizeHint().width() + m_box->layout()->spacing() : 0;
    const int textRoom = maxWidth - margins.left() - margins.right() - closeRoom;
    const int textWidth = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2;
    m_label->setFixedWidth(std::max(1, std::min(textRoom, textWidth)));
    m_box->adjustSize();
    const QSize size = m_box->size();
    resize(size);
    m_box->move(0, 0);
    move((host->width() - size.width()) / 2, host->height() - kBottomGap - size.height());
}

void showToast(const QString& text, std::chrono::milliseconds duration) {
    if (ToastHost* host = ToastHost::current()) {
        host->showToast(text, duration);
    }
}

void showNotice(const QString& text, std::chrono::milliseconds duration) {
    if (ToastHost* host = ToastHost::current()) {
        host->showToast(text, duration, true);
    }
}

}  // namespace quibbet::ui
