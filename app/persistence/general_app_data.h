#pragma once

#include <QString>

namespace quibbet {

// Fixed facts about the app and the machine that go into every report.
class GeneralAppData {
public:
    // The application's version, e.g. "1.0.0".
    static QString quibbetVersion();
    // Hardware model + " : " + operating-system release; "Unknown device"
    // when the host cannot tell.
    static QString deviceInfo();
};

}  // namespace quibbet
