#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace quibbet {

// Installs one of the three tray menus (signed in, signed out, recording) on
// the status-bar item. The capture and recording work lives elsewhere; the
// shell hands it in through setActions() at start-up, so this folder never
// depends on the capture code (which itself switches menus).
class SystemTrayManager : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // Each runs the whole operation and throws on failure.
        std::function<QCoro::Task<void>()> captureScreen;
        std::function<QCoro::Task<void>()> recordScreen;
        std::function<QCoro::Task<void>()> stopRecording;
    };

    static SystemTrayManager& instance();

    void setActions(Actions actions) { m_actions = std::move(actions); }

    void showLoggedInBehavior();
    void showLoggedOutBehavior();
    void showRecordingBehaviour();

private:
    Actions m_actions;
};

}  // namespace quibbet
