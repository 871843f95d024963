#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace quibbet::ui {

inline constexpr std::chrono::milliseconds kDefaultToastDuration{2300};

enum class ToastStyle {
    Plain,         // white text on a dark box, as wide as the text
    Confirmation,  // 300 x 50 white box, dark amber border, text and check mark
};

enum class NoticeTone {
    Problem,  // red: something the user must know did not happen
    Success,  // dark green: something the user may want to come back to
};

struct NoticeButton {
    QString text;
    std::function<void()> action;
    bool closesNotice = false;
};

// A notice that stays until the user closes it. The text says what happened
// in the user's words; the technical reason waits behind "Details".
struct Notice {
    QString text;
    NoticeTone tone = NoticeTone::Problem;
    QString icon;  // an icon name shown after the text, or none
    QString details;
    QList<NoticeButton> buttons;  // before "Details" and "Close"
    // What the notice is about (an issue, a draft): a newer notice about the
    // same thing takes the place of the one on screen, so one outcome shows
    // one notice.
    QString topic;
};

// Short notices at the bottom centre of the window. One toast at a time: a new
// one replaces the one on screen. Text toasts never take pointer input; a
// toast made of a widget may hold a link.
// Notices that must not be missed (a report that could not be sent) stay
// above the toasts until the user closes them.
class ToastHost : public QWidget {
    Q_OBJECT
public:
    explicit ToastHost(QWidget* parent);
    ~ToastHost() override;

    void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration,
                   ToastStyle style = ToastStyle::Plain);
    // Shows `content` (the host takes it) as the toast, at its fixed size.
    void showWidget(QWidget* content, std::chrono::milliseconds duration = kDefaultToastDuration);
    void dismiss();
    ToastStyle currentStyle() const { return m_style; }

    // The text on screen, empty when none is showing.
    QString currentText() const;
    // The widget toast on screen, if any.
    QWidget* currentWidget() const;

    // A notice with a "Close" button; it stays until closed.
    void showStickyNotice(const QString& text);
    QWidget* showNotice(const Notice& notice);
    void closeNotice(const QString& topic);
    // The notice on screen about `topic`, if any.
    QWidget* noticeAbout(const QString& topic) const;
    // The texts of the notices on screen, oldest first.
    QStringList stickyNotices() const;

    // The host of the app's main window, if one is mounted.
    static ToastHost* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void placeNotices();
    void removeNotice(QWidget* notice);

    QLabel* m_label;
    QPointer<QWidget> m_custom;
    QList<QPointer<QWidget>> m_notices;
    QWidget* m_confirmation;
    QLabel* m_confirmationText;
    ToastStyle m_style = ToastStyle::Plain;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fadeIn;
    QTimer* m_timer;
};

// Shows a toast on the main window; does nothing while no window is mounted.
void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration,
               ToastStyle style = ToastStyle::Plain);
// The same for a notice that stays until closed.
void showStickyNotice(const QString& text);
QWidget* showNotice(const Notice& notice);

// A failure's technical reason, one click away: a label hidden at first,
// added to `column`, and the "Details" button that shows and hides it (the
// caller places it). `toggled` runs after each change (the box needs another
// height).
QPushButton* addDetails(const QString& details, const QString& labelName, QBoxLayout* column, QWidget* parent,
                        std::function<void()> toggled);

}  // namespace quibbet::ui
