/*
 * Takes a screenshot of a region the user picks, once the system allows it. captureWithPermission
 * runs ensureAccess first and calls capture only if access is granted. capture has the platform
 * service write a file, then reads it back and checks that it is an image.
 * applicationUnderLastCapture afterwards asks which application lay under that region. The
 * platform services are looked up on every call, so nothing is kept here between calls.
 */
#include "quibbet_screen_capturer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "core/file_io.h"
#include "core/logging.h"
#include "core/platform_services.h"
#include "ui/dialogs.h"

namespace quibbet {
namespace {

// For capture, which cannot go on without a service. The access methods look the service up
// themselves and treat a missing one as no access.
ScreenCaptureService& service() {
    ScreenCaptureService* capture = PlatformServices::instance().screenCaptureService();
    if (!capture) {
        throw std::runtime_error("No screen-capture service is registered");
    }
    return *capture;
}

}  // namespace

QuibbetScreenCapturer& QuibbetScreenCapturer::instance() {
    static QuibbetScreenCapturer capturer;
    return capturer;
}

QCoro::Task<bool> QuibbetScreenCapturer::isAccessAllowed() {
    ScreenCaptureService* capture = PlatformServices::instance().screenCaptureService();
    if (!capture) {
        co_return false;
    }
    QCoro::Task<bool> asking = capture->isAccessAllowed();
    const bool allowed = co_await asking;
    co_return allowed;
}

QCoro::Task<void> QuibbetScreenCapturer::requestAccess(bool onlyOpenPrefPane) {
    ScreenCaptureService* capture = PlatformServices::instance().screenCaptureService();
    // With no service there is nobody to ask, so the call ends quietly; isAccessAllowed still
    // answers false afterwards.
    if (capture) {
        QCoro::Task<void> requesting = capture->requestAccess(onlyOpenPrefPane);
        co_await requesting;
    }
}

// The screen is held by a QPointer because it can be destroyed during any of the waits here; it is
// tested just before the dialog needs it.
QCoro::Task<bool> QuibbetScreenCapturer::ensureAccess(QPointer<QWidget> screen) {
    QCoro::Task<bool> firstAsk = isAccessAllowed();
    if (co_await firstAsk) {
        co_return true;
    }
    QCoro::Task<void> requesting = requestAccess(false);
    co_await requesting;
    // requestAccess returns no result, so the state is read again to learn what the user decided.
    QCoro::Task<bool> secondAsk = isAccessAllowed();
    if (co_await secondAsk) {
        co_return true;
    }
    if (screen) {
        QCoro::Task<void> explaining = showPermissionDialog(screen);
        co_await explaining;
    }
    // Refused even if the user opened the settings from the dialog: access is not asked a third
    // time, and a later call has to find it granted.
    co_return false;
}

QCoro::Task<std::optional<QByteArray>> QuibbetScreenCapturer::captureWithPermission(QPointer<QWidget> screen,
                                                                                    QString path) {
    QCoro::Task<bool> ensuring = ensureAccess(screen);
    const bool allowed = co_await ensuring;
    if (!allowed) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QByteArray>> capturing = capture(path);
    std::optional<QByteArray> bytes = co_await capturing;
    co_return bytes;
}

// No file may exist at the path beforehand. The outcome is judged by the file alone, so a leftover
// from an earlier capture would pass for a new one after a cancel. Recorder::localFileForCapture
// removes the old file for this reason.
QCoro::Task<std::optional<QByteArray>> QuibbetScreenCapturer::capture(QString path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
    QCoro::Task<void> picking = service().captureRegion(path);
    co_await picking;
    // The service's task carries no result; a missing file is how a cancelled pick shows.
    if (!QFile::exists(path)) {
        co_return std::nullopt;
    }
    QByteArray bytes = readWholeFile(path);
    // A file that is there but holds no image must not become a screenshot.
    if (QImage::fromData(bytes).isNull()) {
        throw FileError(QStringLiteral("The captured file is not an image: ") + path);
    }
    // The bytes go back exactly as written to the file; decoding them served only as a check.
    co_return bytes;
}

std::optional<WindowApplication> QuibbetScreenCapturer::applicationUnderLastCapture() const {
    const ScreenCaptureService* capture = PlatformServices::instance().screenCaptureService();
    WindowAtPointService* windows = PlatformServices::instance().windowAtPointService();
    // A missing service, no captured area and an empty area all end in the same answer, nothing.
    const std::optional<QRect> area = capture ? capture->lastCapturedArea() : std::nullopt;
    if (!windows || !area || area->isEmpty()) {
        return std::nullopt;
    }
    // For a region at 0,0 that is 100 wide and 50 high, the point asked about is 49,24.
    // Recorder::captureScreen calls this before its guard shows the window again, since our own
    // window could otherwise be the one found there.
    return windows->applicationAt(area->center());
}

QCoro::Task<void> QuibbetScreenCapturer::showPermissionDialog(QPointer<QWidget> screen) {
    const QString message = QObject::tr(
        "Enable Screen Recording permission for Quibbet:\n\n"
        "System Settings → Privacy & Security → Screen & System Audio Recording\n\n"
        "After enabling, you may need to quit and reopen the app.");
    const QString title = QObject::tr("Screen Capture permission required");
    const QString openLabel = QObject::tr("Open Settings");
    const QString cancelLabel = QObject::tr("Cancel");
    QCoro::Task<bool> asking = ui::Dialogs::confirm(screen, title, message, openLabel, cancelLabel);
    const bool openSettings = co_await asking;
    if (openSettings) {
        // Passing true asks only for the settings pane; the plain request was already made in
        // ensureAccess.
        QCoro::Task<void> opening = requestAccess(true);
        co_await opening;
    }
}

}  // namespace quibbet
