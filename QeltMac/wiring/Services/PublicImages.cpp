#include "Services/PublicImages.h"

#include "ChannelRooms/ChannelMediaLoader.h"
#include "Runtime/PictureDataCache.h"
#include "Runtime/PublicImageLoader.h"
#include "Services/AppServices.h"

namespace qelt {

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
        ports.fetch = [](QUrl url) { return ChannelMediaLoader::loadChannelImageData(std::move(url)); };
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
