#include "Services/PresenceAvatarDecorations.h"

#include "ChatCompanions/PeerPresenceStore.h"
#include "StatusesStore/StatusesStore.h"

namespace qelt {

PresenceAvatarDecorations::PresenceAvatarDecorations(PeerPresenceStore& presence, QObject* parent)
    : AvatarDecorationSource(parent), m_presence(presence)
{
    connect(&m_presence, &PeerPresenceStore::onlinePeerIDsChanged, this, &AvatarDecorationSource::changed);
}

AvatarDecorationState PresenceAvatarDecorations::state(const QString& userID) const
{
    // Computed at the paint's time from the rings' records, which hold the seen set read once.
    const AvatarStoryState115 ring = m_statuses ? m_statuses->avatarStory115(userID) : AvatarStoryState115::none;
    return {m_presence.onlinePeerIDs().contains(userID), ring};
}

void PresenceAvatarDecorations::setStatuses(StatusesStore* statuses)
{
    if (m_statuses == statuses)
        return;
    disconnect(m_rings);
    m_statuses = statuses;
    if (statuses)
        m_rings = connect(statuses, &StatusesStore::avatarStories115Changed, this, &AvatarDecorationSource::changed);
    Q_EMIT changed();
}

void PresenceAvatarDecorations::track(QSet<QString> userIDs, QUuid consumer)
{
    m_presence.track(std::move(userIDs), consumer);
}

QDialog* PresenceAvatarDecorations::openStatuses(const QString& userID, QWidget* over)
{
    return m_openStatuses ? m_openStatuses(userID, over) : nullptr;
}

} // namespace qelt
