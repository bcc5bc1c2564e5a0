/*
 * Wraps the community stores in port objects for pages: getters pass straight through, store
 * signals are repeated as port signals, and changes run as jobs. A change copies its arguments and
 * the shared store into a request, which run() hands to runPortJob with the port's task owner. Its
 * end comes back as createEnded for a new event or poll, and otherwise as a notice if it failed.
 * CommunityPagesPort is the entry point: it makes the ports for lists, archives and details, and
 * answers null once the community is gone or its context has ended.
 */
#include "CommunityServices/CommunityPorts.h"

#include "Account/CurrentUserSource.h"
#include "CommunityServices/CommunityServices.h"
#include "CommunityKit/PortJobs.h"

namespace qelt {

namespace {

// A failure without an end of its own goes to the port's notice.
template<typename Port>
void run(Port* port, TaskOwner& tasks, std::function<QCoro::Task<void>()> request,
         std::function<void(Port&, bool, const QString&)> ended = {})
{
    runPortJob<Port>(port, tasks, std::move(request), [ended = std::move(ended)](Port& self, const std::exception_ptr& failure) {
        const QString error = wordedFailure(failure);
        // A handler hears of success and failure alike and gets the text as it is, even empty.
        // Without one, success is silent, and so is a failure worded as an empty text.
        if (ended)
            ended(self, !failure, error);
        else if (!error.isEmpty())
            Q_EMIT self.notice(error);
    });
}

} // namespace

// The list.

CommunityListPort::CommunityListPort(std::shared_ptr<RemoteListStoreBase> list)
    : m_list(std::move(list)), m_tasks(std::make_unique<TaskOwner>())
{
    // Signal to signal with the port as receiver: Qt drops the connection when the port is
    // destroyed, even if another owner keeps the store alive.
    connect(m_list.get(), &RemoteListStoreBase::stateChanged, this, &CommunityListPort::stateChanged);
}

CommunityListPort::~CommunityListPort() = default;

bool CommunityListPort::isLoading() const { return m_list->isLoading(); }
const std::optional<QString>& CommunityListPort::loadError() const { return m_list->loadError(); }
const QSet<QString>& CommunityListPort::busyIds() const { return m_list->busyIds(); }
bool CommunityListPort::isBusy(const QString& id) const { return m_list->isBusy(id); }
bool CommunityListPort::hasItems() const { return m_list->hasItems(); }
// Loading does not go through run(), so this port raises no notice for it; a failure is read from
// loadError().
void CommunityListPort::load() { m_list->load(); }
void CommunityListPort::refreshSoon() { m_list->refreshSoon(); }

// Events.

EventsPort::EventsPort(std::shared_ptr<EventsStore> store) : CommunityListPort(store), m_store(std::move(store)) {}

EventsPort::~EventsPort() = default;

// m_store points to the same object as the base's list, kept under its concrete type to reach
// items() and the changes below.
const std::optional<QList<FamilyEvent>>& EventsPort::items() const { return m_store->items(); }
const std::optional<QString>& EventsPort::familyId() const { return m_store->familyId(); }

void EventsPort::answer(const QString& eventId, EventRSVP rsvp)
{
    // The request captures its values and a shared pointer by copy: it must stand on its own after
    // this call returns, and it keeps the store alive as long as it exists.
    run<EventsPort>(this, tasks(), [store = m_store, eventId, rsvp] { return store->rsvp(eventId, rsvp); });
}

void EventsPort::archive(const QString& eventId)
{
    run<EventsPort>(this, tasks(), [store = m_store, eventId] { return store->archive(eventId); });
}

void EventsPort::deleteForever(const QString& eventId)
{
    run<EventsPort>(this, tasks(), [store = m_store, eventId] { return store->deleteForever(eventId); });
}

void EventsPort::markSeen()
{
    run<EventsPort>(this, tasks(), [store = m_store] { return store->markSeen(); });
}

void EventsPort::create(EventDraft draft)
{
    // The wrapping coroutine ignores any result of store->create(), as a request must be a
    // Task<void>. A lambda coroutine reads its captures, here the store and the draft, from the
    // closure, so the request object has to outlive the running task.
    run<EventsPort>(
        this, tasks(),
        [store = m_store, draft = std::move(draft)]() -> QCoro::Task<void> { co_await store->create(draft); },
        [](EventsPort& port, bool created, const QString& error) { Q_EMIT port.createEnded(created, error); });
}

// Polls.

PollsPort::PollsPort(std::shared_ptr<PollsStore> store) : CommunityListPort(store), m_store(std::move(store)) {}

PollsPort::~PollsPort() = default;

const std::optional<QList<Poll>>& PollsPort::items() const { return m_store->items(); }
const std::optional<QString>& PollsPort::familyId() const { return m_store->familyId(); }
bool PollsPort::canVote(const QString& pollId) const { return m_store->canVote(pollId); }

void PollsPort::vote(const QString& pollId, const QString& optionId)
{
    run<PollsPort>(this, tasks(), [store = m_store, pollId, optionId] { return store->vote(pollId, optionId); });
}

void PollsPort::voteCustom(const QString& pollId, const QString& text)
{
    // Blank input is dropped without a job or a signal. The trim serves only this test: "  " is
    // ignored, while " tea " is sent with its spaces.
    if (text.trimmed().isEmpty())
        return;
    run<PollsPort>(this, tasks(), [store = m_store, pollId, text]() -> QCoro::Task<void> {
        co_await store->voteCustom(pollId, text);
    });
}

void PollsPort::archive(const QString& pollId)
{
    run<PollsPort>(this, tasks(), [store = m_store, pollId] { return store->archive(pollId); });
}

void PollsPort::deleteForever(const QString& pollId)
{
    run<PollsPort>(this, tasks(), [store = m_store, pollId] { return store->deleteForever(pollId); });
}

void PollsPort::markSeen()
{
    run<PollsPort>(this, tasks(), [store = m_store] { return store->markSeen(); });
}

void PollsPort::create(const PollDraft& draft)
{
    // `draft` refers to the caller's object, so it is copied into the request. `created` comes
    // from the absence of a failure, not from the text, so a failure worded as an empty text still
    // reports false.
    run<PollsPort>(
        this, tasks(), [store = m_store, draft] { return store->create(draft); },
        [](PollsPort& port, bool created, const QString& error) { Q_EMIT port.createEnded(created, error); });
}

// The archives.

EventArchivePort::EventArchivePort(std::shared_ptr<EventArchiveStore> store)
    : CommunityArchivePort(store), m_store(std::move(store))
{
}

EventArchivePort::~EventArchivePort() = default;

const std::optional<QList<FamilyEvent>>& EventArchivePort::items() const { return m_store->items(); }

QString EventArchivePort::dateText(const FamilyEvent& event, const QTimeZone& timeZone)
{
    return EventArchiveStore::dateText(event, timeZone);
}

void EventArchivePort::restore(const QString& id)
{
    // No end handler is given, so a failed restore becomes a notice and a successful one raises no
    // signal from run().
    run<EventArchivePort>(this, tasks(), [store = m_store, id] { return store->unarchive(id); });
}

void EventArchivePort::deleteForever(const QString& id)
{
    run<EventArchivePort>(this, tasks(), [store = m_store, id] { return store->deleteForever(id); });
}

PollArchivePort::PollArchivePort(std::shared_ptr<PollArchiveStore> store)
    : CommunityArchivePort(store), m_store(std::move(store))
{
}

PollArchivePort::~PollArchivePort() = default;

const std::optional<QList<Poll>>& PollArchivePort::items() const { return m_store->items(); }

void PollArchivePort::restore(const QString& id)
{
    run<PollArchivePort>(this, tasks(), [store = m_store, id] { return store->unarchive(id); });
}

void PollArchivePort::deleteForever(const QString& id)
{
    run<PollArchivePort>(this, tasks(), [store = m_store, id] { return store->deleteForever(id); });
}

// The details.

CommunityDetailsPort::CommunityDetailsPort(std::shared_ptr<RemoteDetailsStoreBase> details)
    : m_details(std::move(details))
{
    // Both store signals are passed on separately, so a page can tell new details from a mere
    // change of loading state. This port starts no jobs of its own.
    connect(m_details.get(), &RemoteDetailsStoreBase::stateChanged, this, &CommunityDetailsPort::stateChanged);
    connect(m_details.get(), &RemoteDetailsStoreBase::detailsChanged, this, &CommunityDetailsPort::detailsChanged);
}

CommunityDetailsPort::~CommunityDetailsPort() = default;

bool CommunityDetailsPort::isLoading() const { return m_details->isLoading(); }
const std::optional<QString>& CommunityDetailsPort::loadError() const { return m_details->loadError(); }
bool CommunityDetailsPort::hasDetails() const { return m_details->hasDetails(); }
void CommunityDetailsPort::load() { m_details->load(); }
void CommunityDetailsPort::refreshSoon() { m_details->refreshSoon(); }

EventDetailsPort::EventDetailsPort(std::shared_ptr<EventDetailsStore> store)
    : CommunityDetailsPort(store), m_store(std::move(store))
{
}

EventDetailsPort::~EventDetailsPort() = default;

const std::optional<EventDetails>& EventDetailsPort::details() const { return m_store->details(); }

PollDetailsPort::PollDetailsPort(std::shared_ptr<PollDetailsStore> store)
    : CommunityDetailsPort(store), m_store(std::move(store))
{
}

PollDetailsPort::~PollDetailsPort() = default;

const std::optional<PollDetails>& PollDetailsPort::details() const { return m_store->details(); }

// The account's community.

CommunityPagesPort::CommunityPagesPort(QPointer<CommunityServices> community, const CurrentUserSource* auth)
    : m_community(std::move(community)), m_auth(auth)
{
    // The community may already be gone when the port is made; familiesChanged then stays silent,
    // and the other methods test the pointer themselves.
    if (m_community)
        connect(&m_community->myFamilies(), &RemoteListStoreBase::itemsChanged, this, &CommunityPagesPort::familiesChanged);
}

CommunityPagesPort::~CommunityPagesPort() = default;

bool CommunityPagesPort::isAdmin() const
{
    // Without a user source, or with nobody signed in, the answer is no.
    if (!m_auth)
        return false;
    const std::optional<User> user = m_auth->user();
    return user && user->isAdmin;
}

// There are two ways to be over: the services were deleted, which clears the QPointer, or they
// still exist but their context has ended. The pointer is tested first because the context is
// reached through it.
bool CommunityPagesPort::isLive() const { return m_community && !m_community->context()->hasEnded(); }

std::shared_ptr<EventsPort> CommunityPagesPort::events(std::optional<QString> familyId) const
{
    // Callers must expect null, since an ended community is not asked for a store; the five makers
    // below keep the same guard. Each call wraps the store in a new port.
    if (!isLive())
        return nullptr;
    return std::make_shared<EventsPort>(m_community->eventsStore(std::move(familyId)));
}

std::shared_ptr<PollsPort> CommunityPagesPort::polls(std::optional<QString> familyId) const
{
    if (!isLive())
        return nullptr;
    return std::make_shared<PollsPort>(m_community->pollsStore(std::move(familyId)));
}

std::shared_ptr<EventArchivePort> CommunityPagesPort::eventArchive() const
{
    if (!isLive())
        return nullptr;
    return std::make_shared<EventArchivePort>(m_community->eventArchiveStore());
}

std::shared_ptr<PollArchivePort> CommunityPagesPort::pollArchive() const
{
    if (!isLive())
        return nullptr;
    return std::make_shared<PollArchivePort>(m_community->pollArchiveStore());
}

std::shared_ptr<EventDetailsPort> CommunityPagesPort::eventDetails(const QString& eventId) const
{
    if (!isLive())
        return nullptr;
    return std::make_shared<EventDetailsPort>(m_community->eventDetailsStore(eventId));
}

std::shared_ptr<PollDetailsPort> CommunityPagesPort::pollDetails(const QString& pollId) const
{
    if (!isLive())
        return nullptr;
    return std::make_shared<PollDetailsPort>(m_community->pollDetailsStore(pollId));
}

QList<Membership> CommunityPagesPort::approvedFamilies() const
{
    // Asks only that the services exist, not isLive(), so the list can still be read after the
    // context has ended. Without services it is empty.
    return m_community ? m_community->myFamilies().approved() : QList<Membership>();
}

void CommunityPagesPort::loadFamilies()
{
    if (m_community)
        m_community->myFamilies().load();
}

void CommunityPagesPort::recountEventBadge(Date now, const QTimeZone& timeZone)
{
    if (m_community)
        m_community->eventBadge().recount(now, timeZone);
}

EventDraft CommunityPagesPort::eventDraft(std::optional<QString> proposal, std::optional<QString> familyId, Date now)
{
    // Uses no member, so a draft can be made even when isLive() is false.
    return CommunityServices::eventDraft(std::move(proposal), std::move(familyId), now);
}

PollDraft CommunityPagesPort::pollDraft(std::optional<QString> proposal)
{
    return CommunityServices::pollDraft(std::move(proposal));
}

} // namespace qelt
