#pragma once

#include <QWidget>

class QPushButton;

namespace quibbet {

// The page shown while the screen is being recorded (route "recording"): the
// window is hidden then, so the user sees it only after bringing the window
// back; its button ends the recording.
class RecordingScreen : public QWidget {
    Q_OBJECT
public:
    explicit RecordingScreen(QWidget* parent = nullptr);
    QPushButton* stopButton() const { return m_stop; }

private:
    QPushButton* m_stop;
};

}  // namespace quibbet
