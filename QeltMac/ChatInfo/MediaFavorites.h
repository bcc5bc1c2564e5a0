#pragma once
// What the media views of the application share: the app-wide notice that the starred
// media changed (the viewer and the chat-info panel read their marks again on it), the
// hook that opens the media viewer, which stays empty until a viewer installs it, and
// where their pictures come from, which the application installs at launch.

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

// The application's attachment pictures: the address it loads for an attachment (none
// where it may not load one) and the load, which delivers at most once on the main
// thread and never after `context` is gone. Without them, cells show their colour only.
struct MediaPictures {
    std::function<std::optional<QUrl>(const Attachment&)> address;
    std::function<void(const QUrl&, QObject* context, std::function<void(const QImage&)> deliver)> load;
};
MediaPictures& mediaPictures();

} // namespace qelt
