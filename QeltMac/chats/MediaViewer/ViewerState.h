#pragma once
// What the media viewer shows: the photos and videos it steps through, the one shown,
// and the toast over it. Main thread.

#include "Chats/Attachment.h"
#include "Chats/ChatMessage.h"

#include "Chats/MediaFavoriteToggle.h"
#include "ChatInfo/MediaFavorites.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <functional>

#include <optional>
#include <span>
#include <vector>

namespace qelt {

struct ViewerItem {
    QString id;
    std::optional<ChatMessage> message;
    Attachment attachment;
    // Set only by an opener showing the user's own file not yet sent; an address a
    // message names never reaches a local file.
    std::optional<QString> localFile;
};

// Where a click on a message's photo or video opens the viewer (none when it is not a
// photo or a video, or the chat's gallery is empty): a file still on this computer alone,
// with no way back to the chat; a sent one among every photo and video of the chat's loaded
// `messages`, at its place there. A "file:" address counts only in the user's own message
// not yet sent, for a file in the temporary media folder; anywhere else it is left to the
// address rule, which refuses it.
struct ViewerOpening {
    std::vector<ViewerItem> items;
    int index = 0;
    bool showsInChat = false;
};
std::optional<ViewerOpening> viewerOpening(const ChatMessage& message, int attachment, const QString& myId,
                                           std::span<const ChatMessage> messages);
// One attachment of any kind as a viewer item, by the same rule for "file:" addresses;
// none for a place the message does not have or an attachment without an address.
std::optional<ViewerItem> viewerItem(const ChatMessage& message, int attachment, const QString& myId);

// The media favourites as the viewer reaches them: the starred message ids, the toggle
// of one (the chat store's, given by the container), the container's notice that other
// screens starred media, which the viewer also posts after its own toggle, and who is
// signed in now (none while nobody is): only that user, the one the viewer was opened
// for, marks favourites.
struct ViewerFavorites {
    std::function<QCoro::Task<QSet<QString>>()> load;
    std::function<QCoro::Task<MediaFavoriteToggle>(QString messageId)> toggle;
    QPointer<MediaFavoritesNotifier> changes;
    std::function<std::optional<QString>()> signedInUser;
};

class ViewerState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<ViewerItem>& items() const { return m_items; }
    int index() const { return m_index; }
    const ViewerItem* current() const;
    const std::optional<QString>& toast() const { return m_toast; }
    const QSet<QString>& favoriteIDs() const { return m_favoriteIDs; }
    void setFavoriteIDs(QSet<QString> ids);
    // The user the viewer was opened for, who is "Вы" as an author.
    const std::optional<QString>& myId() const { return m_myId; }
    // Given by the opener; without it the viewer offers no way back to the message.
    const std::function<void(const QString& messageId)>& showInChat() const { return m_showInChat; }

    // The start clamped into the list; an empty list changes nothing.
    bool show(std::vector<ViewerItem> items, int start, std::optional<QString> myId = std::nullopt,
              std::function<void(const QString& messageId)> showInChat = {});
    // One step without wrapping; false when there is nowhere to go.
    bool step(int delta);
    void clear();
    void setToast(std::optional<QString> text);

Q_SIGNALS:
    // A new list, with its own index.
    void itemsChanged();
    void indexChanged();
    void toastChanged();
    void favoriteIDsChanged();

private:
    std::vector<ViewerItem> m_items;
    int m_index = 0;
    std::optional<QString> m_toast;
    QSet<QString> m_favoriteIDs;
    std::optional<QString> m_myId;
    std::function<void(const QString&)> m_showInChat;
};

} // namespace qelt
