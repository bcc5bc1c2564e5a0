#pragma once
// The reads of stored messages that other parts ask of the chat database without
// opening a chat: the newest ids and read tails the list marks read with, sender names
// for the list's previews, the chats a person wrote in for the info
// screen and the user's own activity for sharing. Read only; they run on the chat
// store's worker over its message rows.

#include "ChatStore/ChatReadTail121.h"
#include "ChatStore/ChatStore.h"
#include "Chats/MyChatActivity.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class ChatMessageLookups {
public:
    // The store outlives it (it is the store's own part).
    explicit ChatMessageLookups(ChatStore& store) : m_store(store) {}
    ChatMessageLookups(const ChatMessageLookups&) = delete;
    ChatMessageLookups& operator=(const ChatMessageLookups&) = delete;

    struct LatestIds {
        QSet<QString> ids;
        std::optional<Date> newest;
        friend bool operator==(const LatestIds&, const LatestIds&) = default;
    };
    // The ids of the chat's keepPerChat newest server rows and the newest time; none
    // on a database error.
    QCoro::Task<std::optional<LatestIds>> latestMessageIds(QString chatId);
    // Whether the tail knows every stored server message of the chat from its
    // boundary on (all of them without one); false on a database error.
    QCoro::Task<bool> readTailCovers121(QString chatId, ChatReadTail121 tail);
    // The same inside the caller's access; errors pass to it.
    static bool tailCovers(Database& db, const QString& chatId, const ChatReadTail121& tail);
    // The newest non-empty name of the sender among the chat's newest scan messages;
    // none when there is none or the rows cannot be read.
    QCoro::Task<std::optional<QString>> senderName(QString senderId, QString chatId, int scan);
    // The newest non-empty sender name of each (chat id, sender id) pair among the
    // chat's newest scan messages, in one read, keyed "chat|sender"; pairs without a
    // name are left out, and a database error answers what was found before it.
    QCoro::Task<QHash<QString, QString>> senderNames(std::vector<std::pair<QString, QString>> chatSenders, int scan);
    // The chats with a stored message (pending ones too) of the sender; what was found
    // before a database error.
    QCoro::Task<QSet<QString>> chatsWithSender(QString senderId);
    // The user's own messages (pending ones too) since the date, counted per chat; what
    // was gathered before a database error.
    QCoro::Task<QHash<QString, MyChatActivity>> myActivity(QString userId, Date since);

private:
    ChatStore& m_store;
};

} // namespace qelt
