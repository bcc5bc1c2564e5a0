/*
 * Decides from the peer's identifier and the read-only mark whether a chat may be written to or
 * called.
 */
#include "Chats/SystemAccount066.h"

#include "Chats/ChatRoute.h"
#include "Chats/ChatSummary.h"

namespace qelt {

// A chat without a peer, such as a group, does not count as the system's.
bool SystemAccount066::isSystemPeer(const std::optional<QString>& id) { return id && *id == peerID; }

bool SystemAccount066::canSend(const ChatSummary& chat) { return !chat.readOnly && !isSystemPeer(chat.peerId); }

bool SystemAccount066::canSend(const ChatRoute& route) { return !route.readOnly && !isSystemPeer(route.peerId); }

bool SystemAccount066::canCall(const std::optional<QString>& peer) { return !isSystemPeer(peer); }

bool SystemAccount066::canCall(const ChatRoute& route)
{
    // Stricter than sending: a route with a system key cannot be called even when it is writable.
    return !route.readOnly && !isSystemPeer(route.peerId) && !route.systemKey;
}

} // namespace qelt
