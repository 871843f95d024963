#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>

class QFrame;
class QLabel;
class QGraphicsOpacityEffect;
class QToolButton;
class QPropertyAnimation;
class QTimer;

namespace quibbet::ui {

inline constexpr std::chrono::milliseconds kDefaultToastDuration{2300};
// Notices: toasts that stay longer and carry a close button.
inline constexpr std::chrono::milliseconds kNoticeDuration{4000};

// Short notices at the bottom centre of the window. One toast at a time: a new
// one replaces the one on screen. Plain toasts never take pointer input; a
// closable one takes clicks on its close button only.
class ToastHost : public QWidget {
    Q_OBJECT
public:
    explicit ToastHost(QWidget* parent);
    ~ToastHost() override;

    void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration,
                   bool closable = false);
    void dismiss();

    // The text on screen, empty when none is showing.
    QString currentText() const;
    // The close button of a closable toast (hidden otherwise).
    QToolButton* closeButton() const { return m_close; }

    // The host of the app's main window, if one is mounted.
    static ToastHost* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QFrame* m_box;
    QLabel* m_label;
    QToolButton* m_close;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fadeIn;
    QTimer* m_timer;
};

// Shows a toast on the main window; does nothing while no window is mounted.
void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration);
// A toast with a close button, 4 seconds unless told otherwise.
void showNotice(const QString& text, std::chrono::milliseconds duration = kNoticeDuration);

}  // namespace quibbet::ui
