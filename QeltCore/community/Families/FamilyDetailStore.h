#pragma once
// One family's page: its card (name, crest, counts, the user's role), the details store's
// load state over the remembered card, and the crest upload. It follows the family's own
// "family:" and decision events (and those naming no family) and the "families" change.
// The crest goes out under the same sign-in and is told only on the account's bus.

#include "CommunityKit/RemoteDetailsStore.h"
#include "Families/FamiliesAPI.h"

#include <memory>
#include <optional>
#include <vector>

namespace qelt {

struct CommunityEvent;

class FamilyDetailStore final : public RemoteDetailsStore<FamilyDetail> {
    Q_OBJECT
public:
    FamilyDetailStore(FamiliesAPI api, QString familyId, std::shared_ptr<CommunityContext> context,
                      QObject* parent = nullptr);
    ~FamilyDetailStore() override;

    const QString& familyId() const { return m_familyId; }
    const std::optional<FamilyDetail>& detail() const { return details(); }
    bool isUploadingCrest() const { return m_isUploadingCrest; }

    // Sends the prepared picture (field "file"); the new address replaces the card's crest.
    QCoro::Task<void> uploadCrest(QString filePath);

    // Whether an event concerns this family: its own "familyId", or none given as text.
    static bool concerns(const CommunityEvent& event, const QString& familyId);

Q_SIGNALS:
    void isUploadingCrestChanged();

private:
    void setUploading(bool uploading);

    FamiliesAPI m_api;
    QString m_familyId;
    bool m_isUploadingCrest = false;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

} // namespace qelt
