/*
 * Keeps names and avatars in two separate hashes, so a user may have one without the other, and a
 * later value for the same id replaces the earlier one.
 */
#include "CallEngine/CallPeerRoster.h"

namespace qelt {

std::optional<QString> CallPeerRoster::name(const QString& userId) const
{
    const auto it = m_names.constFind(userId);
    return it == m_names.cend() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<QString> CallPeerRoster::avatarURL(const QString& userId) const
{
    const auto it = m_avatars.constFind(userId);
    return it == m_avatars.cend() ? std::nullopt : std::optional<QString>(*it);
}

void CallPeerRoster::admitted(const std::vector<CallPeerInfo>& peers)
{
    // A field the server left out keeps what was known before; an empty name is stored as given,
    // an empty avatar address is not.
    for (const CallPeerInfo& peer : peers) {
        if (peer.name)
            setName(peer.userId, *peer.name);
        if (peer.avatarUrl)
            setAvatarURL(peer.userId, *peer.avatarUrl);
    }
}

void CallPeerRoster::setAvatarURL(const QString& userId, const QString& url)
{
    if (!url.isEmpty())
        m_avatars.insert(userId, url);
}

void CallPeerRoster::clear()
{
    m_names.clear();
    m_avatars.clear();
}

} // namespace qelt
