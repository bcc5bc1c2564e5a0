/*
 * Binds one account's stores to a shared context. The memberships and badge stores are made once
 * and kept here, while the factory methods build a new store per call that takes the same context,
 * so a page's store can outlast this container and still find the context, though ended.
 * publishAnnouncement sends its request itself and announces success through that context.
 */
#include "CommunityServices/CommunityServices.h"

#include "Account/SectionUnreadStore.h"
#include "Api/APIClient.h"
#include "Values/Trimming.h"

namespace qelt {

// The header declares m_context before the two kept stores, so it is built before they take it;
// declared below them, it would be read before it exists.
CommunityServices::CommunityServices(APIClient& api, SocketEventRouter* events, SectionUnreadStore* sectionUnread,
                                     QObject* parent, LocalSettingsStore* localSettings,
                                     std::optional<AccountLifetime> account)
    : QObject(parent)
    , m_context(CommunityContext::make(api, events, std::move(account)))
    , m_sectionUnread(sectionUnread)
    , m_myFamilies(std::make_unique<MyFamiliesStore>(FamiliesAPI(api), m_context))
    , m_eventBadge(std::make_unique<EventBadgeStore>(EventsAPI(api), m_context, localSettings))
{
}

// Page stores may still share the context after this, so dropping m_context alone would not stop
// them: end() is called outright, before the kept stores go.
CommunityServices::~CommunityServices()
{
    // The stores made for pages stop with the context; the shared one goes first.
    m_context->end();
    m_eventBadge.reset();
    m_myFamilies.reset();
}

std::unique_ptr<EventsStore> CommunityServices::eventsStore(std::optional<QString> familyId) const
{
    // The counters pointer is null when none were given or they have since been destroyed.
    return std::make_unique<EventsStore>(std::move(familyId), eventsAPI(), m_context, m_sectionUnread.data());
}

std::unique_ptr<PollsStore> CommunityServices::pollsStore(std::optional<QString> familyId) const
{
    return std::make_unique<PollsStore>(std::move(familyId), pollsAPI(), m_context, m_sectionUnread.data());
}

std::unique_ptr<FindFamilyStore> CommunityServices::findFamilyStore() const
{
    return std::make_unique<FindFamilyStore>(familiesAPI(), m_context);
}

std::unique_ptr<ModerationStore> CommunityServices::moderationStore() const
{
    return std::make_unique<ModerationStore>(moderationAPI(), familiesAPI(), m_context);
}

std::unique_ptr<AnnouncementsStore> CommunityServices::announcementsStore(std::optional<QString> familyId) const
{
    return std::make_unique<AnnouncementsStore>(std::move(familyId), announcementsAPI(), m_context,
                                                m_sectionUnread.data());
}

QCoro::Task<bool> CommunityServices::publishAnnouncement(std::optional<QString> proposal)
{
    // White space and line breaks, the platform's: a byte order mark is part of the text.
    const QString text = trimmedWhiteSpaceAndLineBreaks(proposal.value_or(QString()));
    // Trimmed texts are compared: with "Hello" on its way, " Hello " returns false while "Hello!"
    // is sent. Once the first request ends, the text may go again.
    if (text.isEmpty() || m_publishing.contains(text))
        co_return false;
    // Checked before the insert, so a throw here leaves no mark that would keep blocking the text.
    m_context->check();
    const std::shared_ptr<CommunityContext> context = m_context;
    // The container may be destroyed while the request is suspended, so m_publishing is touched
    // afterwards only if this pointer still holds.
    QPointer<CommunityServices> self(this);
    m_publishing.insert(text);
    std::exception_ptr failure;
    try {
        auto sending = announcementsAPI().create(text, std::nullopt, context->taskContext());
        co_await std::move(sending);
    } catch (...) {
        // Held back until the mark is removed, so a failed text can be tried again.
        failure = std::current_exception();
    }
    if (self)
        m_publishing.remove(text);
    if (failure)
        std::rethrow_exception(failure);
    // Uses the local context, as the container may be gone by now.
    context->publish(CommunityChange::announcements());
    co_return true;
}

std::unique_ptr<EventArchiveStore> CommunityServices::eventArchiveStore() const
{
    return std::make_unique<EventArchiveStore>(eventsAPI(), m_context);
}

std::unique_ptr<EventDetailsStore> CommunityServices::eventDetailsStore(QString eventId) const
{
    return std::make_unique<EventDetailsStore>(eventsAPI(), std::move(eventId), m_context);
}

std::unique_ptr<PollArchiveStore> CommunityServices::pollArchiveStore() const
{
    return std::make_unique<PollArchiveStore>(pollsAPI(), m_context);
}

std::unique_ptr<PollDetailsStore> CommunityServices::pollDetailsStore(QString pollId) const
{
    return std::make_unique<PollDetailsStore>(pollsAPI(), std::move(pollId), m_context);
}

EventDraft CommunityServices::eventDraft(std::optional<QString> proposal, std::optional<QString> familyId, Date now)
{
    return EventDraft::make(std::move(proposal), std::move(familyId), now);
}

PollDraft CommunityServices::pollDraft(std::optional<QString> proposal) { return PollDraft::make(std::move(proposal)); }

void CommunityServices::start()
{
    m_myFamilies->refreshSoon();
    m_eventBadge->refreshSoon();
}

std::unique_ptr<FamilyDetailStore> CommunityServices::familyDetailStore(const QString& familyId) const
{
    return std::make_unique<FamilyDetailStore>(familiesAPI(), familyId, m_context);
}

std::unique_ptr<FamilyModerationStore> CommunityServices::familyModerationStore(const QString& familyId) const
{
    return std::make_unique<FamilyModerationStore>(familyId, familiesAPI(), treeAPI(), m_context);
}


} // namespace qelt
