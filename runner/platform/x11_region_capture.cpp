#include "x11_region_capture.h"

#include <QCoroSignal>
#include <QCursor>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <utility>

#include "core/async.h"
#include "core/file_io.h"
#include "core/logging.h"
#include "x11_window_list.h"
#include "x11_window_settle.h"

namespace quibbet {

X11RegionCaptureService::X11RegionCaptureService(std::shared_ptr<WindowListService> windows)
    : OverlayRegionCapture(windows ? std::move(windows) : std::make_shared<X11WindowList>(), QString()) {
    watchForHiddenWindows();
}

QCoro::Task<bool> X11RegionCaptureService::isAccessAllowed() {
    co_return true;
}

QCoro::Task<void> X11RegionCaptureService::requestAccess(bool) {
    co_return;
}

QList<X11RegionCaptureService::ScreenImage> X11RegionCaptureService::grabScreens() {
    QList<ScreenImage> shots;
    QList<QRect> seen;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        // Mirrored outputs show one area: one overlay for it.
        if (seen.contains(screen->geometry())) {
            continue;
        }
        seen.append(screen->geometry());
        // The screen in real pixels, tagged with its device pixel ratio.
        QImage image = screen->grabWindow(0).toImage();
        if (image.isNull()) {
            return {};
        }
        shots.append({screen, std::move(image)});
    }
    return shots;
}

CaptureLayout X11RegionCaptureService::layoutOf(const QList<ScreenImage>& shots) {
    QList<FrozenScreen> screens;
    for (const ScreenImage& shot : shots) {
        // Qt keeps a screen's top-left corner at its place in real pixels and
        // scales only its size, so the picture's size completes the rectangle.
        screens.append({QRect(shot.screen->geometry().topLeft(), shot.image.size()),
                        shot.image.devicePixelRatio(), shot.image});
    }
    return CaptureLayout(std::move(screens));
}

QCoro::Task<std::optional<OverlayRegionCapture::Frozen>> X11RegionCaptureService::freeze() {
    // The window the caller has just hidden must not be in the picture.
    QCoro::Task<void> settling = waitUntilHiddenWindowsAreGone();
    co_await settling;
    const QList<ScreenImage> shots = grabScreens();
    if (shots.isEmpty()) {
        throw std::runtime_error("The screen could not be read");
    }
    Frozen frozen{layoutOf(shots), {}};
    for (const ScreenImage& shot : shots) {
        frozen.screens.append(shot.screen);
    }
    co_return frozen;
}

}  // namespace quibbet
