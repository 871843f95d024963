#pragma once

#include <QRgb>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "attachments/attachment.h"
#include "attachments/user_directory.h"
#include "await.h"
#include "editor/screenshot_editor_panel.h"

namespace quibbet::test {

// The folder the editor keeps the report's files in.
inline QString workspace() {
    return await(UserDirectory::getWorkspaceDirectory());
}

// The largest difference of two colours in any one channel.
inline int channelDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The screenshot's editor panel, held by `holder`, shown and ready for input.
// A panel that never gets there fails the test and gives nullptr.
[[nodiscard]] inline ScreenshotEditorPanel* openEditorPanel(const ScreenshotEditor& screenshot,
                                                            std::unique_ptr<QWidget>& holder) {
    holder.reset(screenshot.providePanel(nullptr));
    auto* panel = qobject_cast<ScreenshotEditorPanel*>(holder.get());
    if (!panel) {
        QTest::qFail("The screenshot gave no editor panel", __FILE__, __LINE__);
        return nullptr;
    }
    panel->resize(1280, 720);
    panel->show();
    if (!QTest::qWaitForWindowExposed(panel)) {
        QTest::qFail("The editor panel was never shown", __FILE__, __LINE__);
        return nullptr;
    }
    if (!QTest::qWaitFor([panel] { return panel->isReady(); }, 15000)) {
        QTest::qFail("The editor panel never became ready", __FILE__, __LINE__);
        return nullptr;
    }
    return panel;
}

}  // namespace quibbet::test
