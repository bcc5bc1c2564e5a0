#pragma once
// The one road of public pictures (feed cards, channel posts, the photo sheet) behind the
// views' pictures port: decoded thumbnails kept for the process under the sign-in's key,
// the raw bytes in the disk data cache, the capped public download for the rest, decoding
// away from the main thread.

#include "Api/APIRequestSession.h"
#include "Media/PublicPictures.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QCoro/QCoroTask>

#include <functional>
#include <list>
#include <optional>

namespace qelt {

// Decoded public pictures by key, the least recently used going first once either bound
// is passed. Main thread.
class PublicThumbnailCache {
public:
    static constexpr qint64 defaultCostLimit = 33'554'432;
    static constexpr int defaultCountLimit = 100;

    explicit PublicThumbnailCache(qint64 costLimit = defaultCostLimit, int countLimit = defaultCountLimit);
    // The one cache of the process, never released.
    static PublicThumbnailCache& shared();
    // Bytes per row times the height.
    static qint64 costOf(const QImage& image);

    // Null when the key is not kept; a hit counts as a use.
    QImage find(const QString& key);
    void insert(const QString& key, const QImage& image);
    int count() const { return int(m_entries.size()); }
    qint64 cost() const { return m_cost; }

private:
    struct Entry {
        QString key;
        QImage image;
    };
    qint64 m_costLimit;
    int m_countLimit;
    qint64 m_cost = 0;
    std::list<Entry> m_entries; // newest use first
    QHash<QString, std::list<Entry>::iterator> m_index;
};

// What the loader reaches outside: the sign-in, the disk data cache and the download.
struct PublicImagePorts {
    std::function<APIRequestSession()> session;
    std::function<bool(const APIRequestSession&)> isCurrent;
    // The bytes the data cache keeps for the address; none when it keeps none.
    std::function<QCoro::Task<std::optional<QByteArray>>(QUrl url)> cachedBytes;
    std::function<void(const QUrl& url, const QByteArray& bytes)> storeBytes;
    // The public download, https only and capped at the byte limit; throws when it fails.
    std::function<QCoro::Task<QByteArray>(QUrl url)> fetch;
};

class PublicImageLoader final : public PublicPictures {
    Q_OBJECT
public:
    static constexpr qint64 byteLimit = 10'485'760;
    static constexpr int maxPixelSize = 2048;
    // Stored sizes above this are refused before decoding: most decoders do not scale
    // while they decode, and a small file can declare a huge picture.
    static constexpr qint64 maxStoredPixels = 50'000'000;

    // Without a cache the process's shared one.
    explicit PublicImageLoader(PublicImagePorts ports, PublicThumbnailCache* cache = nullptr, QObject* parent = nullptr);

    // "<user>:<generation>:<address>", the user empty when there is none.
    static QString cacheKey(const APIRequestSession& session, const QUrl& url);
    // At most `maxPixelSize` on the long side, turned as the file says; null for bytes
    // over the limit, that do not decode or that declare too many pixels. Any thread.
    static QImage decodeThumbnail(const QByteArray& bytes);

    // A view's load: `deliver` gets the picture, or a null one when it failed; nothing
    // when the sign-in changed meanwhile or `context` went.
    void load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) override;
    Tile tile(const QUrl& url, QObject* context, std::function<void()> arrived) override;
    void retry(const QUrl& url) override;
    QImage peek(const QUrl& url) override;
    // Loads begun and not yet ended, whatever their end.
    int loadsRunning() const { return m_running; }

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> deliver;
    };
    bool wait(const QString& key, QObject* context, std::function<void(const QImage&)> deliver, bool once);
    QCoro::Task<void> run(QString key, QUrl url, APIRequestSession session);
    bool anyoneWaits(const QString& key) const;
    void finish(const QString& key, const QImage& image);

    PublicImagePorts m_ports;
    PublicThumbnailCache* m_cache;
    QHash<QString, QList<Waiter>> m_waiting;
    QSet<QString> m_failed;
    int m_running = 0;
};

} // namespace qelt
