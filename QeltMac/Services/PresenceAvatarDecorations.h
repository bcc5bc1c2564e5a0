#pragma once
// The avatars' decorations as the application knows them: online from the process's
// presence store, which keeps the people on screen current. Statuses are not here yet,
// so no avatar wears a story ring.

#include "ViewKit/AvatarDecoration.h"

namespace qelt {

class PeerPresenceStore;

class PresenceAvatarDecorations final : public AvatarDecorationSource {
    Q_OBJECT
public:
    // The store outlives the source.
    explicit PresenceAvatarDecorations(PeerPresenceStore& presence, QObject* parent = nullptr);

    AvatarDecorationState state(const QString& userID) const override;
    void track(QSet<QString> userIDs, QUuid consumer) override;

private:
    PeerPresenceStore& m_presence;
};

} // namespace qelt
