/*
 * Turns picture addresses into thumbnails, looking in memory, then in the cached bytes, then
 * downloading. load() and tile() register a waiter under a key; the first waiter starts run(), and
 * later ones share its result. finish() answers them all and remembers failures, which tile()
 * reports until retry() clears them. Waiters, failures and the thumbnail cache are used without
 * locks; only decoding is sent to the thread pool.
 */
#include "Runtime/PublicImageLoader.h"

#include "Support/SharedTask.h"

#include <QtCore/QBuffer>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QtCore/QThreadPool>
#include <QtGui/QImageReader>
#include <QCoro/QCoroFuture>

#include <memory>

namespace qelt {

PublicThumbnailCache::PublicThumbnailCache(qint64 costLimit, int countLimit)
    : m_costLimit(costLimit), m_countLimit(countLimit)
{
}

PublicThumbnailCache& PublicThumbnailCache::shared()
{
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static auto* cache = new PublicThumbnailCache();
    return *cache;
}

qint64 PublicThumbnailCache::costOf(const QImage& image)
{
    // Memory held, not file size: 320 by 320 pixels at 4 bytes each cost 1,280 * 320 = 409,600.
    // Widening first keeps the product from overflowing an int.
    return qint64(image.bytesPerLine()) * image.height();
}

QImage PublicThumbnailCache::find(const QString& key)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return {};
    // Moves the entry to the front as most recently used. splice() keeps list iterators valid, so
    // the index needs no update.
    m_entries.splice(m_entries.begin(), m_entries, *it);
    return m_entries.front().image;
}

void PublicThumbnailCache::insert(const QString& key, const QImage& image)
{
    if (image.isNull())
        return;
    // A replaced entry gives back its cost first; otherwise the total would count the key twice.
    if (const auto it = m_index.constFind(key); it != m_index.constEnd()) {
        m_cost -= costOf((*it)->image);
        m_entries.erase(*it);
        m_index.erase(it);
    }
    m_entries.push_front({key, image});
    m_index.insert(key, m_entries.begin());
    m_cost += costOf(image);
    // Evicts from the least recently used end. With a limit of 1,000,000, a third image of 409,600
    // raises the total to 1,228,800, and dropping one brings it back to 819,200. An image that
    // alone exceeds the limit is evicted too, leaving the cache empty.
    while (!m_entries.empty() && (m_cost > m_costLimit || int(m_entries.size()) > m_countLimit)) {
        m_cost -= costOf(m_entries.back().image);
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
}

namespace {

// Decoding runs on the shared pool; the answer comes back to the awaiting coroutine.
QCoro::Task<QImage> decodeAway(QByteArray bytes)
{
    // Shared because QPromise can only be moved, while the pool's function object must be
    // copyable.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, bytes = std::move(bytes)] {
        promise->addResult(PublicImageLoader::decodeThumbnail(bytes));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace

PublicImageLoader::PublicImageLoader(PublicImagePorts ports, PublicThumbnailCache* cache, QObject* parent)
    : PublicPictures(parent), m_ports(std::move(ports)), m_cache(cache ? cache : &PublicThumbnailCache::shared())
{
}

// User and sign-in generation are part of the key, so the same address in generations 3 and 4 has
// separate thumbnails, waiters and failures.
QString PublicImageLoader::cacheKey(const APIRequestSession& session, const QUrl& url)
{
    return session.scope.user.value_or(QString()) + QLatin1Char(':') + QString::number(session.scope.generation)
           + QLatin1Char(':') + url.toString(QUrl::FullyEncoded);
}

QImage PublicImageLoader::decodeThumbnail(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > byteLimit)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Megabytes: a picture that would take more is refused by the reader itself.
    reader.setAllocationLimit(256);
    // Asks for the size before decoding the pixels. It is invalid when the format cannot tell, and
    // then the check after read() does the limiting.
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // Multiplied in 64 bits: 50,000 by 50,000 is 2.5 billion, more than an int holds.
        if (qint64(stored.width()) * stored.height() > maxStoredPixels)
            return {};
        // Scaled while decoding where the format can (JPEG), so the full size is never held.
        if (stored.width() > maxPixelSize || stored.height() > maxPixelSize)
            reader.setScaledSize(stored.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (!image.isNull() && (image.width() > maxPixelSize || image.height() > maxPixelSize))
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A thumbnail in memory is delivered before this returns; otherwise delivery comes later, with a
// null image on failure. Remembered failures are not consulted, so calling this tries again.
void PublicImageLoader::load(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)
{
    const APIRequestSession session = m_ports.session ? m_ports.session() : APIRequestSession{};
    const QString key = cacheKey(session, url);
    if (const QImage kept = m_cache->find(key); !kept.isNull()) {
        deliver(kept);
        return;
    }
    if (!wait(key, context, std::move(deliver), false))
        return;
    QPointer<PublicImageLoader> self(this);
    startDetached([self, key, url, session]() -> QCoro::Task<void> {
        if (self)
            co_await self->run(key, url, session);
    });
}

// Only forgets the failure; the next tile() call starts the new attempt.
void PublicImageLoader::retry(const QUrl& url)
{
    const APIRequestSession session = m_ports.session ? m_ports.session() : APIRequestSession{};
    m_failed.remove(cacheKey(session, url));
}

PublicImageLoader::Tile PublicImageLoader::tile(const QUrl& url, QObject* context, std::function<void()> arrived)
{
    const APIRequestSession session = m_ports.session ? m_ports.session() : APIRequestSession{};
    const QString key = cacheKey(session, url);
    if (const QImage kept = m_cache->find(key); !kept.isNull())
        return {kept, PublicPictureState::shown};
    if (m_failed.contains(key))
        return {{}, PublicPictureState::failed};
    // Called on failure as well, so the caller asks tile() again and then gets either the picture
    // or the failed state.
    auto deliver = [arrived = std::move(arrived)](const QImage&) {
        if (arrived)
            arrived();
    };
    // A context that asks on every repaint is registered once per key.
    if (wait(key, context, std::move(deliver), true)) {
        QPointer<PublicImageLoader> self(this);
        startDetached([self, key, url, session]() -> QCoro::Task<void> {
            if (self)
                co_await self->run(key, url, session);
        });
    }
    return {};
}

QImage PublicImageLoader::peek(const QUrl& url)
{
    const APIRequestSession session = m_ports.session ? m_ports.session() : APIRequestSession{};
    return m_cache->find(cacheKey(session, url));
}

// True only for the first waiter, whose caller must start run(). The list stands for a run in
// progress, so each way out of run() with the loader alive has to remove it, or later requests for
// the key would wait forever.
bool PublicImageLoader::wait(const QString& key, QObject* context, std::function<void(const QImage&)> deliver,
                             bool once)
{
    QList<Waiter>& waiters = m_waiting[key];
    if (once) {
        for (const Waiter& waiter : waiters)
            if (waiter.context == context)
                return false;
    }
    waiters.append({QPointer<QObject>(context), std::move(deliver)});
    return waiters.size() == 1;
}

// A waiter whose context was destroyed, or was null from the start, does not count.
bool PublicImageLoader::anyoneWaits(const QString& key) const
{
    const auto it = m_waiting.constFind(key);
    if (it == m_waiting.constEnd())
        return false;
    for (const Waiter& waiter : *it)
        if (waiter.context)
            return true;
    return false;
}

void PublicImageLoader::finish(const QString& key, const QImage& image)
{
    // Recorded before anyone is told, so a callback that calls tile() already sees the failure.
    if (image.isNull())
        m_failed.insert(key);
    // The list is taken out first: a callback may ask for the same key again, which starts a new
    // run and does not disturb this loop.
    const QList<Waiter> waiters = m_waiting.take(key);
    for (const Waiter& waiter : waiters)
        if (waiter.context)
            waiter.deliver(image);
}

// The arguments are taken by value because they must outlive the suspensions. The loader can be
// destroyed during any co_await, so self is checked after each one before members are used.
QCoro::Task<void> PublicImageLoader::run(QString key, QUrl url, APIRequestSession session)
{
    QPointer<PublicImageLoader> self(this);
    ++m_running;
    // Counted down however the run ends, unless the loader went first.
    struct Ended {
        QPointer<PublicImageLoader> loader;
        ~Ended()
        {
            if (loader)
                --loader->m_running;
        }
    } ended{self};
    std::optional<QByteArray> bytes;
    if (m_ports.cachedBytes) {
        auto reading = m_ports.cachedBytes(url);
        try {
            bytes = co_await std::move(reading);
        } catch (...) {
            // A cache read that throws is treated as a miss and leads to the download.
            bytes.reset();
        }
        if (!self)
            co_return;
    }
    const bool downloaded = !bytes;
    if (!bytes) {
        bool failed = false;
        try {
            // A missing fetch port takes the same path as a failed download.
            if (!m_ports.fetch)
                throw std::runtime_error("no download");
            auto transfer = m_ports.fetch(url);
            bytes = co_await std::move(transfer);
        } catch (...) {
            failed = true;
        }
        if (!self)
            co_return;
        if (failed) {
            finish(key, {});
            co_return;
        }
    }
    // Everyone who asked went, or the sign-in changed: nothing is written, nobody told.
    const auto stale = [&] { return !anyoneWaits(key) || (m_ports.isCurrent && !m_ports.isCurrent(session)); };
    // Checked before decoding to spare the work, and again afterwards because contexts or the
    // sign-in may change meanwhile.
    if (stale()) {
        m_waiting.remove(key);
        co_return;
    }
    auto decoding = decodeAway(*bytes);
    const QImage image = co_await std::move(decoding);
    if (!self)
        co_return;
    if (image.isNull()) {
        finish(key, {});
        co_return;
    }
    if (stale()) {
        m_waiting.remove(key);
        co_return;
    }
    // Written only after a successful decode, so undecodable downloads are not stored; bytes that
    // came from the cache are not written back.
    if (downloaded && m_ports.storeBytes)
        m_ports.storeBytes(url, *bytes);
    // Inserted before finish(), so a callback that calls tile() or peek() can find the picture.
    m_cache->insert(key, image);
    finish(key, image);
}

} // namespace qelt
