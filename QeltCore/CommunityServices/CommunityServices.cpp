/*
 * Builds one account's community stores around a single shared context. The families store lives
 * here for the whole account, while events, polls and search stores are handed to the caller, who
 * owns them. All of them hold the same context, so ending it reaches even those this object no
 * longer tracks.
 */
#include "CommunityServices/CommunityServices.h"

#include "Account/SectionUnreadStore.h"
#include "Api/APIClient.h"

namespace qelt {

CommunityServices::CommunityServices(APIClient& api, SocketEventRouter* events, SectionUnreadStore* sectionUnread,
                                     QObject* parent)
    : QObject(parent)
    , m_context(CommunityContext::make(api, events))
    , m_sectionUnread(sectionUnread)
    , m_myFamilies(std::make_unique<MyFamiliesStore>(FamiliesAPI(api), m_context))
{
}

// A page's store can outlive this object because it shares the context, so the context is ended
// explicitly and not merely released.
CommunityServices::~CommunityServices()
{
    // The stores made for pages stop with the context; the shared one goes first.
    m_context->end();
    m_myFamilies.reset();
}

std::unique_ptr<EventsStore> CommunityServices::eventsStore(std::optional<QString> familyId) const
{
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

void CommunityServices::start() { m_myFamilies->refreshSoon(); }

} // namespace qelt
