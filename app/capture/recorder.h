#pragma once

#include <QCoroTask>
#include <QString>

namespace quibbet {

// Where captures and recordings land.
class Recorder {
public:
    // The workspace folder.
    static QCoro::Task<QString> localPath();
    // "captured.png" in the workspace folder, deleted first when it exists, so
    // a capture that writes nothing leaves no file behind.
    static QCoro::Task<QString> localFileForCapture();
};

}  // namespace quibbet
