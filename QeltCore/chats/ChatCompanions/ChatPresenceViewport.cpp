#include "ChatCompanions/ChatPresenceViewport.h"

namespace qelt {

QHash<QString, QString> ChatPresenceViewport::eligibleRows(const std::vector<ChatSummary>& chats)
{
    QHash<QString, QString> rows;
    for (const ChatSummary& chat : chats) {
        if (chat.type == u"direct" && !chat.peerBlocked && chat.peerId && !chat.peerId->isEmpty())
            rows.insert(chat.id, *chat.peerId);
    }
    return rows;
}

void ChatPresenceViewport::setInstantiated(const QString& chatId, bool onScreen)
{
    if (onScreen)
        instantiated.insert(chatId);
    else
        instantiated.remove(chatId);
}

QSet<QString> ChatPresenceViewport::peerIDs() const
{
    QSet<QString> peers;
    if (!active)
        return peers;
    for (const QString& chatId : instantiated) {
        if (const auto it = pool.constFind(chatId); it != pool.constEnd())
            peers.insert(*it);
    }
    return peers;
}

} // namespace qelt
