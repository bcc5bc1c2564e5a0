#pragma once
// The administrator's moderation queue: the families waiting to be created and the
// proposed events, announcements and polls, with a decision on each. It loads through the
// community list store's coalesced refresh under the account's sign-in, reloads on
// "family:request", "moderation:request", every reconnection and the account's own
// community changes, and keeps what it showed when a queue fails (saying why in
// loadError). One decision at a time per item: a second one is refused without a request.
// A family's and each kind's proposals' ids come from different tables and may be equal, so
// an item is known by its kind and its id.

#include "CommunityKit/RemoteListStore.h"
#include "Families/FamiliesAPI.h"
#include "Moderation/ModerationAPI.h"

namespace qelt {

class ModerationStore final : public RemoteListStoreBase {
    Q_OBJECT
public:
    ModerationStore(ModerationAPI moderation, FamiliesAPI families, std::shared_ptr<CommunityContext> context,
                    QObject* parent = nullptr);

    const QList<PendingFamily>& families() const { return m_families; }
    // Events, then announcements, then polls.
    const QList<PendingContent>& content() const { return m_content; }
    bool loaded() const { return fetchedOnce(); }
    bool isEmpty() const { return m_families.isEmpty() && m_content.isEmpty(); }
    // Only the first load of an empty queue shows a spinner.
    bool showsSpinner() const { return isLoading() && isEmpty() && !loaded(); }
    // The queue counts as shown from the start, so every reconnection reloads it.
    bool hasItems() const override { return true; }

    // A decision on the item is on its way.
    bool isFamilyBusy(const QString& familyId) const { return RemoteListStoreBase::isBusy(familyKey(familyId)); }
    bool isBusy(const PendingContent& content) const { return RemoteListStoreBase::isBusy(contentKey(content)); }

    // False when a decision on the item is already on its way (nothing sent); the request's
    // failure is thrown, and the queue is then unchanged.
    QCoro::Task<bool> decideFamily(QString familyId, bool approve);
    QCoro::Task<bool> decideContent(PendingContent content, bool approve);

protected:
    void applySaved(const TaskContext&) override {}
    void clearItems() override;
    QCoro::Task<void> performFetch() override;

private:
    static QString familyKey(const QString& familyId);
    static QString contentKey(const PendingContent& content);
    QCoro::Task<bool> deciding(QString key, std::function<QCoro::Task<void>()> send, std::function<void()> applied);
    void publishContent();

    ModerationAPI m_moderation;
    FamiliesAPI m_familiesAPI;
    QList<PendingFamily> m_families;
    QList<PendingContent> m_events;
    QList<PendingContent> m_announcements;
    QList<PendingContent> m_polls;
    QList<PendingContent> m_content;
};

} // namespace qelt
