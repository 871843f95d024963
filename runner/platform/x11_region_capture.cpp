#include "x11_region_capture.h"

#include <QCoroSignal>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <memory>

#include "core/async.h"
#include "core/file_io.h"
#include "core/logging.h"
#include "x11_window_settle.h"

namespace quibbet {

X11RegionCaptureService::X11RegionCaptureService() {
    watchForHiddenWindows();
}

QCoro::Task<bool> X11RegionCaptureService::isAccessAllowed() {
    co_return true;
}

QCoro::Task<void> X11RegionCaptureService::requestAccess(bool) {
    co_return;
}

RegionCaptureOverlay* X11RegionCaptureService::overlay() const {
    if (m_keyboard) {
        return m_keyboard;
    }
    const QList<RegionCaptureOverlay*> all = overlays();
    return all.isEmpty() ? nullptr : all.first();
}

QList<RegionCaptureOverlay*> X11RegionCaptureService::overlays() const {
    QList<RegionCaptureOverlay*> all;
    for (const QPointer<RegionCaptureOverlay>& overlay : m_overlays) {
        if (overlay) {
            all.append(overlay);
        }
    }
    return all;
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

QCoro::Task<void> X11RegionCaptureService::captureRegion(QString path) {
    if (m_running) {
        if (RegionCaptureOverlay* shown = overlay()) {
            shown->raise();
        }
        throw std::runtime_error("A screen capture is already in progress");
    }
    m_running = true;
    struct Running {
        bool* flag;
        ~Running() { *flag = false; }
    } running{&m_running};

    // The window the caller has just hidden must not be in the picture.
    QCoro::Task<void> settling = waitUntilHiddenWindowsAreGone();
    co_await settling;
    const QList<ScreenImage> shots = grabScreens();
    if (shots.isEmpty()) {
        throw std::runtime_error("The screen could not be read");
    }

    // One overlay per screen, each at its screen's own scale. The first one
    // to finish ends the capture for all.
    auto completion = std::make_shared<Completion>();
    auto region = std::make_shared<QImage>();
    m_overlays.clear();
    for (const ScreenImage& shot : shots) {
        m_overlays.append(new RegionCaptureOverlay(shot.image, shot.screen));
    }
    const QList<QPointer<RegionCaptureOverlay>> overlays = m_overlays;
    for (const QPointer<RegionCaptureOverlay>& overlay : overlays) {
        QObject::connect(overlay.data(), &RegionCaptureOverlay::finished, completion.get(),
                         [overlays, region, done = completion.get()](const QImage& chosen) {
                             if (done->done) {
                                 return;
                             }
                             done->done = true;
                             *region = chosen;
                             for (const QPointer<RegionCaptureOverlay>& other : overlays) {
                                 if (other) {
                                     other->dismiss();
                                 }
                             }
                             Q_EMIT done->finished(0);
                         });
        // Return and Escape go to the screen where the user is selecting.
        QObject::connect(overlay.data(), &RegionCaptureOverlay::selectionStarted, overlay.data(),
                         [this, overlays, self = overlay.data()] {
                             for (const QPointer<RegionCaptureOverlay>& other : overlays) {
                                 if (other && other != self) {
                                     other->clearSelection();
                                 }
                             }
                             if (m_keyboard != self) {
                                 m_keyboard = self;
                                 self->takeKeyboard();
                             }
                         });
    }
    QScreen* pointerScreen = QGuiApplication::screenAt(QCursor::pos());
    m_keyboard = overlays.first();
    for (qsizetype i = 0; i < shots.size(); ++i) {
        if (shots.at(i).screen == pointerScreen) {
            m_keyboard = overlays.at(i);
        }
    }
    for (const QPointer<RegionCaptureOverlay>& overlay : overlays) {
        overlay->start(overlays.size() == 1);
    }
    m_keyboard->takeKeyboard();

    auto finishing = qCoro(completion.get(), &Completion::finished);
    co_await finishing;
    for (const QPointer<RegionCaptureOverlay>& overlay : overlays) {
        if (overlay) {
            overlay->deleteLater();
        }
    }
    m_overlays.clear();
    m_keyboard = nullptr;

    if (region->isNull()) {
        co_return;  // cancelled: nothing is written
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !region->save(&file, "PNG") || !file.commit()) {
        throw FileError(QStringLiteral("Cannot write the capture to ") + path + QStringLiteral(": ") +
                        file.errorString());
    }
}

}  // namespace quibbet
