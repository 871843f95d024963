#include "portal_screenshot.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QUrl>
#include <chrono>
#include <cmath>

#include "core/logging.h"
#include "portal_request.h"

namespace quibbet {
namespace {

using namespace std::chrono_literals;

// A desktop that asks the user first (GNOME does, once) waits for a hand.
constexpr auto kAnswerLimit = 2min;

bool sameSize(QSize picture, QSizeF wanted) {
    return std::abs(picture.width() - wanted.width()) <= 1 && std::abs(picture.height() - wanted.height()) <= 1;
}

}  // namespace

PortalScreenshotService::PortalScreenshotService() : OverlayRegionCapture(nullptr, hintText()) {}

bool PortalScreenshotService::isAvailable() {
    return portal::isAvailable();
}

QString PortalScreenshotService::hintText() {
    return QObject::tr(
        "Drag to select a region, or press Space and use the arrow keys. Return takes it, Escape cancels. "
        "Windows can't be picked with a click on Wayland.");
}

QCoro::Task<bool> PortalScreenshotService::isAccessAllowed() {
    co_return true;
}

QCoro::Task<void> PortalScreenshotService::requestAccess(bool) {
    co_return;
}

QList<PortalScreenshotService::Placed> PortalScreenshotService::place(QSize picture, const QList<QRect>& screens,
                                                                      const QList<qreal>& ratios) {
    QRect desktop;
    for (const QRect& screen : screens) {
        desktop |= screen;
    }
    if (screens.isEmpty() || desktop.isEmpty() || picture.isEmpty()) {
        return {};
    }
    // The whole desktop, at one scale throughout.
    const qreal scale = qreal(picture.width()) / desktop.width();
    if (sameSize(picture, QSizeF(desktop.size()) * scale)) {
        QList<Placed> placed;
        for (qsizetype i = 0; i < screens.size(); ++i) {
            const QRectF area(QPointF(screens.at(i).topLeft() - desktop.topLeft()) * scale,
                              QSizeF(screens.at(i).size()) * scale);
            placed.append({int(i), area.toAlignedRect() & QRect(QPoint(), picture), scale});
        }
        return placed;
    }
    // One output: the first screen of its size.
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (sameSize(picture, QSizeF(screens.at(i).size()) * ratios.value(i, 1.0))) {
            return {{int(i), QRect(QPoint(), picture), qreal(picture.width()) / screens.at(i).width()}};
        }
    }
    return {};
}

QCoro::Task<std::optional<OverlayRegionCapture::Frozen>> PortalScreenshotService::freeze() {
    const QVariantMap options{{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}};
    QCoro::Task<portal::Answer> asking =
        portal::request(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"),
                        {QString()}, options, kAnswerLimit);
    portal::Answer answer;
    try {
        answer = co_await asking;
    } catch (const portal::PortalError& error) {
        // The desktop would not take the picture: the capture ends empty, as
        // when the user presses Escape, and the program goes on.
        qCWarning(lcRunner).noquote() << "No screenshot:" << error.what();
        co_return std::nullopt;
    }
    if (answer.code != 0) {
        qCInfo(lcRunner).noquote() << (answer.code == 1 ? "The screenshot was refused on the desktop"
                                                        : "The desktop could not take the screenshot");
        co_return std::nullopt;
    }
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) {
        throw std::runtime_error(
            QString(QStringLiteral("The screenshot portal answered no file: ") + uri.toString()).toStdString());
    }
    // The picture of the whole desktop was made for this capture only: once
    // read it goes, rather than pile up where the desktop keeps screenshots
    // (or lie readable in /tmp, where the wlroots backend writes it). Only a
    // file of this user's is removed.
    const QString file = uri.toLocalFile();
    QImageReader reader(file, "png");
    const QImage desktop = reader.read();
    const QFileInfo written(file);
    if (written.isFile() && !written.isSymLink() && written.ownerId() == getuid()) {
        QFile::remove(file);
    }
    if (desktop.isNull()) {
        throw std::runtime_error(
            QString(QStringLiteral("The screenshot portal's picture cannot be read: ") + reader.errorString()).toStdString());
    }

    QList<QScreen*> screens;
    QList<QRect> areas;
    QList<qreal> ratios;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!areas.contains(screen->geometry())) {  // mirrored outputs count once
            screens.append(screen);
            areas.append(screen->geometry());
            ratios.append(screen->devicePixelRatio());
        }
    }
    const QList<Placed> placed = place(desktop.size(), areas, ratios);
    if (placed.isEmpty()) {
        throw std::runtime_error(QStringLiteral("The screenshot portal's picture (%1 × %2) matches no screen")
                                     .arg(desktop.width())
                                     .arg(desktop.height())
                                     .toStdString());
    }
    Frozen frozen;
    QList<FrozenScreen> frozenScreens;
    for (const Placed& one : placed) {
        QImage part = desktop.copy(one.source);
        part.setDevicePixelRatio(one.ratio);
        frozenScreens.append({one.source, one.ratio, std::move(part)});
        frozen.screens.append(screens.at(one.screen));
    }
    frozen.layout = CaptureLayout(std::move(frozenScreens));
    co_return frozen;
}

}  // namespace quibbet
