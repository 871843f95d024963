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

// Short notices at the bottom centre of the window. One toast at a time: a new
// one replaces the one on screen. Toasts never take pointer input.
class ToastHost : public QWidget {
    Q_OBJECT
public:
    explicit ToastHost(QWidget* parent);
    ~ToastHost() override;

    void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration);
    void dismiss();

    // The text on screen, empty when none is showing.
    QString currentText() const;

    // The host of the app's main window, if one is mounted.
    static ToastHost* current();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_label;
    QGraphicsOpacityEffect* m_opacity;
    QPropertyAnimation* m_fadeIn;
    QTimer* m_timer;
};

// Shows a toast on the main window; does nothing while no window is mounted.
void showToast(const QString& text, std::chrono::milliseconds duration = kDefaultToastDuration);

}  // namespace quibbet::ui
