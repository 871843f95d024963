#pragma once

#include <QCoroTask>
#include <QObject>
#include <functional>

namespace quibbet {

// Installs one of the three tray menus (signed in, signed out, recording) on
// the status-bar item. The capture and recording work lives elsewhere; the
// shell hands it in through setActions() at start-up and connects the
// recording state to setRecording(), so this folder never depends on the
// capture code.
class SystemTrayManager : public QObject {
    Q_OBJECT
public:
    struct Actions {
        // Each runs the whole operation and throws on failure. The capture
        // hides the window and brings it back itself.
        std::function<QCoro::Task<void>()> captureScreen;
        std::function<QCoro::Task<void>()> recordScreen;
        std::function<QCoro::Task<void>()> stopRecording;
    };

    static SystemTrayManager& instance();

    void setActions(Actions actions) { m_actions = std::move(actions); }
    const Actions& actions() const { return m_actions; }
    // How "Quit" and a sign-out without a screen end the process (tests swap it).
    void setExitHandler(std::function<void(int)> exit) { m_exit = std::move(exit); }

    void showLoggedInBehavior();
    void showLoggedOutBehavior();
    void showRecordingBehaviour();

    // Follows the recording state: the recording menu and the stop shortcut
    // while the platform records, the signed-in menu once it has stopped.
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }

    // The menus' sequences, each waited for by the menu entry that runs it.
    QCoro::Task<void> captureScreen();
    QCoro::Task<void> recordScreen();
    // The window comes back only once the stop has succeeded.
    QCoro::Task<void> stopRecordingAndShow();
    // "Log out": the full account sign-out, then the welcome screen decides
    // where to go from what is left.
    QCoro::Task<void> signOut();

    // Stops the recording from the menu or the stop shortcut; failures are logged.
    void stopRecordingAndShowWindow();

private:
    SystemTrayManager() = default;
    void quitNow();

    Actions m_actions;
    std::function<void(int)> m_exit;
    bool m_recording = false;
};

}  // namespace quibbet
