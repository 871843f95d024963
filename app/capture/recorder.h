#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace quibbet {

// Captures and recordings: where they land, and the sequences that add them
// to the report's attachment set.
class Recorder {
public:
    // The workspace folder.
    static QCoro::Task<QString> localPath();
    // "captured.png" in the workspace folder, deleted first when it exists, so
    // a capture that writes nothing leaves no file behind.
    static QCoro::Task<QString> localFileForCapture();

    // Lets the user pick a screen region; the image becomes a new screenshot
    // at the end of the attachment set (its file written beside the others)
    // and the report screen comes up. The window is shown again whatever
    // happens. Answers the image bytes, or nothing when there was none.
    static QCoro::Task<std::optional<QByteArray>> captureScreen();

    // Counts down, opens the recording screen, hides the window and starts
    // recording into the workspace folder. Refused, with a log line, while a
    // recording is under way or starting.
    static QCoro::Task<void> recordScreen();
    // Ends the recording: its video joins the attachment set, the recording
    // screen closes, the report screen comes up and ScreenRecorderEvent goes out.
    static QCoro::Task<void> stopRecording();

    // Captures in a row that came back empty although access was granted.
    static int emptyCaptureCount();
    // The name (start time in milliseconds) of the recording under way, or "".
    static QString recordingName();
    // Back to the state of a fresh start (tests).
    static void reset();

private:
    static QCoro::Task<void> invokeRecording();
    static QCoro::Task<void> stopPlatformRecording();
};

}  // namespace quibbet
