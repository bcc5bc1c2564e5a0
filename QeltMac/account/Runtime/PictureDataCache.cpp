/*
 * Keeps downloaded picture bytes in a size-limited disk cache and does the file work on one worker
 * queue. Lookups are awaited, while writes and clears are queued and return at once, with no
 * report of failure. Each job holds its own copy of the cache object instead of a pointer to this
 * one.
 */
#include "Runtime/PictureDataCache.h"

#include "Media/CacheTrim.h"
#include "Runtime/PublicImageLoader.h"
#include "Support/AppPaths.h"
#include "Support/AwaitOnWorker.h"
#include "Support/SerialQueue.h"

#include <QtCore/QFile>

namespace qelt {

PictureDataCache::PictureDataCache(QString folder)
    : m_cache(folder.isEmpty() ? AppPaths::cachesDirectory() + QStringLiteral("/ru.soluvan.qelt.images")
                               : std::move(folder),
              CacheTrim::imagesMaxBytes)
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("picture-data"), SerialQueue::Priority::utility))
{
}

PictureDataCache::~PictureDataCache() = default;

QCoro::Task<std::optional<QByteArray>> PictureDataCache::bytes(QUrl url)
{
    MediaFileCache cache = m_cache;
    std::function<std::optional<QByteArray>()> read = [cache, url]() -> std::optional<QByteArray> {
        const std::optional<QString> path = cache.cachedFile(url);
        if (!path)
            return std::nullopt;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The extra byte lets decodeThumbnail() recognise an oversized file and refuse it, without
        // reading the whole file into memory.
        QByteArray data = file.read(PublicImageLoader::byteLimit + 1);
        // An empty file or a failed read counts as a miss.
        if (data.isEmpty())
            return std::nullopt;
        return data;
    };
    auto job = awaitOnWorker(*m_worker, std::move(read));
    co_return co_await std::move(job);
}

void PictureDataCache::store(const QUrl& url, const QByteArray& bytes)
{
    m_worker->submit([cache = m_cache, url, bytes] {
        std::unique_ptr<MediaFileCache::Part> part = cache.beginPart(url);
        // Committed only after the write succeeded, so a partial write is not committed as a
        // picture.
        if (part && part->write(bytes.constData(), bytes.size()))
            part->commit();
    });
}

void PictureDataCache::clear()
{
    m_worker->submit([cache = m_cache] { cache.clear(); });
}

void PictureDataCache::drain()
{
    m_worker->drain();
}

} // namespace qelt
