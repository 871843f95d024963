#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QWidget>

namespace quibbet {

// The app's handle on its one main window: size, centring, title, show, hide,
// focus, and close interception. While prevent-close is on, the close button
// does not close the window; it emits closeRequested() and the app decides.
class WindowManager : public QObject {
    Q_OBJECT
public:
    static WindowManager& instance();

    void attach(QWidget* window);
    QWidget* window() const { return m_window; }

    void setPreventClose(bool on) { m_preventClose = on; }
    bool isPreventClose() const { return m_preventClose; }

    void setSize(QSize size);
    void setMinimumSize(QSize size);
    void center();
    void setTitle(const QString& title);
    void show();
    void hide();
    void focus();
    void close();

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_preventClose = false;
};

}  // namespace quibbet
