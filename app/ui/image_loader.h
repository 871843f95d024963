#pragma once

#include <QCache>
#include <QComboBox>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/authorized_fetch.h"

class QTimer;

namespace quibbet::ui {

// The one loader for pictures shown from web addresses (project avatars,
// issue-type and priority icons, member avatars). SVG and raster pictures are
// kept decoded in memory and as fetched in a disk cache under the XDG cache
// folder. Ten controls asking for one address at once share one request.
// Addresses the authorised fetch covers (the Atlassian API host) are fetched
// through it, with the user's token; all others go out without credentials.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    static ImageLoader& instance();

    // The fetch for addresses that need the user's credentials, handed over
    // at start-up; without one every picture is fetched without them.
    static void useAuthorizedFetch(std::shared_ptr<AuthorizedFetch> fetch);

    // The decoded picture when it is already in memory.
    std::optional<QImage> cached(const QUrl& url) const;
    // Whether fetching this address has already failed in this session.
    bool hasFailed(const QUrl& url) const;
    // Starts (or joins) fetching `url`; `done` runs on the UI thread with the
    // picture, or a null image when it cannot be fetched or drawn, unless
    // `context` is gone by then. Never calls back before returning.
    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> done);

    // Network requests started since the last reset (disk hits do not count).
    int requestsStarted() const { return m_requestsStarted; }
    QString diskCacheFolder() const;
    // Forgets the memory cache, failures and counters (tests); the disk stays.
    void resetMemory();

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> done;
    };
    ImageLoader();
    QCoro::Task<void> fetch(QUrl url);
    // The answer to a GET of `url`; status 0 when none came.
    QCoro::Task<FetchedResource> download(QUrl url);
    static std::shared_ptr<AuthorizedFetch>& authorizedFetch();
    void finish(const QString& key, const QImage& image);

    QNetworkAccessManager m_network;
    QCache<QString, QImage> m_memory;
    QSet<QString> m_failed;
    QHash<QString, QList<Waiter>> m_waiting;
    int m_requestsStarted = 0;
};

// Decodes SVG (rendered at most 128 px on its longer side) or raster bytes;
// a null image when they are neither.
QImage decodePicture(const QByteArray& bytes);
// What stands in for a picture that failed: a neutral grey disc or square.
QPixmap placeholderPicture(int size, bool round, qreal devicePixelRatio = 1.0);

// A drop-down whose entries carry pictures from addresses. While an entry's
// picture loads its icon is a turning ring; a failed one gets the placeholder.
// Typing into it is off; the arrow turns up while the list is open.
class ImageComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ImageComboBox(bool roundPictures, QWidget* parent = nullptr);
    // `picture`: nothing for an entry without a picture; an empty address for
    // one whose picture is missing (it shows the placeholder).
    void addEntry(const QString& text, const std::optional<QUrl>& picture);
    // Removes every entry; pictures still loading for them are dropped.
    void clearEntries();
    // Entries whose pictures are still loading.
    int loadingCount() const { return m_loading.size(); }

private:
    void setLoadingFrame();

    bool m_round;
    QSet<int> m_loading;
    QTimer* m_frames;
    int m_frame = 0;
    int m_generation = 0;
};

}  // namespace quibbet::ui
