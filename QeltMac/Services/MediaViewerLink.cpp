/*
 * Connects the feed's request to open media with the viewer window: the message and attachment
 * index become a list of items and a starting position.
 */
#include "Services/MediaViewerLink.h"

#include "ChatFeed/ChatFeedView.h"

namespace qelt {

void openMediaOf(ChatFeedView& feed, MediaViewerWindow& viewer, QString myId)
{
    QPointer<MediaViewerWindow> target(&viewer);
    // The feed is the context, so the connection ends with it; the viewer may go earlier, hence
    // the guarded pointer.
    QObject::connect(&feed, &ChatFeedView::mediaOpenRequested, &feed,
                     [target, myId](const ChatMessage& message, int attachment) {
                         if (!target)
                             return;
                         if (std::optional<ViewerOpening> opening = viewerOpening(message, attachment, myId))
                             target->show(std::move(opening->items), opening->index);
                     });
}

} // namespace qelt
