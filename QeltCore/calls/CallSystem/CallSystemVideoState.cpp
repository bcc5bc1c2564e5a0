/*
 * Keeps a video flag per system call in a hash, picks a display name purely from its arguments,
 * and forwards a hold to one of two callbacks. The three parts share no state; only the video
 * flags outlive a call, until they are removed.
 */
#include "CallSystem/CallSystemVideoState.h"

#include "Chats/ChatSummary.h"
#include "Values/Trimming.h"

namespace qelt {

bool CallSystemVideoState::remember(const QUuid& id, bool initial)
{
    const auto it = live.constFind(id);
    if (it != live.constEnd())
        return *it;
    live.insert(id, initial);
    return initial;
}

bool CallSystemVideoState::update(const QUuid& id, bool video)
{
    const auto it = live.constFind(id);
    // With true stored, passing true again returns false and writes nothing, while false replaces
    // it and returns true.
    if (it != live.constEnd() && *it == video)
        return false;
    live.insert(id, video);
    return true;
}

QString CallSystemCallerName::outgoing(const QUuid& uuid, const QString& originalTitle, const ChatSummary* knownChat,
                                       const std::optional<QUuid>& activeUUID, bool activeIsDirect,
                                       const std::optional<QString>& activePeerId, const LocalName& localName)
{
    // Blank means white space and line breaks only; a byte order mark counts as text.
    const QString fallback = knownChat && knownChat->title && !trimmedWhiteSpaceAndLineBreaks(*knownChat->title).isEmpty()
                                 ? *knownChat->title
                                 : originalTitle;
    const bool isActive = activeUUID && *activeUUID == uuid;
    // A known chat's type decides alone, even if the active call is marked direct; without one,
    // only the active call itself can count as direct.
    if (knownChat ? knownChat->type != QLatin1String("direct") : !(isActive && activeIsDirect))
        return fallback;
    std::optional<QString> peer;
    if (knownChat && knownChat->peerId)
        peer = knownChat->peerId;
    else if (isActive && activePeerId)
        peer = activePeerId;
    // The active call's peer is considered only when its identifier matches, so another call's
    // peer can't name this one.
    if (!peer || !localName)
        return fallback;
    const std::optional<QString> name = localName(*peer);
    if (name && !trimmedWhiteSpaceAndLineBreaks(*name).isEmpty())
        return *name;
    return fallback;
}

void CallSystemActionRouting::hold(const QString& room, bool held, const RoomHandler& onRoom,
                                   const LegacyHandler& legacy)
{
    // With both handlers empty the hold is dropped silently.
    if (onRoom)
        onRoom(room, held);
    else if (legacy)
        legacy(held);
}

} // namespace qelt
