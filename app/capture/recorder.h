#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "core/platform_services.h"

namespace quibbet {

// Captures and recordings: where they land, and the sequences that add them
// to the report being composed. The one place that hides the window for a
// capture and brings it back, and the one writer of a screenshot's own file.
class Recorder : public QObject {
    Q_OBJECT
public:
    // Carries recordingStateChanged; the sequences below are static.
    static Recorder& instance();

    // The workspace folder.
    static QCoro::Task<QString> localPath();
    // "captured.png" in the workspace folder, deleted first when it exists, so
    // a capture that writes nothing leaves no file behind.
    static QCoro::Task<QString> localFileForCapture();

    // Hides the window and lets the user pick a screen region; the image
    // becomes a new screenshot of the report being composed and the report
    // screen comes up. The window is shown again on every way out (taken,
    // cancelled, refused, thrown). Answers the image bytes, or nothing when
    // there was none.
    static QCoro::Task<std::optional<QByteArray>> captureScreen();
    // Writes PNG bytes as a new screenshot's own file (atomically, named
    // after the time) and adds the screenshot to the report being composed.
    // A file that cannot be written throws FileError and adds nothing.
    static QCoro::Task<void> addScreenshot(QByteArray png);
    // The same for a captured region: the report also takes the application
    // that was under it (nothing when unknown), for its environment.
    static QCoro::Task<void> addCapturedScreenshot(QByteArray png,
                                                   std::optional<WindowApplication> application);

    // Counts down, hides the window and starts recording into the workspace
    // folder; once the platform has started, the recording screen opens and
    // recordingStateChanged(true) goes out. A start the platform refused
    // brings the window back and changes no state. Refused, with a log line,
    // while a recording is under way or starting.
    static QCoro::Task<void> recordScreen();
    // Ends the recording: its video joins the report, the recording screen
    // closes, the report screen comes up and recordingStateChanged(false)
    // goes out.
    static QCoro::Task<void> stopRecording();

    // Whether the platform is recording for us.
    static bool isRecording();
    // Captures in a row that came back empty although access was granted.
    static int emptyCaptureCount();
    // The name (start time in milliseconds) of the recording under way, or "".
    static QString recordingName();
    // Back to the state of a fresh start (tests); announces nothing.
    static void reset();

Q_SIGNALS:
    // Only on a change: true once the platform has started a recording,
    // false once it has stopped it.
    void recordingStateChanged(bool recording);

private:
    Recorder() = default;
    static QCoro::Task<bool> invokeRecording();
    static QCoro::Task<void> stopPlatformRecording();
    static void setRecording(bool recording);
};

}  // namespace quibbet
