#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/platform_services.h"

namespace quibbet {

// Screen-capture access and the interactive capture, over the platform's
// screen-capture service. Stateless; one shared instance.
class QuibbetScreenCapturer {
public:
    static QuibbetScreenCapturer& instance();

    // false also when no capture service is registered.
    QCoro::Task<bool> isAccessAllowed();
    QCoro::Task<void> requestAccess(bool onlyOpenPrefPane);
    // Asks the system once; still refused, the permission dialog explains
    // where to grant access (over `screen`, when there is one). true when allowed.
    QCoro::Task<bool> ensureAccess(QPointer<QWidget> screen);
    // The captured PNG bytes, or nothing when access is refused or the user cancelled.
    QCoro::Task<std::optional<QByteArray>> captureWithPermission(QPointer<QWidget> screen, QString path);
    // Lets the user pick a region into `path` and answers its bytes, or
    // nothing when no file was written. Throws when the file cannot be read
    // or is not an image.
    QCoro::Task<std::optional<QByteArray>> capture(QString path);
    // The application under the centre of the region last captured, asked
    // of the window system now: right after the capture, before our own
    // window comes back over it. Nothing when the host cannot tell.
    std::optional<WindowApplication> applicationUnderLastCapture() const;

private:
    QuibbetScreenCapturer() = default;
    QCoro::Task<void> showPermissionDialog(QPointer<QWidget> screen);
};

}  // namespace quibbet
