#include "Services/PublicImages.h"

#include "Media/CacheTrim.h"
#include "ChannelRooms/ChannelMediaLoader.h"
#include "Runtime/PublicImageLoader.h"
#include "Services/AppServices.h"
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
        QByteArray data = file.read(PublicImageLoader::byteLimit + 1);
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

namespace {

class PublicImagesHolder final : public QObject {
public:
    explicit PublicImagesHolder(AppServices& services) : QObject(&services)
    {
        setObjectName(QStringLiteral("publicImages"));
        // Shared by the ports: a load still running at the end keeps it.
        auto data = std::make_shared<PictureDataCache>();
        QPointer<AppServices> s(&services);
        PublicImagePorts ports;
        ports.session = [s] { return s ? s->api().requestSession() : APIRequestSession{}; };
        ports.isCurrent = [s](const APIRequestSession& session) { return s && s->api().isCurrent(session); };
        ports.cachedBytes = [data](QUrl url) { return data->bytes(std::move(url)); };
        ports.storeBytes = [data](const QUrl& url, const QByteArray& bytes) { data->store(url, bytes); };
        ports.fetch = [](QUrl url) {
            return ChannelMediaLoader::fetch(std::move(url), ChannelMediaLoader::Kind::image, PublicImageLoader::byteLimit);
        };
        loader = new PublicImageLoader(std::move(ports), nullptr, this);
        // Nothing one account fetched is answered from disk to the next.
        connect(&services, &AppServices::wipingLocalData, this, [data] { data->clear(); });
    }
    PublicImageLoader* loader = nullptr;
};

} // namespace

PublicImageLoader& publicImages(AppServices& services)
{
    // Told apart by its C++ type: without a meta-object of its own, findChild would take
    // any child of that name for it.
    for (QObject* child : services.children())
        if (auto* holder = dynamic_cast<PublicImagesHolder*>(child))
            return *holder->loader;
    return *(new PublicImagesHolder(services))->loader;
}

} // namespace qelt
