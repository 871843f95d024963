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
    : m_windows(windows ? std::move(windows) : std::make_shared<X11WindowList>()) {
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

QCoro::Task<void> X11RegionCaptureService::captureRegion(QString path) {
    if (m_running) {
        if (RegionCaptureOverlay* shown = overlay()) {
            shown->raise();
        }
        throw std::runtime_error("A screen capture is already in progress");
    }
    m_running = true;
    m_lastArea.reset();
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

    auto session = std::make_unique<CaptureSession>(layoutOf(shots));
    m_session = session.get();
    auto* watcher = new QFutureWatcher<QList<QRect>>(session.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, session.get(),
                     [watcher, target = session.get()] { target->setWindows(watcher->result()); });

    // One overlay per screen, each at its screen's own scale, all showing the
    // one selection.
    m_overlays.clear();
    for (qsizetype i = 0; i < shots.size(); ++i) {
        m_overlays.append(new RegionCaptureOverlay(session.get(), static_cast<int>(i), shots.at(i).screen));
    }
    const QList<QPointer<RegionCaptureOverlay>> overlays = m_overlays;
    // The windows are asked for on a worker once an overlay is on screen (a
    // connection of its own to the X server, which would otherwise be
    // answering it before mapping the overlay); the answer still arrives long
    // before a hand reaches the mouse.
    auto asked = std::make_shared<bool>(false);
    for (const QPointer<RegionCaptureOverlay>& overlay : overlays) {
        QObject::connect(overlay.data(), &RegionCaptureOverlay::firstPainted, watcher,
                         [watcher, asked, list = m_windows] {
                             if (!std::exchange(*asked, true)) {
                                 watcher->setFuture(QtConcurrent::run(
                                     [list] { return list ? list->topLevelWindows() : QList<QRect>(); }));
                             }
                         });
    }
    for (const QPointer<RegionCaptureOverlay>& overlay : overlays) {
        // Return and Escape go to the screen where the user is selecting.
        QObject::connect(overlay.data(), &RegionCaptureOverlay::selectionStarted, overlay.data(),
                         [this, self = overlay.data()] {
                             if (m_keyboard != self) {
                                 m_keyboard = self;
                                 self->takeKeyboard();
                             }
                         });
    }
    const QPoint pointer = QCursor::pos();
    m_keyboard = overlays.first();
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const QRect area = shots.at(i).screen->geometry();
        if (area.contains(pointer)) {
            m_keyboard = overlays.at(i);
            session->setFocus(session->layout().toDevice(static_cast<int>(i), pointer - area.topLeft()));
        }
    }
    for (const QPointer<RegionCaptureOverlay>& overlay : overlays) {
        overlay->start(overlays.size() == 1);
    }
    m_keyboard->takeKeyboard();

    auto finishing = qCoro(session.get(), &CaptureSession::finished);
    const QImage region = co_await finishing;
    const QRect chosen = session->selection();
    for (const QPointer<RegionCaptureOverlay>& overlay : overlays) {
        if (overlay) {
            overlay->dismiss();
            overlay->deleteLater();
        }
    }
    m_overlays.clear();
    m_keyboard = nullptr;
    // The overlays go first: they listen to the session.
    session.release()->deleteLater();

    if (region.isNull()) {
        co_return;  // cancelled: nothing is written
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !region.save(&file, "PNG") || !file.commit()) {
        throw FileError(QStringLiteral("Cannot write the capture to ") + path + QStringLiteral(": ") +
                        file.errorString());
    }
    m_lastArea = chosen;
}

}  // namespace quibbet
