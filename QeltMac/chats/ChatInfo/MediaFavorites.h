#pragma once
// What the media views of the application share, held by the container and handed to
// each chat-info column and the viewer: the notice that the starred media changed (the
// viewer and the chat-info panel read their marks again on it), the hook that opens the
// media viewer, which stays empty until a viewer installs it, and where their pictures
// come from, which the pane wiring installs at launch.

#include "ChatInfo/ChatGallery.h"

#include <QtCore/QObject>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <vector>

namespace qelt {

class MediaFavoritesNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString notificationName = QStringLiteral("VAMO.mac.mediaFavoritesChanged");
    using QObject::QObject;
    void post() { Q_EMIT mediaFavoritesChanged(); }

Q_SIGNALS:
    void mediaFavoritesChanged();
};

// Opens the media viewer on the items at the position; main thread.
using MediaViewerHook = std::function<void(const std::vector<ChatGalleryItem>& items, qsizetype position)>;

// The application's attachment pictures: the address it loads for an attachment (none
// where it may not load one) and the load, which delivers at most once on the main
// thread and never after `context` is gone. Without them, cells show their colour only.
struct MediaPictures {
    std::function<std::optional<QUrl>(const Attachment&)> address;
    std::function<void(const QUrl&, QObject* context, std::function<void(const QImage&)> deliver)> load;
};

// The media views' share of one container; main thread. Without it (or with a part
// empty) the views keep to themselves: no notice, cells that show in the chat, colours.
struct ChatMediaContext {
    MediaFavoritesNotifier* favorites = nullptr;
    MediaViewerHook openMediaViewer;
    MediaPictures pictures;
};

} // namespace qelt
