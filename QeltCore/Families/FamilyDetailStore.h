#pragma once
// One family's page: its card (name, crest, counts, the user's role), the load state and
// the crest upload. Bound to the account's sign-in: once it is no longer current, fetches
// end without touching the store and load()/refresh() do nothing. It follows the family's
// own "family:" and decision events (and those naming no family) and the "families" change.
// The crest goes out under the same sign-in and is told only on the account's bus.

#include "CommunityKit/Coalescer.h"
#include "CommunityKit/CommunityContext.h"
#include "Families/FamiliesAPI.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <memory>
#include <optional>

namespace qelt {

struct CommunityEvent;

class FamilyDetailStore final : public QObject {
    Q_OBJECT
public:
    FamilyDetailStore(FamiliesAPI api, QString familyId, std::shared_ptr<CommunityContext> context,
                      QObject* parent = nullptr);
    ~FamilyDetailStore() override;

    const QString& familyId() const { return m_familyId; }
    const std::optional<FamilyDetail>& detail() const { return m_detail; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool isUploadingCrest() const { return m_isUploadingCrest; }

    // The remembered card at once, then one fetch until a fetch of the sign-in succeeded.
    void load();
    // Ends once the fetches it caused have ended.
    QCoro::Task<void> refresh();
    // Sends the prepared picture (field "file"); the new address replaces the card's crest.
    QCoro::Task<void> uploadCrest(QString filePath);

    // Whether an event concerns this family: its own "familyId", or none given as text.
    static bool concerns(const CommunityEvent& event, const QString& familyId);

Q_SIGNALS:
    void detailChanged();
    void isLoadingChanged();
    void loadErrorChanged();
    void isUploadingCrestChanged();
    // Any of the above.
    void changed();

private:
    bool isCurrent() const;
    Coalescer& refresher();
    QCoro::Task<void> fetch();
    static QCoro::Task<void> work(QPointer<FamilyDetailStore> self);
    void setDetail(std::optional<FamilyDetail> detail);
    void setLoading(bool loading);
    void setLoadError(std::optional<QString> error);
    void setUploading(bool uploading);

    FamiliesAPI m_api;
    QString m_familyId;
    std::shared_ptr<CommunityContext> m_context;
    std::optional<FamilyDetail> m_detail;
    bool m_isLoading = false;
    std::optional<QString> m_loadError;
    bool m_isUploadingCrest = false;
    bool m_fetchedOnce = false;
    std::unique_ptr<Coalescer> m_refresher;
    std::vector<QMetaObject::Connection> m_subscriptions;
};

} // namespace qelt
