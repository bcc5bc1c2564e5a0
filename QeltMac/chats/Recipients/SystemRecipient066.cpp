/*
 * Decides whether a call or a send may go to given chats, using a chat list handed in by the
 * caller. The two questions treat an unlisted chat differently: a call may still pass, while a
 * send is refused. Nothing is kept between calls.
 */
#include "Recipients/SystemRecipient066.h"

#include "Chats/ChatRoute.h"
#include "Chats/SystemAccount066.h"

namespace qelt {

namespace {

// An absent peer is not refused, and without a known own id just the feedback test remains.
bool refusedPeer(const std::optional<QString>& peerId, const std::optional<QString>& myId)
{
    return peerId && (*peerId == SystemRecipient066::feedbackId || (myId && *peerId == *myId));
}

} // namespace

bool SystemRecipient066::canCall(const QString& chatId, const std::optional<QString>& peerId,
                                 const std::vector<ChatSummary>& chats, const std::optional<QString>& myId)
{
    if (SystemAccount066::isSystemPeer(chatId) || SystemAccount066::isSystemPeer(peerId))
        return false;
    if (chatId == feedbackId)
        return false;
    if (refusedPeer(peerId, myId))
        return false;
    // A chat missing from the list falls through to true.
    for (const ChatSummary& chat : chats) {
        if (chat.id != chatId)
            continue;
        if (!SystemAccount066::canCall(ChatRoute::fromChat(chat)) || SystemAccount066::isSystemPeer(chat.id))
            return false;
        if (refusedPeer(chat.peerId, myId))
            return false;
    }
    return true;
}

bool SystemRecipient066::canSend(const QStringList& chatIds, const std::vector<ChatSummary>& chats)
{
    if (chatIds.isEmpty())
        return false;
    for (const QString& id : chatIds) {
        const ChatSummary* found = nullptr;
        int matches = 0;
        for (const ChatSummary& chat : chats)
            if (chat.id == id)
                found = &chat, ++matches;
        // No match and a duplicated id both refuse, and one such id fails the whole set.
        if (matches != 1)
            return false;
        if (found->systemKey || !SystemAccount066::canSend(*found) || SystemAccount066::isSystemPeer(found->id))
            return false;
    }
    return true;
}

RecipientBatch::MaySendTo SystemRecipient066::sendableIn(std::function<std::vector<ChatSummary>()> chats)
{
    return [chats = std::move(chats)](QString chatId) -> QCoro::Task<bool> {
        // The list is fetched at each ask; an empty function answers false without being called.
        co_return chats && canSend(QStringList{chatId}, chats());
    };
}

} // namespace qelt
