#include "ChatInfo/MediaFavorites.h"

namespace qelt {

MediaFavoritesNotifier& MediaFavoritesNotifier::shared()
{
    static MediaFavoritesNotifier notifier;
    return notifier;
}

MediaViewerHook& mediaViewerHook()
{
    static MediaViewerHook hook;
    return hook;
}

MediaPictures& mediaPictures()
{
    static MediaPictures pictures;
    return pictures;
}

} // namespace qelt
