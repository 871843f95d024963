#pragma once

#include <QWidget>
#include <chrono>

class QLabel;
class QTimer;
class QToolButton;

namespace quibbet::ui {

inline constexpr std::chrono::milliseconds kNoticeDuration{4000};

// A screen's notice: a dark bar along the bottom of the screen with a message
// and a close button; it goes away by itself after its duration. A new notice
// replaces the one showing. Unlike a toast it belongs to its screen and leaves
// with it.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    // Shows `text` on `screen`, creating the screen's bar when needed.
    static NoticeBar* showOn(QWidget* screen, const QString& text,
                             std::chrono::milliseconds duration = kNoticeDuration);
    // The screen's bar, if it ever showed a notice.
    static NoticeBar* of(const QWidget* screen);

    // The message on screen, empty when the bar is hidden.
    QString currentText() const;
    QToolButton* closeButton() const { return m_close; }
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit NoticeBar(QWidget* screen);
    void place();

    QLabel* m_label;
    QToolButton* m_close;
    QTimer* m_timer;
};

}  // namespace quibbet::ui
