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

} // namespace qelt
