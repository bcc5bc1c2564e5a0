#include "MediaViewer/ViewerState.h"

#include "ChatInfo/ChatGallery.h"

#include "Media/TempMedia.h"

#include <QtCore/QDir>

#include <algorithm>

namespace qelt {

std::optional<ViewerOpening> viewerOpening(const ChatMessage& message, int attachment, const QString& myId,
                                           std::span<const ChatMessage> messages)
{
    if (attachment < 0 || attachment >= int(message.attachments.size()))
        return std::nullopt;
    const Attachment& clicked = message.attachments[size_t(attachment)];
    const bool visual = clicked.kind == QLatin1String("image") || clicked.kind == QLatin1String("video");
    if (!visual || clicked.url.isEmpty())
        return std::nullopt;
    ViewerOpening out;
    if (clicked.isLocal()) {
        out.items.push_back(*viewerItem(message, attachment, myId));
        return out;
    }
    const std::vector<ChatGalleryItem> gallery =
        ChatGallery::collect(std::vector<ChatMessage>(messages.begin(), messages.end()));
    if (gallery.empty())
        return std::nullopt;
    out.index = int(ChatGallery::index(gallery, message.id, clicked.url));
    for (const ChatGalleryItem& item : gallery)
        out.items.push_back({item.id(), item.message, item.attachment, std::nullopt});
    out.showsInChat = true;
    return out;
}

std::optional<ViewerItem> viewerItem(const ChatMessage& message, int attachment, const QString& myId)
{
    if (attachment < 0 || attachment >= int(message.attachments.size())
        || message.attachments[size_t(attachment)].url.isEmpty())
        return std::nullopt;
    const Attachment& a = message.attachments[size_t(attachment)];
    const bool ownUnsent = message.id.startsWith(ChatMessage::localIdPrefix) && !myId.isEmpty()
                           && message.senderId == myId;
    ViewerItem item{message.id + u'|' + a.url, message, a, std::nullopt};
    if (a.isLocal() && ownUnsent) {
        const std::optional<QString> path = a.localPath();
        // By the text alone: no disk access here, and ".." cannot climb out of it.
        const QString folder = tempMediaPath();
        if (path && !folder.isEmpty() && QDir::cleanPath(*path).startsWith(folder + u'/'))
            item.localFile = *path;
    }
    return item;
}

const ViewerItem* ViewerState::current() const
{
    return m_index >= 0 && m_index < int(m_items.size()) ? &m_items[size_t(m_index)] : nullptr;
}

bool ViewerState::show(std::vector<ViewerItem> items, int start, std::optional<QString> myId,
                       std::function<void(const QString&)> showInChat)
{
    if (items.empty())
        return false;
    m_myId = std::move(myId);
    m_showInChat = std::move(showInChat);
    m_items = std::move(items);
    m_index = std::clamp(start, 0, int(m_items.size()) - 1);
    Q_EMIT itemsChanged();
    return true;
}

bool ViewerState::step(int delta)
{
    const int next = m_index + delta;
    if (next < 0 || next >= int(m_items.size()))
        return false;
    m_index = next;
    Q_EMIT indexChanged();
    return true;
}

void ViewerState::clear()
{
    m_items.clear();
    Q_EMIT itemsChanged();
}

void ViewerState::setFavoriteIDs(QSet<QString> ids)
{
    if (m_favoriteIDs == ids)
        return;
    m_favoriteIDs = std::move(ids);
    Q_EMIT favoriteIDsChanged();
}

void ViewerState::setToast(std::optional<QString> text)
{
    if (m_toast == text)
        return;
    m_toast = std::move(text);
    Q_EMIT toastChanged();
}

} // namespace qelt
