/*
 * Shows two kinds of message over a window: toasts, one at a time, which fade in and leave when a
 * timer ends, and notices, which stack above the toasts and stay until they are closed or
 * replaced. The host widget is itself the toast and takes its size, while each notice is a
 * separate frame on the host's parent, listed in m_notices. An event filter on that parent places
 * both again after a resize. The free functions at the end pass their calls to the host made last
 * and do nothing when there is none.
 */
#include "toast_host.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "fonts.h"
#include "icons.h"
#include "palette.h"

namespace quibbet::ui {
namespace {

constexpr int kBottomGap = 30;
constexpr int kFadeInMs = 250;
constexpr int kMaxWidth = 600;
constexpr int kNoticeGap = 10;
constexpr QSize kConfirmationSize{300, 50};

// The QPointer turns null when the host is destroyed, so callers get no host rather than a
// dangling one.
QPointer<ToastHost>& currentHost() {
    static QPointer<ToastHost> host;
    return host;
}

QPushButton* noticeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    button->setCursor(Qt::PointingHandCursor);
    // Outside a dialog a push button ignores Return unless told otherwise.
    button->setAutoDefault(true);
    return button;
}

}  // namespace

// Adds only the hidden label to the column; the button that toggles it is returned for the caller
// to place. The button's object name comes from the label's: "noticeDetails" gives
// "noticeDetailsButton".
QPushButton* addDetails(const QString& details, const QString& labelName, QBoxLayout* column, QWidget* parent,
                        std::function<void()> toggled) {
    auto* label = new QLabel(details, parent);
    label->setObjectName(labelName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAccessibleName(details);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(detailText().name()));
    label->hide();
    column->addWidget(label);
    QPushButton* toggle = noticeButton(QObject::tr("Details"), parent);
    toggle->setObjectName(labelName + QStringLiteral("Button"));
    QObject::connect(toggle, &QPushButton::clicked, parent, [toggle, label, toggled = std::move(toggled)] {
        label->setVisible(!label->isVisible());
        toggle->setText(label->isVisible() ? QObject::tr("Hide details") : QObject::tr("Details"));
        toggle->setAccessibleName(toggle->text());
        // Called last, when the label is already shown or hidden, so that the callback can measure
        // the new height.
        if (toggled) {
            toggled();
        }
    });
    return toggle;
}

// The box of one notice: the text over its details (hidden at first) and a
// row of buttons, as wide as the host allows and as tall as the text needs.
class NoticeFrame : public QFrame {
    Q_OBJECT
public:
    NoticeFrame(const Notice& notice, QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("stickyNotice"));
        // noticeAbout() finds a notice again by this property.
        setProperty("noticeTopic", notice.topic);
        setAttribute(Qt::WA_StyledBackground);
        const QColor colour = notice.tone == NoticeTone::Success ? successGreen() : errorNotice();
        setStyleSheet(
            QStringLiteral("#stickyNotice { background: white; border: 2px solid %1; border-radius: "
                           "10px; }"
                           " QLabel { color: %1; background: transparent; font-size: 14px; }"
                           " QPushButton { color: %1; background: white; border: 1px solid %1;"
                           " border-radius: 6px; padding: 4px 12px; }"
                           " QPushButton:focus { border-width: 2px; }")
                .arg(colour.name()));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 10, 10, 10);
        column->setSpacing(6);
        auto* top = new QHBoxLayout;
        auto* label = new QLabel(notice.text, this);
        label->setObjectName(QStringLiteral("noticeText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAccessibleName(notice.text);
        top->addWidget(label, 1);
        if (!notice.icon.isEmpty()) {
            auto* icon = new QLabel(this);
            icon->setPixmap(tintedIcon(notice.icon, 20, colour, devicePixelRatioF()));
            top->addWidget(icon, 0, Qt::AlignTop);
        }
        column->addLayout(top);
        QPushButton* detailsToggle = nullptr;
        if (!notice.details.isEmpty()) {
            detailsToggle = addDetails(notice.details, QStringLiteral("noticeDetails"), column, this,
                                       [this] { Q_EMIT resized(); });
        }
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        for (const NoticeButton& button : notice.buttons) {
            QPushButton* control = noticeButton(button.text, this);
            // Copied out of the notice, which is only a reference here and may be gone by the time
            // of the click.
            const std::function<void()> action = button.action;
            const bool closes = button.closesNotice;
            connect(control, &QPushButton::clicked, this, [this, action, closes] {
                // Closing comes first, so an action that shows another notice finds this one
                // already off the list. The host removes the frame with deleteLater(), which
                // leaves the frame and the captured action alive while the action runs.
                if (closes) {
                    Q_EMIT closeRequested();
                }
                if (action) {
                    action();
                }
            });
            row->addWidget(control);
        }
        if (detailsToggle) {
            row->addWidget(detailsToggle);
        }
        QPushButton* close = noticeButton(tr("Close"), this);
        connect(close, &QPushButton::clicked, this, &NoticeFrame::closeRequested);
        row->addWidget(close);
        column->addLayout(row);
    }

Q_SIGNALS:
    // The frame does not close itself: the host has to take it off its list and move the others up
    // or down.
    void closeRequested();
    // The details were shown or hidden: the notice needs another height.
    void resized();
};

ToastHost::ToastHost(QWidget* parent)
    : QWidget(parent),
      m_label(new QLabel(this)),
      m_confirmation(new QWidget(this)),
      m_confirmationText(new QLabel(m_confirmation)),
      m_opacity(new QGraphicsOpacityEffect(this)),
      m_fadeIn(new QPropertyAnimation(m_opacity, "opacity", this)),
      m_timer(new QTimer(this)) {
    // Clicks on a text toast go through to the window below it. showWidget() switches this off for
    // content that can be clicked, and showToast() switches it on again.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-size: 15px; background: rgba(0, 0, 0, 87%); border-radius: 10px;"
        " padding: 10px 18px; }"));
    m_confirmation->setObjectName(QStringLiteral("confirmationToast"));
    m_confirmation->setAttribute(Qt::WA_StyledBackground);
    m_confirmation->setFixedSize(kConfirmationSize);
    m_confirmation->setStyleSheet(
        QStringLiteral("#confirmationToast { background: white; border: 2px solid %1; border-radius: 12px; }"
                       "QLabel { color: %1; background: transparent; border: none; }")
            .arg(confirmationAmber().name()));
    auto* row = new QHBoxLayout(m_confirmation);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    m_confirmationText->setFont(Fonts::font(15, QFont::DemiBold));
    auto* check = new QLabel(m_confirmation);
    check->setPixmap(tintedIcon(QStringLiteral("ic_check"), 20, confirmationAmber(), devicePixelRatioF()));
    row->addStretch();
    row->addWidget(m_confirmationText);
    row->addWidget(check);
    row->addStretch();
    m_confirmation->hide();
    // The effect sits on the host, so one animation fades the plain label, the confirmation box
    // and custom content alike.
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

// Replaces whatever toast is showing, and the fade and the timer begin anew. Custom content has to
// go before place() runs, since place() looks for it ahead of the style.
void ToastHost::showToast(const QString& text, std::chrono::milliseconds duration, ToastStyle style) {
    m_timer->stop();
    m_fadeIn->stop();
    delete m_custom;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_style = style;
    m_label->setText(text);
    // Both labels get the text whatever the style, because currentText() reads m_label even while
    // the confirmation box is the one showing.
    m_confirmationText->setText(text);
    m_label->setVisible(style == ToastStyle::Plain);
    m_confirmation->setVisible(style == ToastStyle::Confirmation);
    place();
    raise();
    show();
    m_fadeIn->start();
    m_timer->start(duration);
}

// Takes ownership of the content, which is deleted by the next toast or by dismiss(). It must not
// be the widget already showing, as that one is deleted first.
void ToastHost::showWidget(QWidget* content, std::chrono::milliseconds duration) {
    m_timer->stop();
    m_fadeIn->stop();
    delete m_custom;
    m_label->clear();
    m_label->hide();
    m_confirmation->hide();
    m_style = ToastStyle::Plain;
    m_custom = content;
    content->setParent(this);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // setParent() has hidden the content, so it is shown again here. This comes before place(),
    // which reads its size: show() also gives a size to a widget that has none set.
    content->show();
    place();
    raise();
    show();
    m_fadeIn->start();
    m_timer->start(duration);
}

// Ends the toast only; the notices stay.
void ToastHost::dismiss() {
    m_timer->stop();
    m_fadeIn->stop();
    m_label->clear();
    delete m_custom;
    hide();
}

QString ToastHost::currentText() const {
    return isVisible() ? m_label->text() : QString();
}

QWidget* ToastHost::currentWidget() const {
    return isVisible() ? m_custom.data() : nullptr;
}

void ToastHost::showStickyNotice(const QString& text) {
    Notice notice;
    notice.text = text;
    showNotice(notice);
}

// A notice with a topic replaces the earlier one about the same topic and goes to the end of the
// list, which is the lowest place. Notices without a topic pile up.
QWidget* ToastHost::showNotice(const Notice& notice) {
    if (!notice.topic.isEmpty()) {
        if (QWidget* earlier = noticeAbout(notice.topic)) {
            removeNotice(earlier);
        }
    }
    // A child of the window, not of this host, which is hidden between toasts and only as large as
    // the toast.
    auto* frame = new NoticeFrame(notice, parentWidget());
    connect(frame, &NoticeFrame::closeRequested, this, [this, frame] { removeNotice(frame); });
    connect(frame, &NoticeFrame::resized, this, &ToastHost::placeNotices);
    m_notices.append(frame);
    placeNotices();
    frame->show();
    frame->raise();
    return frame;
}

void ToastHost::closeNotice(const QString& topic) {
    if (QWidget* notice = noticeAbout(topic)) {
        removeNotice(notice);
    }
}

// An empty topic would match the first notice that has none, which is why showNotice() asks only
// when a topic is set.
QWidget* ToastHost::noticeAbout(const QString& topic) const {
    for (const QPointer<QWidget>& notice : m_notices) {
        if (notice && notice->property("noticeTopic").toString() == topic) {
            return notice;
        }
    }
    return nullptr;
}

// Often reached from a click on one of the notice's own buttons, so the frame is hidden now and
// deleted later. It leaves the list first, so that placeNotices() closes the gap.
void ToastHost::removeNotice(QWidget* notice) {
    m_notices.removeAll(QPointer<QWidget>(notice));
    notice->hide();
    notice->deleteLater();
    placeNotices();
}

// The texts come oldest first, in the order the notices were added.
QStringList ToastHost::stickyNotices() const {
    QStringList texts;
    for (const QPointer<QWidget>& notice : m_notices) {
        if (notice) {
            texts.append(notice->findChild<QLabel*>(QStringLiteral("noticeText"))->text());
        }
    }
    return texts;
}

void ToastHost::placeNotices() {
    const QWidget* host = parentWidget();
    const int width = std::min(kMaxWidth, host->width() - 40);
    // Above the place of the toasts, the newest lowest.
    int bottom = host->height() - kBottomGap - 50 - kNoticeGap;
    // Works upwards from the newest. In a host 600 high the stack starts at 600 - 30 - 50 - 10 =
    // 510: a newest notice 80 high has its top at 430, and one 60 high before it ends at 420 and
    // has its top at 360.
    for (auto it = m_notices.crbegin(); it != m_notices.crend(); ++it) {
        QWidget* notice = *it;
        if (!notice) {
            continue;
        }
        notice->setFixedWidth(std::max(1, width));
        // The wrapped text makes the height depend on the width. It is worked out on every pass
        // because showing the details or resizing the window changes it; the size hint serves when
        // the layout gives no height for a width.
        const int height =
            notice->heightForWidth(width) > 0 ? notice->heightForWidth(width) : notice->sizeHint().height();
        notice->setFixedHeight(height);
        bottom -= height;
        notice->move((host->width() - width) / 2, bottom);
        bottom -= kNoticeGap;
    }
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        if (isVisible()) {
            place();
        }
        // Done even when no toast is visible, since the notices show independently of the host.
        placeNotices();
    }
    return QWidget::eventFilter(watched, event);
}

// Sizes the host to its content, then centres it above the bottom gap. Custom content keeps its
// own size; a confirmation has a fixed one, so in a host of 800 by 600 it lands at 250, 520.
void ToastHost::place() {
    const QWidget* host = parentWidget();
    if (m_custom) {
        const QSize box = m_custom->size();
        resize(box);
        m_custom->move(0, 0);
        move((host->width() - box.width()) / 2, host->height() - kBottomGap - box.height());
        return;
    }
    if (m_style == ToastStyle::Confirmation) {
        resize(kConfirmationSize);
        m_confirmation->move(0, 0);
        move((host->width() - width()) / 2, host->height() - kBottomGap - height());
        return;
    }
    const int maxWidth = std::min(kMaxWidth, host->width() - 40);
    // A wrapping label asks for a narrow box; give the text the room it needs
    // on one line, up to the widest toast.
    // (The style sheet pads the text by 18 pixels on either side.)
    m_label->ensurePolished();
    // The font is the style sheet's only once the label is polished, so measuring has to follow
    // that. Text 200 wide gives 200 + 36 + 4 = 240; text 900 wide gives 940, is held to 600 in a
    // wide window and wraps.
    const int textWidth = m_label->fontMetrics().horizontalAdvance(m_label->text()) + 2 * 18 + 4;
    // In a window 40 wide or less maxWidth is zero or negative; the lower bound keeps the width
    // valid.
    m_label->setFixedWidth(std::max(1, std::min(maxWidth, textWidth)));
    m_label->adjustSize();
    const QSize size = m_label->size();
    resize(size);
    m_label->move(0, 0);
    move((host->width() - size.width()) / 2, host->height() - kBottomGap - size.height());
}

// Without a host the message is dropped silently.
void showToast(const QString& text, std::chrono::milliseconds duration, ToastStyle style) {
    if (ToastHost* host = ToastHost::current()) {
        host->showToast(text, duration, style);
    }
}

void showStickyNotice(const QString& text) {
    if (ToastHost* host = ToastHost::current()) {
        host->showStickyNotice(text);
    }
}

// Returns the notice's frame, or null without a host. The host deletes the frame when the notice
// is closed or replaced, so a caller that keeps it should do so in a QPointer.
QWidget* showNotice(const Notice& notice) {
    ToastHost* host = ToastHost::current();
    return host ? host->showNotice(notice) : nullptr;
}

}  // namespace quibbet::ui

#include "toast_host.moc"
