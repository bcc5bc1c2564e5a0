#pragma once
// The avatars' decorations as the application knows them: online from the process's
// presence store, which keeps the people on screen current, and the story ring from the
// signed-in account's statuses store (none between accounts).

#include "ViewKit/AvatarDecoration.h"

#include <QtCore/QPointer>

#include <functional>

namespace qelt {

class PeerPresenceStore;
class StatusesStore;

class PresenceAvatarDecorations final : public AvatarDecorationSource {
    Q_OBJECT
public:
    // The store outlives the source.
    explicit PresenceAvatarDecorations(PeerPresenceStore& presence, QObject* parent = nullptr);

    AvatarDecorationState state(const QString& userID) const override;
    void track(QSet<QString> userIDs, QUuid consumer) override;
    // The account's store, or none at its end.
    void setStatuses(StatusesStore* statuses);
    // Where a ring's click takes its person: the statuses section.
    QDialog* openStatuses(const QString& userID, QWidget* over) override;
    void setStatusesOpener(std::function<QDialog*(const QString& userID, QWidget* over)> open)
    {
        m_openStatuses = std::move(open);
    }

private:
    PeerPresenceStore& m_presence;
    QPointer<StatusesStore> m_statuses;
    QMetaObject::Connection m_rings;
    std::function<QDialog*(const QString&, QWidget*)> m_openStatuses;
};

} // namespace qelt
