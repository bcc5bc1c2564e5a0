#pragma once
// What the media views of the application share: the app-wide notice that the starred
// media changed (the viewer and the chat-info panel read their marks again on it), and
// the hook that opens the media viewer, which stays empty until a viewer installs it.

#include "ChatInfo/ChatGallery.h"

#include <QtCore/QObject>

#include <functional>
#include <vector>

namespace qelt {

class MediaFavoritesNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString notificationName = QStringLiteral("VAMO.mac.mediaFavoritesChanged");
    static MediaFavoritesNotifier& shared();
    void post() { Q_EMIT mediaFavoritesChanged(); }

Q_SIGNALS:
    void mediaFavoritesChanged();

private:
    using QObject::QObject;
};

// Opens the media viewer on the items at the position; main thread.
using MediaViewerHook = std::function<void(const std::vector<ChatGalleryItem>& items, qsizetype position)>;
MediaViewerHook& mediaViewerHook();

} // namespace qelt
