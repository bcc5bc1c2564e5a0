#pragma once
// The media viewer and the media files as the container ends an account: the viewer
// closes, and running downloads, saves and opened files write nothing. All are made
// after the container, so they are attached later.

#include "MediaCache/MediaFileService.h"
#include "MediaViewer/MediaDownloads.h"
#include "Services/AttachmentFileOpener.h"
#include "MediaViewer/MediaViewerWindow.h"
#include "Services/ServicePorts.h"

#include <QtCore/QPointer>

namespace qelt {

class ChatFeedView;

// A photo or a video the feed asks to open shows in the viewer with its message's others.
void openMediaOf(ChatFeedView& feed, MediaViewerWindow& viewer, QString myId);
// Copying, saving and showing in the folder from a message's menu go to the downloads;
// `toast` hears "could not prepare" or "could not save" when one fails.
void fileCommandsOf(ChatFeedView& feed, MediaDownloads& downloads, QString myId, std::function<void(QString)> toast);

class MediaViewerLink final : public MediaViewerPort {
public:
    void attach(MediaViewerWindow* viewer, MediaFileService* files, MediaDownloads* downloads = nullptr,
                AttachmentFileOpener* opener = nullptr)
    {
        m_viewer = viewer;
        m_files = files;
        m_downloads = downloads;
        m_opener = opener;
    }
    void close() override
    {
        if (m_viewer)
            m_viewer->close();
        if (m_files)
            m_files->endAccount();
        if (m_downloads)
            m_downloads->endAccount();
        if (m_opener)
            m_opener->endAccount();
    }

private:
    QPointer<MediaViewerWindow> m_viewer;
    QPointer<MediaFileService> m_files;
    QPointer<MediaDownloads> m_downloads;
    QPointer<AttachmentFileOpener> m_opener;
};

} // namespace qelt
