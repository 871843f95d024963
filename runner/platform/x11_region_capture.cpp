#include "x11_region_capture.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QScreen>
#include <algorithm>

#include "core/file_io.h"
#include "core/logging.h"

namespace quibbet {

QCoro::Task<bool> X11RegionCaptureService::isAccessAllowed() {
    co_return true;
}

QCoro::Task<void> X11RegionCaptureService::requestAccess(bool) {
    co_return;
}

QImage X11RegionCaptureService::grabDesktop(QRect* desktop) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QRect area;
    qreal ratio = 1.0;
    for (QScreen* screen : screens) {
        area |= screen->geometry();
        ratio = std::max(ratio, screen->devicePixelRatio());
    }
    *desktop = area;
    QImage image(area.size() * ratio, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (QScreen* screen : screens) {
        const QPixmap shot = screen->grabWindow(0);
        const QRect target((screen->geometry().topLeft() - area.topLeft()) * ratio,
                           screen->geometry().size() * ratio);
        painter.drawPixmap(target, shot);
    }
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}

QCoro::Task<void> X11RegionCaptureService::captureRegion(QString path) {
    if (m_overlay) {
        m_overlay->raise();
        throw std::runtime_error("A screen capture is already in progress");
    }
    QRect desktop;
    QImage frozen = grabDesktop(&desktop);
    if (frozen.isNull() || desktop.isEmpty()) {
        throw std::runtime_error("The screen could not be read");
    }
    m_overlay = new RegionCaptureOverlay(std::move(frozen), desktop);
    QPointer<RegionCaptureOverlay> overlay = m_overlay;
    auto finished = qCoro(overlay.data(), &RegionCaptureOverlay::finished);
    overlay->start();
    const QImage region = co_await finished;
    if (overlay) {
        overlay->deleteLater();
    }
    if (region.isNull()) {
        co_return;  // cancelled: nothing is written
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !region.save(&file, "PNG") || !file.commit()) {
        throw FileError(QStringLiteral("Cannot write the capture to ") + path + QStringLiteral(": ") +
                        file.errorString());
    }
}

}  // namespace quibbet
