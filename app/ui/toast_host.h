#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

namespace quibbet::ui {

inline constexpr std::chrono::milliseconds kDefaultToastDuration{2300};

enum class ToastStyle {
    Plain,         // white text on a dark box, as wide as the text
    Confirmation,  // 300 x 50 white box, dark amber border, text and check mark
};

// Short notices at the bottom centre of the window. One toast at a time: a new
// one replaces the one on screen. Toasts never take pointer input.
class ToastHost : public QWidget {
    Q_OBJECT
public:
    explicit ToastHost(QWidget* parent);
    ~ToastHost() override;

    void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration,
                   ToastStyle style = ToastStyle::Plain);
    void dismiss();
    ToastStyle currentStyle() const { return m_style; }

    // The text on screen, empty when none is showing.
    QString currentText() const;

    // The host of the app's main window, if one is mounted.
    static ToastHost* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_label;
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

// The dark amber of confirmation toasts.
QColor confirmationAmber();

}  // namespace quibbet::ui
