#include "Services/PublicImages.h"

#include "ChannelRooms/ChannelMediaLoader.h"
#include "Runtime/PictureDataCache.h"
#include "Runtime/PublicImageLoader.h"
#include "Services/AppServices.h"
#include "Media/MediaRatioStore.h"
#include "Support/SerialQueue.h"

#include <QtGui/QGuiApplication>

namespace qelt {

namespace {

class PublicImagesHolder final : public QObject {
public:
    explicit PublicImagesHolder(AppServices& services) : QObject(&services)
    {
        setObjectName(QStringLiteral("publicImages"));
        // Shared by the ports: a load still running at the end keeps it.
        auto data = std::make_shared<PictureDataCache>();
        this->data = data;
        QPointer<AppServices> s(&services);
        PublicImagePorts ports;
        ports.session = [s] { return s ? s->api().requestSession() : APIRequestSession{}; };
        ports.isCurrent = [s](const APIRequestSession& session) { return s && s->api().isCurrent(session); };
        ports.cachedBytes = [data](QUrl url) { return data->bytes(std::move(url)); };
        ports.storeBytes = [data](const QUrl& url, const QByteArray& bytes) { data->store(url, bytes); };
        ports.fetch = [](QUrl url) { return ChannelMediaLoader::loadChannelImageData(std::move(url)); };
        loader = new PublicImageLoader(std::move(ports), nullptr, this);
        // Nothing one account fetched is answered from disk to the next.
        connect(&services, &AppServices::wipingLocalData, this, [data] { data->clear(); });
    }
    PublicImageLoader* loader = nullptr;
    std::shared_ptr<PictureDataCache> data;
};

PublicImagesHolder* holderOf(AppServices& services)
{
    // Told apart by its C++ type: without a meta-object of its own, findChild would take
    // any child of that name for it.
    for (QObject* child : services.children())
        if (auto* holder = dynamic_cast<PublicImagesHolder*>(child))
            return holder;
    return nullptr;
}

} // namespace

PublicImageLoader& publicImages(AppServices& services)
{
    if (PublicImagesHolder* holder = holderOf(services))
        return *holder->loader;
    return *(new PublicImagesHolder(services))->loader;
}

void installImagePipeline(AppServices& services, MediaRatioStore& ratios)
{
    if (!qGuiApp)
        return;
    // Its own worker: the flush waits for the cache's worker and the ratios' writer.
    auto flusher = std::make_shared<SerialQueue>(QStringLiteral("ru.soluvan.qelt.image-flush"),
                                                 SerialQueue::Priority::utility);
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &services,
                     [&services, &ratios, flusher](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             return;
                         PublicImagesHolder* holder = holderOf(services);
                         std::shared_ptr<PictureDataCache> data = holder ? holder->data : nullptr;
                         flusher->submit([data, &ratios] {
                             if (data)
                                 data->drain();
                             ratios.flush();
                         });
                     });
}

void installImagePipeline(AppServices& services)
{
    installImagePipeline(services, MediaRatioStore::shared());
}

} // namespace qelt
