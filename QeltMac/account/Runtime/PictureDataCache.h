#pragma once
// The raw bytes of public pictures kept on disk for the pictures' loader.

#include "Media/MediaFileCache.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace qelt {

class SerialQueue;

// The raw bytes of pictures on disk, read and written on a worker of their own.
class PictureDataCache {
public:
    // "<caches>/ru.soluvan.qelt.images" when no folder is given.
    explicit PictureDataCache(QString folder = {});
    ~PictureDataCache();

    // None when the cache keeps nothing for the address; never more than the loader's byte
    // limit plus one (which then fails to decode).
    QCoro::Task<std::optional<QByteArray>> bytes(QUrl url);
    void store(const QUrl& url, const QByteArray& bytes);
    void clear();
    // Waits for every write and clear asked before (tests).
    void drain();
    const MediaFileCache& files() const { return m_cache; }

private:
    MediaFileCache m_cache;
    std::unique_ptr<SerialQueue> m_worker;
};

} // namespace qelt
