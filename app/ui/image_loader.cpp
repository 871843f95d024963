/*
 * Fetches, decodes and caches pictures from web addresses and shows them in a drop-down. A load is
 * answered from memory or from the set of known failures; otherwise its callback is queued under
 * the address and one fetch tries the disk, then the network. Each result is recorded before the
 * queued callbacks run, so later requests find it. The drop-down shows a turning ring until its
 * callback arrives, and a generation counter makes it ignore answers meant for entries already
 * cleared. The shared maps have no locks, so calls belong on one thread.
 */
#include "image_loader.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTimer>

#include "core/detached_task.h"
#include "core/file_io.h"
#include "core/logging.h"
#include "palette.h"

namespace quibbet::ui {
namespace {

constexpr int kSvgSide = 128;
constexpr int kRasterSide = 256;
// In bytes, matching the cost finish() gives each picture: a 256 x 256 one at 4 bytes a pixel
// costs 256 KiB, so 128 of them fit.
constexpr int kMemoryCostLimit = 32 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 15000;
// Avatars change now and then; a week-old copy is fetched again (and kept
// when the fetch fails).
constexpr qint64 kDiskFreshSeconds = 7 * 24 * 3600;

// One spelling of the address serves memory, failures, waiters and the disk file name; they must
// all use this key to find each other's entries.
QString keyOf(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

// The tag is normally near the start. Only when the bytes open with an XML declaration is the
// whole content searched, since a long prolog can push the tag past the first 1024 bytes.
bool isSvg(const QByteArray& bytes) {
    const QByteArray head = bytes.left(1024);
    return head.contains("<svg") || (head.trimmed().startsWith("<?xml") && bytes.contains("<svg"));
}

// Arc angles are in sixteenths of a degree and grow counter-clockwise, so the minus sign makes a
// growing angle turn clockwise. The span of 270 degrees leaves a quarter open. The inset by the
// stroke width keeps the pen inside the box.
void drawRing(QPainter& painter, const QRectF& box, qreal angle) {
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax(2.0, box.width() / 9.0);
    const QRectF ring = box.adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(inactiveGrey(), stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, int(-angle * 16), 270 * 16);
}

void drawPicture(QPainter& painter, const QRectF& box, const QImage& image, bool round) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (round) {
        QPainterPath clip;
        clip.addEllipse(box);
        painter.setClipPath(clip);
    }
    // Fits the picture whole and centres it: 256 x 128 in a 20 x 20 box becomes 20 x 10, starting
    // 5 below the top.
    const QSizeF fitted = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    painter.drawImage(target, image);
}

// The ratio is set before the painter opens, so callbacks draw in logical units: size 20 at ratio
// 2 makes 40 x 40 pixels, yet the box passed on is 20 x 20.
QPixmap iconPixmap(int size, qreal dpr, const std::function<void(QPainter&, const QRectF&)>& paint) {
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size));
    return pixmap;
}

}  // namespace

QImage decodePicture(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    if (isSvg(bytes)) {
        QSvgRenderer renderer(bytes);
        if (!renderer.isValid()) {
            return {};
        }
        QSize size = renderer.defaultSize();
        if (size.isEmpty()) {
            size = QSize(kSvgSide, kSvgSide);
        }
        // Enlarges as well as shrinks, as vectors lose nothing by it: a 24 x 12 drawing is
        // rendered at 128 x 64.
        size.scale(kSvgSide, kSvgSide, Qt::KeepAspectRatio);
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        return image;
    }
    QImage image = QImage::fromData(bytes);
    // Smaller pictures keep their size; 512 x 256 becomes 256 x 128. Bytes that cannot be decoded
    // give a null image of width 0, which passes through unchanged.
    if (image.width() > kRasterSide || image.height() > kRasterSide) {
        image = image.scaled(kRasterSide, kRasterSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

QPixmap placeholderPicture(int size, bool round, qreal devicePixelRatio) {
    return iconPixmap(size, devicePixelRatio, [round](QPainter& painter, const QRectF& box) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lineGrey());
        const QRectF inner = box.adjusted(1, 1, -1, -1);
        if (round) {
            painter.drawEllipse(inner);
        } else {
            painter.drawRoundedRect(inner, 3, 3);
        }
    });
}

// ImageLoader -------------------------------------------------------------------

ImageLoader& ImageLoader::instance() {
    static ImageLoader loader;
    return loader;
}

ImageLoader::ImageLoader() {
    m_memory.setMaxCost(kMemoryCostLimit);
    m_network.setTransferTimeout(kTransferTimeoutMs);
}

QString ImageLoader::diskCacheFolder() const {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/quibbet/images");
}

// Returns a QImage by value, sharing the pixels, so the caller's picture stays valid after the
// cache evicts its own.
std::optional<QImage> ImageLoader::cached(const QUrl& url) const {
    if (const QImage* image = m_memory.object(keyOf(url))) {
        return *image;
    }
    return std::nullopt;
}

// An empty or invalid address counts as failed from the start, so load() answers it with a null
// image and no request is made.
bool ImageLoader::hasFailed(const QUrl& url) const {
    return !url.isValid() || url.isEmpty() || m_failed.contains(keyOf(url));
}

// The waiters are left alone: fetches under way still answer them and then record their results
// here again.
void ImageLoader::resetMemory() {
    m_memory.clear();
    m_failed.clear();
    m_requestsStarted = 0;
}

void ImageLoader::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done) {
    const QString key = keyOf(url);
    const std::optional<QImage> known = cached(url);
    if (known || hasFailed(url)) {
        const QImage image = known.value_or(QImage());
        // Even a known answer goes through the event loop, so callers can rely on load() returning
        // first. The timer drops the call if the context is destroyed before then.
        QTimer::singleShot(0, context, [done = std::move(done), image] { done(image); });
        return;
    }
    // Must be read before the next line, whose operator[] creates the entry. The entry stays until
    // finish() takes it, and until then further calls for the address only join the list.
    const bool started = m_waiting.contains(key);
    m_waiting[key].append({QPointer<QObject>(context), std::move(done)});
    if (!started) {
        // Started on the next turn, so that even a disk hit answers after load() has returned.
        QTimer::singleShot(0, this, [this, url] {
            runDetached(fetch(url), QStringLiteral("Loading a picture failed:"), lcUi());
        });
    }
}

// The address is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first co_await.
QCoro::Task<void> ImageLoader::fetch(QUrl url) {
    const QString key = keyOf(url);
    // The hash gives a name of fixed length without slashes or other characters a file name cannot
    // hold.
    const QString diskPath =
        diskCacheFolder() + QLatin1Char('/') +
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex());
    QByteArray stale;
    const QFileInfo onDisk(diskPath);
    if (onDisk.exists()) {
        try {
            stale = readWholeFile(diskPath);
        } catch (const FileError& error) {
            qCWarning(lcUi).noquote() << error.message();
        }
        // A copy three days old is used without any request; one eight days old goes on to the
        // download but stays in `stale` as a fallback. A fresh file that could not be read or
        // decoded also goes on to the download.
        if (onDisk.lastModified().secsTo(QDateTime::currentDateTime()) < kDiskFreshSeconds) {
            const QImage image = decodePicture(stale);
            if (!image.isNull()) {
                finish(key, image);
                co_return;
            }
        }
    }

    const FetchedResource answer = co_await download(url);
    const int status = answer.status;
    const QByteArray bytes = status >= 200 && status < 300 ? answer.body : QByteArray();

    QImage image = decodePicture(bytes);
    // Only bytes that decode are written, so an error page sent with status 200 cannot replace a
    // good copy. The write also renews the file's modification time, which restarts its week. A
    // failed write is only logged and the picture is still shown.
    if (!image.isNull()) {
        try {
            ensureFolder(diskCacheFolder());
            writeFileAtomically(diskPath, bytes);
        } catch (const std::exception& error) {
            qCWarning(lcUi).noquote() << "A picture could not be kept on disk:" << error.what();
        }
    } else {
        qCDebug(lcUi).noquote() << "Picture not available:" << url.toDisplayString() << status;
        // An expired copy is better than none and counts as success, entering memory like a new
        // one. Without a copy the image stays null and finish() marks the address as failed.
        image = decodePicture(stale);
    }
    finish(key, image);
}

QCoro::Task<FetchedResource> ImageLoader::download(QUrl url) {
    ++m_requestsStarted;
    // The local shared_ptr keeps the fetch object alive across the co_await, even if another is
    // installed meanwhile. A covered address whose fetch throws ends with status 0 and is not
    // retried without credentials.
    if (const std::shared_ptr<AuthorizedFetch> authorized = authorizedFetch();
        authorized && authorized->covers(url)) {
        try {
            FetchedResource answer = co_await authorized->get(url);
            co_return answer;
        } catch (const std::exception& error) {
            qCDebug(lcUi).noquote() << "Picture not fetched:" << url.toDisplayString() << error.what();
        }
        co_return FetchedResource{};
    }
    QNetworkReply* reply = m_network.get(QNetworkRequest(url));
    co_await reply;
    reply->deleteLater();
    FetchedResource answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), {}};
    if (reply->error() == QNetworkReply::NoError) {
        answer.body = reply->readAll();
    }
    co_return answer;
}

// Static and apart from the loader instance, so the fetch can be installed before the loader is
// first used.
std::shared_ptr<AuthorizedFetch>& ImageLoader::authorizedFetch() {
    static std::shared_ptr<AuthorizedFetch> fetch;
    return fetch;
}

void ImageLoader::useAuthorizedFetch(std::shared_ptr<AuthorizedFetch> fetch) {
    authorizedFetch() = std::move(fetch);
}

void ImageLoader::finish(const QString& key, const QImage& image) {
    if (image.isNull()) {
        m_failed.insert(key);
    } else {
        // The cache owns this heap copy and deletes it on eviction, or at once if it costs more
        // than the whole limit.
        m_memory.insert(key, new QImage(image), static_cast<int>(image.sizeInBytes()));
    }
    // The list is taken out before any callback runs, because a callback may call load() again and
    // change m_waiting.
    const QList<Waiter> waiters = m_waiting.take(key);
    for (const Waiter& waiter : waiters) {
        if (waiter.context) {
            waiter.done(image);
        }
    }
}

// ImageComboBox -----------------------------------------------------------------

ImageComboBox::ImageComboBox(bool roundPictures, QWidget* parent)
    : QComboBox(parent), m_round(roundPictures), m_frames(new QTimer(this)) {
    setEditable(false);
    setIconSize(QSize(20, 20));
    setMinimumHeight(44);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %4; border: 1px solid %2;"
                                 " border-radius: 8px; padding: 6px 12px; font-size: 14px; }"
                                 "QComboBox:focus { border: 1px solid %3; }"
                                 "QComboBox::drop-down { border: none; width: 30px; }"
                                 "QComboBox::down-arrow { image: url(:/assets/ic_arrow_down.svg);"
                                 " width: 14px; height: 14px; }"
                                 "QComboBox::down-arrow:on { image: url(:/assets/ic_arrow_up.svg); }"
                                 "QComboBox QAbstractItemView { background: white; color: %4;"
                                 " selection-background-color: %1; selection-color: %4; }")
                      .arg(fieldFill().name(), lineGrey().name(), brandColor().name(), textOnLight().name()));
    // Twelve frames of 30 degrees at 80 ms make one full turn in just under a second.
    m_frames->setInterval(80);
    connect(m_frames, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % 12;
        setLoadingFrame();
    });
}

// The new entry's index is captured by the load callback, so entries may only be appended or
// cleared all together while pictures load; moving them would put icons on the wrong rows.
void ImageComboBox::addEntry(const QString& text, const std::optional<QUrl>& picture) {
    const int index = count();
    addItem(text);
    if (!picture) {
        return;
    }
    const qreal dpr = devicePixelRatioF();
    const int side = iconSize().width();
    ImageLoader& loader = ImageLoader::instance();
    if (loader.hasFailed(*picture)) {
        setItemIcon(index, QIcon(placeholderPicture(side, m_round, dpr)));
        return;
    }
    if (const std::optional<QImage> image = loader.cached(*picture)) {
        setItemIcon(index, QIcon(iconPixmap(side, dpr, [&](QPainter& painter, const QRectF& box) {
                        drawPicture(painter, box, *image, m_round);
                    })));
        return;
    }
    // Registered before the frame is drawn, so the new entry gets its ring at once instead of at
    // the next tick.
    m_loading.insert(index);
    setLoadingFrame();
    m_frames->start();
    loader.load(*picture, this, [this, index, side, generation = m_generation](const QImage& image) {
        // After clearEntries() index 2 may belong to a new entry. An answer from the earlier
        // generation must leave before it touches m_loading or sets an icon there.
        if (generation != m_generation) {
            return;
        }
        m_loading.remove(index);
        if (m_loading.isEmpty()) {
            m_frames->stop();
        }
        // The list can also shrink through QComboBox's own methods, which do not change the
        // generation.
        if (index >= count()) {
            return;
        }
        const qreal dpr = devicePixelRatioF();
        setItemIcon(index, image.isNull()
                               ? QIcon(placeholderPicture(side, m_round, dpr))
                               : QIcon(iconPixmap(side, dpr, [&](QPainter& painter, const QRectF& box) {
                                     drawPicture(painter, box, image, m_round);
                                 })));
    });
}

// Fetches already started are not cancelled; they still fill the loader's caches, and only their
// callbacks here do nothing.
void ImageComboBox::clearEntries() {
    ++m_generation;
    m_loading.clear();
    m_frames->stop();
    clear();
}

void ImageComboBox::setLoadingFrame() {
    const qreal dpr = devicePixelRatioF();
    const qreal angle = m_frame * 30.0;
    // One ring is drawn per tick and shared by all loading entries, so they turn in step.
    const QIcon ring(iconPixmap(iconSize().width(), dpr, [angle](QPainter& painter, const QRectF& box) {
        drawRing(painter, box.adjusted(2, 2, -2, -2), angle);
    }));
    for (int index : std::as_const(m_loading)) {
        if (index < count()) {
            setItemIcon(index, ring);
        }
    }
}

}  // namespace quibbet::ui
