#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace quibbet {

// Where the desktop has no status bar to hold the tray item, nothing on screen
// would say that the screen is being recorded, nor offer to stop: this small
// bar does, above every window at the top of the screen, until it is closed.
class RecordingBar : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBar(std::function<void()> onStop);
    QPushButton* stopButton() const { return m_stop; }

    // Shows the bar when the desktop has no tray; `onStop` runs on "Stop".
    static void showIfNoTray(std::function<void()> onStop);
    static void close();
    // The bar on screen, if any.
    static RecordingBar* current();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_stop;
};

}  // namespace quibbet
