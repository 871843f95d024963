#include "overlay_region_capture.h"

#include <QCoroSignal>
#include <QCursor>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/file_io.h"
#include "core/logging.h"

namespace quibbet {

OverlayRegionCapture::OverlayRegionCapture(std::shared_ptr<WindowListService> windows, QString hint)
    : m_windows(std::move(windows)), m_hint(std::move(hint)) {}

RegionCaptureOverlay* OverlayRegionCapture::overlay() const {
    if (m_keyboard) {
        return m_keyboard;
    }
    const QList<RegionCaptureOverlay*> all = overlays();
    return all.isEmpty() ? nullptr : all.first();
}

QList<RegionCaptureOverlay*> OverlayRegionCapture::overlays() const {
    QList<RegionCaptureOverlay*> all;
    for (const QPointer<RegionCaptureOverlay>& overlay : m_overlays) {
        if (overlay) {
            all.append(overlay);
        }
    }
    return all;
}

QCoro::Task<void> OverlayRegionCapture::captureRegion(QString path) {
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

    QCoro::Task<std::optional<Frozen>> freezing = freeze();
    std::optional<Frozen> frozen = co_await freezing;
    if (!frozen) {
        co_return;  // nothing to choose from: as if cancelled
    }
    const QList<QScreen*> screens = frozen->screens;

    auto session = std::make_unique<CaptureSession>(std::move(frozen->layout));
    m_session = session.get();
    auto* watcher = new QFutureWatcher<QList<QRect>>(session.get());
    QObject::connect(watcher, &QFutureWatcherBase::finished, session.get(),
                     [watcher, target = session.get()] { target->setWindows(watcher->result()); });

    // One overlay per screen, each at its screen's own scale, all showing the
    // one selection.
    m_overlays.clear();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        auto* overlay = new RegionCaptureOverlay(session.get(), static_cast<int>(i), screens.at(i));
        overlay->setHint(m_hint);
        m_overlays.append(overlay);
    }
    const QList<QPointer<RegionCaptureOverlay>> overlays = m_overlays;
    // The windows are asked for on a worker once an overlay is on screen (a
    // connection of its own to the X server, which would otherwise be
    // answering it before mapping the overlay); the answer still arrives long
    // before a hand reaches the mouse.
    auto asked = std::make_shared<bool>(!m_windows);
    for (const QPointer<RegionCaptureOverlay>& overlay : overlays) {
        QObject::connect(overlay.data(), &RegionCaptureOverlay::firstPainted, watcher,
                         [watcher, asked, list = m_windows] {
                             if (!std::exchange(*asked, true)) {
                                 watcher->setFuture(QtConcurrent::run(
                                     [list] { return list ? list->topLevelWindows() : QList<QRect>(); }));
                             }
                         });
    }
    QObject::connect(overlays.first().data(), &RegionCaptureOverlay::firstPainted, session.get(),
                     [] { qCDebug(lcRunner) << "The capture overlay is on screen"; });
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
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect area = screens.at(i)->geometry();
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
