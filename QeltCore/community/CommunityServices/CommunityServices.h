#pragma once
// One signed-in account's community: made by the account's scope at sign-in and destroyed
// with it, so no store, answer or change of one account can reach another's. It holds the
// account's community context (client, socket events, bus, sign-in), the REST clients, the
// memberships store the whole account shares, and makes every other community store on
// request for the page that owns it. Its end ends the context: the stores it made stop,
// send nothing more and publish nothing more. Main thread only.

#include "Announcements/AnnouncementsStore.h"
#include "CommunityKit/CommunityBus.h"
#include "CommunityKit/CommunityContext.h"
#include "Events/EventArchiveStore.h"
#include "Events/EventBadgeStore.h"
#include "Events/EventDetailsStore.h"
#include "Events/EventsAPI.h"
#include "Events/EventsStore.h"
#include "Families/FamiliesAPI.h"
#include "Families/FamiliesStores.h"
#include "Moderation/ModerationStore.h"
#include "Polls/PollArchiveStore.h"
#include "Polls/PollDetailsStore.h"
#include "Polls/PollDraft.h"
#include "Families/FamilyDetailStore.h"
#include "Families/FamilyModerationStore.h"
#include "Polls/PollsAPI.h"
#include "Polls/PollsStore.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <memory>

namespace qelt {

class APIClient;
class LocalSettingsStore;
class SectionUnreadStore;
class SocketEventRouter;

class CommunityServices final : public QObject {
    Q_OBJECT
public:
    // api, events and the section counters outlive the container; the local settings give
    // the badge's window while they live. The stores' requests end with the account's lifetime.
    CommunityServices(APIClient& api, SocketEventRouter* events, SectionUnreadStore* sectionUnread = nullptr,
                      QObject* parent = nullptr, LocalSettingsStore* localSettings = nullptr,
                      std::optional<AccountLifetime> account = std::nullopt);
    ~CommunityServices() override;

    const std::shared_ptr<CommunityContext>& context() const { return m_context; }
    CommunityBus& bus() const { return m_context->bus(); }
    APIClient& api() const { return m_context->api(); }
    EventsAPI eventsAPI() const { return EventsAPI(api()); }
    FamiliesAPI familiesAPI() const { return FamiliesAPI(api()); }
    PollsAPI pollsAPI() const { return PollsAPI(api()); }
    ModerationAPI moderationAPI() const { return ModerationAPI(api()); }
    AnnouncementsAPI announcementsAPI() const { return AnnouncementsAPI(api()); }
    TreeAPI treeAPI() const { return TreeAPI(api()); }

    // The user's memberships, for the whole sign-in.
    MyFamiliesStore& myFamilies() const { return *m_myFamilies; }
    // The upcoming-events counts, for the whole sign-in.
    EventBadgeStore& eventBadge() const { return *m_eventBadge; }

    // Each a new store for the page that asks; it goes quiet with the account.
    std::unique_ptr<EventsStore> eventsStore(std::optional<QString> familyId) const;
    std::unique_ptr<PollsStore> pollsStore(std::optional<QString> familyId) const;
    std::unique_ptr<FindFamilyStore> findFamilyStore() const;
    std::unique_ptr<ModerationStore> moderationStore() const;
    std::unique_ptr<AnnouncementsStore> announcementsStore(std::optional<QString> familyId) const;

    // A proposals chat's message published as a general announcement, trimmed: false, with
    // nothing sent, for a blank text or while the same text is already on its way (a double
    // press or a second window would tell the whole network twice). On success every
    // announcements list reloads; the request's failure is thrown.
    QCoro::Task<bool> publishAnnouncement(std::optional<QString> proposal);
    std::unique_ptr<FamilyDetailStore> familyDetailStore(const QString& familyId) const;
    std::unique_ptr<FamilyModerationStore> familyModerationStore(const QString& familyId) const;

    std::unique_ptr<EventArchiveStore> eventArchiveStore() const;
    std::unique_ptr<EventDetailsStore> eventDetailsStore(QString eventId) const;
    std::unique_ptr<PollArchiveStore> pollArchiveStore() const;
    std::unique_ptr<PollDetailsStore> pollDetailsStore(QString pollId) const;

    // The create forms' drafts for a proposal: its text as the title or the question,
    // untrimmed; the event starts a day from now.
    static EventDraft eventDraft(std::optional<QString> proposal, std::optional<QString> familyId, Date now);
    static PollDraft pollDraft(std::optional<QString> proposal);

    // The sign-in's warm-ups.
    void start();

private:
    std::shared_ptr<CommunityContext> m_context;
    QPointer<SectionUnreadStore> m_sectionUnread;
    std::unique_ptr<MyFamiliesStore> m_myFamilies;
    QSet<QString> m_publishing;
    std::unique_ptr<EventBadgeStore> m_eventBadge;
};

} // namespace qelt
