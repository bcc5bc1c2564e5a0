#pragma once
// The media viewer and the media files as the container ends an account: the viewer
// closes at the sign-out, and at each account's end (its sign-out, or another sign-in
// taking its place) running downloads, saves and opened files write nothing, for they
// follow the account's scope. All are made after the container, so they are attached later.

#include "ChatInfo/ChatGallery.h"
#include "Chats/ChatSummary.h"
#include "MediaCache/MediaFileService.h"
#include "MediaViewer/MediaDownloads.h"
#include "ChatAttachments/AttachmentFileOpener.h"
#include "MediaViewer/MediaViewerWindow.h"
#include "Services/ServicePorts.h"

#include <QtCore/QPointer>

namespace qelt {

class AppServices;
class ChatFeedView;
class ChatPaneRoom;
class MainState;

// A photo or a video the feed asks to open shows in the viewer among the chat's loaded
// photos and videos (one still on this computer alone); the way back highlights its
// message in the room and brings the feed's window forward.
void openMediaOf(ChatFeedView& feed, ChatPaneRoom& room, MediaViewerWindow& viewer, QString myId);
// Copying, saving and showing in the folder from a message's menu go to the downloads;
// `toast` hears "could not prepare" or "could not save" when one fails.
void fileCommandsOf(ChatFeedView& feed, MediaDownloads& downloads, QString myId, std::function<void(QString)> toast);
// The way back of the viewer opened over a chat's media: the message, one of `items`, opens
// its chat as the list holds it (`listedChat`) with the message highlighted, the chat open
// already too; nothing when the message is not among the items or its chat is not listed.
std::function<void(const QString&)> galleryWayBack(std::vector<ChatGalleryItem> items,
                                                   std::function<std::optional<ChatSummary>(const QString&)> listedChat,
                                                   MainState& state);

// The media files, the downloads and the file opener follow each account's scope from its
// start (the one signed in already too), so its work ends with it, and the media files
// delete what they keep at a sign-out's wipe; each is followed while it exists.
void endMediaWithEachAccount(AppServices& services, MediaFileService* files, MediaDownloads* downloads,
                             AttachmentFileOpener* opener);

class MediaViewerLink final : public MediaViewerPort {
public:
    void attach(MediaViewerWindow* viewer, AttachmentFileOpener* opener = nullptr)
    {
        m_viewer = viewer;
        m_opener = opener;
    }
    void close() override
    {
        if (m_viewer)
            m_viewer->close();
    }
    MediaViewerWindow* viewer() const override { return m_viewer.data(); }
    AttachmentFileOpener* fileOpener() const override { return m_opener.data(); }

private:
    QPointer<MediaViewerWindow> m_viewer;
    QPointer<AttachmentFileOpener> m_opener;
};

} // namespace qelt
