/*
 * Answers avatar decoration queries from the presence store, passes tracking requests on to it,
 * and repeats its online changes as the source's own changed signal.
 */
#include "Services/PresenceAvatarDecorations.h"

#include "ChatCompanions/PeerPresenceStore.h"

namespace qelt {

PresenceAvatarDecorations::PresenceAvatarDecorations(PeerPresenceStore& presence, QObject* parent)
    : AvatarDecorationSource(parent), m_presence(presence)
{
    connect(&m_presence, &PeerPresenceStore::onlinePeerIDsChanged, this, &AvatarDecorationSource::changed);
}

AvatarDecorationState PresenceAvatarDecorations::state(const QString& userID) const
{
    // Online is looked up in the store at each call, so nothing is cached here.
    return {m_presence.onlinePeerIDs().contains(userID), AvatarStoryState115::none};
}

void PresenceAvatarDecorations::track(QSet<QString> userIDs, QUuid consumer)
{
    m_presence.track(std::move(userIDs), consumer);
}

} // namespace qelt
