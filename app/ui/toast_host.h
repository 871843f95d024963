#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace quibbet::ui {

inline constexpr std::chrono::milliseconds kDefaultToastDuration{2300};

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

    void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration);
    // Shows `content` (the host takes it) as the toast, at its fixed size.
    void showWidget(QWidget* content, std::chrono::milliseconds duration = kDefaultToastDuration);
    void dismiss();

    // The text on screen, empty when none is showing.
    QString currentText() const;
    // The widget toast on screen, if any.
    QWidget* currentWidget() const;

    // A notice with a "Close" button; it stays until closed.
    void showStickyNotice(const QString& text);
    // The texts of the notices on screen, oldest first.
    QStringList stickyNotices() const;

    // The host of the app's main window, if one is mounted.
    static ToastHost* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void placeNotices();

    QLabel* m_label;
    QPointer<QWidget> m_custom;
    QList<QPointer<QWidget>> m_notices;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fadeIn;
    QTimer* m_timer;
};

// Shows a toast on the main window; does nothing while no window is mounted.
void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration);
// The same for a notice that stays until closed.
void showStickyNotice(const QString& text);

}  // namespace quibbet::ui
