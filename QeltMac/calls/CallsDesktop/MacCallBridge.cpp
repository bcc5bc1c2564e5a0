/*
 * Answers the call engine's questions about rooms and the signed-in user from two borrowed
 * sources, and passes permitted call requests to a handler. Room questions search a chat list
 * taken for that question; identity questions ask the session. detach() nulls both pointers, so
 * the code that reads them tests them first and falls back to an empty list or no user.
 */
#include "CallsDesktop/MacCallBridge.h"

#include "Recipients/SystemRecipient066.h"

#include "Account/CurrentUserSource.h"
#include "ChatList/ChatListPort.h"
#include "Chats/SystemAccount066.h"

namespace qelt {

namespace {

std::optional<ChatSummary> firstChat(const std::vector<ChatSummary>& chats, const QString& id)
{
    for (const ChatSummary& chat : chats)
        if (chat.id == id)
            return chat;
    return std::nullopt;
}

} // namespace

std::vector<ChatSummary> MacCallBridge::chats() const { return m_chatList ? m_chatList->chats() : std::vector<ChatSummary>(); }

bool MacCallBridge::isDirectRoom(const QString& room) const
{
    const auto chat = firstChat(chats(), room);
    return chat && chat->peerId.has_value();
}

std::optional<QString> MacCallBridge::callPeerID(const QString& room) const
{
    // Tested before the list, so a system peer is recognised even when no listed chat has that
    // room.
    if (SystemAccount066::isSystemPeer(room))
        return SystemAccount066::peerID;
    const auto listed = chats();
    // If several rows share the room's id, a system peer in any of them wins over the first row's
    // peer.
    for (const ChatSummary& chat : listed)
        if (chat.id == room && SystemAccount066::isSystemPeer(chat.peerId))
            return SystemAccount066::peerID;
    const auto chat = firstChat(listed, room);
    return chat ? chat->peerId : std::nullopt;
}

void MacCallBridge::openCallScreen(const QString& roomId, bool video, const QString& title)
{
    const auto user = m_auth ? m_auth->user() : std::nullopt;
    const std::optional<QString> myId = user ? std::optional<QString>(user->id) : std::nullopt;
    if (!SystemRecipient066::canCall(roomId, std::nullopt, chats(), myId))
        return;
    // A copy: the handler may replace itself.
    if (const OpenCallScreen open = onOpenCallScreen)
        open(roomId, video, title);
}

std::optional<CallIdentity> MacCallBridge::myIdentity() const
{
    const auto user = m_auth ? m_auth->user() : std::nullopt;
    if (!user)
        return std::nullopt;
    return CallIdentity{user->id, user->fullName()};
}

bool MacCallBridge::isMyIdentityID(const std::optional<QString>& id) const
{
    const auto user = m_auth ? m_auth->user() : std::nullopt;
    // Signed out, a missing id counts as a match; signed in, a missing id is no match.
    return user ? id == user->id : !id;
}

} // namespace qelt
