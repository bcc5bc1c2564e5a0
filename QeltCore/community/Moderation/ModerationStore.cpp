/*
 * Keeps the families and proposals waiting for an administrator, and carries out decisions on
 * them. performFetch() reads both sources together, drops the answer if the session or load
 * generation has moved on, and otherwise replaces just the lists that arrived. Decisions share
 * deciding(), which locks the item by a string key, sends the request and then removes the item
 * locally. Changes to the lists end in publishContent(), which rebuilds the joined list and emits
 * the signals.
 */
#include "Moderation/ModerationStore.h"

#include "SocketRouting/SocketEventRouter.h"

namespace qelt {

namespace {

// Holds the families' failure as a value, so that awaiting them first cannot throw and lose the
// queues' answer.
struct FamiliesAnswer {
    std::optional<QList<PendingFamily>> items;
    std::exception_ptr failure;
};

QCoro::Task<FamiliesAnswer> readFamilies(FamiliesAPI api, TaskContext ctx)
{
    FamiliesAnswer answer;
    try {
        auto fetching = api.pendingFamilies(std::move(ctx));
        answer.items = co_await std::move(fetching);
    } catch (...) {
        answer.failure = std::current_exception();
    }
    co_return answer;
}

// Returns a reference to one of the caller's lists, so removing from the result edits the store's
// own member.
QList<PendingContent>& queueOf(PendingContent::Kind kind, QList<PendingContent>& events,
                               QList<PendingContent>& announcements, QList<PendingContent>& polls)
{
    switch (kind) {
    case PendingContent::Kind::event: return events;
    case PendingContent::Kind::announcement: return announcements;
    case PendingContent::Kind::poll: return polls;
    }
    return events;
}

CommunityChange changeOf(PendingContent::Kind kind)
{
    switch (kind) {
    case PendingContent::Kind::event: return CommunityChange::events();
    case PendingContent::Kind::announcement: return CommunityChange::announcements();
    case PendingContent::Kind::poll: return CommunityChange::polls();
    }
    return CommunityChange::events();
}

} // namespace

ModerationStore::ModerationStore(ModerationAPI moderation, FamiliesAPI families,
                                 std::shared_ptr<CommunityContext> context, QObject* parent)
    : RemoteListStoreBase(context, {}, parent), m_moderation(moderation), m_familiesAPI(families)
{
    // The context was copied into the base, not moved, so it can still be tested here. Without one
    // the store subscribes to nothing.
    if (!context)
        return;
    if (SocketEventRouter* events = context->events())
        reloadOnEvents(*events, [](const CommunityEvent& event) {
            return event.kind == CommunityEvent::Kind::familyRequest
                || event.kind == CommunityEvent::Kind::moderationRequest;
        });
    reloadOn(context->bus(), [](const CommunityChange& change) { return !change.is<CommunityChange::FamilyModeration>(); });
}

void ModerationStore::clearItems()
{
    m_families.clear();
    m_events.clear();
    m_announcements.clear();
    m_polls.clear();
    publishContent();
}

void ModerationStore::publishContent()
{
    // m_content is derived, so a change to any of the three queues must pass through here: 2
    // events, no announcements and 1 poll give 3 entries, the poll last. Changes to the families
    // come here too, for the signals.
    m_content = m_events + m_announcements + m_polls;
    Q_EMIT itemsChanged();
    Q_EMIT stateChanged();
}

QCoro::Task<void> ModerationStore::performFetch()
{
    if (!prepareSession())
        co_return;
    // Session and generation are noted before the first suspension and compared after the last
    // one, so an answer overtaken by a newer load or another sign-in never overwrites the lists.
    const std::optional<APIRequestSession> session = boundSession();
    const quint64 generation = loadGeneration();
    setLoading(true);
    QPointer<ModerationStore> self(this);
    const TaskContext ctx = requestContext();
    // Both reads leave at once; the families are awaited first.
    auto families = readFamilies(m_familiesAPI, ctx);
    auto queues = m_moderation.pendingQueues(ctx);
    const FamiliesAnswer familiesAnswer = co_await std::move(families);
    const PendingQueues pending = co_await std::move(queues);
    if (!self || !isCurrent(session, generation))
        co_return;
    // A failed list keeps what the last load gave, so a server down never reads as an empty queue.
    if (familiesAnswer.items)
        m_families = *familiesAnswer.items;
    if (pending.events)
        m_events = *pending.events;
    if (pending.announcements)
        m_announcements = *pending.announcements;
    if (pending.polls)
        m_polls = *pending.polls;
    // Set even when requests failed, so showsSpinner() stays false on later loads, also with an
    // empty queue.
    setFetchedOnce();
    publishContent();
    // The families' failure takes precedence over the queues' one. A cancellation is not reported
    // and leaves an earlier error in place; only a load without failures clears it.
    const std::exception_ptr failure = familiesAnswer.failure ? familiesAnswer.failure : pending.failure;
    if (failure && !CommunityText::isCancellation(failure))
        failed(failure);
    else if (!failure)
        setLoadError(std::nullopt);
    setLoading(false);
}

QString ModerationStore::familyKey(const QString& familyId)
{
    // The prefix differs from each kind's raw value, so family 7 ("family:7") and event 7
    // ("event:7") can be decided at the same time.
    return QStringLiteral("family:") + familyId;
}

QString ModerationStore::contentKey(const PendingContent& content)
{
    return rawValue(content.kind) + u':' + content.id;
}

QCoro::Task<bool> ModerationStore::deciding(QString key, std::function<QCoro::Task<void>()> send,
                                            std::function<void()> applied)
{
    // The base is named because this class's own isBusy(), which takes a proposal, hides the
    // overload for keys.
    if (RemoteListStoreBase::isBusy(key))
        co_return false;
    // Comes before markBusy(), so that an exception here would leave no key locked.
    checkCurrent();
    QPointer<ModerationStore> self(this);
    markBusy(key);
    // The failure is held until the key is released; thrown at once, it would leave the item busy.
    std::exception_ptr failure;
    try {
        auto sending = send();
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the store gone, the outcome is returned instead of thrown, and applied is skipped
    // because its closure uses the store's members.
    if (!self)
        co_return failure == nullptr;
    clearBusy(key);
    if (failure)
        std::rethrow_exception(failure);
    // Once the context has ended, the lists are left alone, yet the result is still true because
    // the request succeeded.
    if (!context() || !context()->hasEnded())
        applied();
    co_return true;
}

QCoro::Task<bool> ModerationStore::decideFamily(QString familyId, bool approve)
{
    std::function<QCoro::Task<void>()> send = [this, familyId, approve] {
        return approve ? m_familiesAPI.approveFamily(familyId, requestContext())
                       : m_familiesAPI.rejectFamily(familyId, requestContext());
    };
    std::function<void()> applied = [this, familyId] {
        // Removes the family at once, without waiting for a reload. If a reload has already
        // dropped it, nothing matches and the list stays as it is.
        m_families.removeIf([&familyId](const PendingFamily& family) { return family.id == familyId; });
        publishContent();
        publish(CommunityChange::moderation());
    };
    auto running = deciding(familyKey(familyId), std::move(send), std::move(applied));
    co_return co_await std::move(running);
}

QCoro::Task<bool> ModerationStore::decideContent(PendingContent content, bool approve)
{
    std::function<QCoro::Task<void>()> send = [this, content, approve] {
        return m_moderation.decide(content, approve, requestContext());
    };
    // Edits only the list of the proposal's kind; publishContent() then carries the removal into
    // m_content.
    std::function<void()> applied = [this, content] {
        // The same id in another kind's queue is another proposal.
        queueOf(content.kind, m_events, m_announcements, m_polls).removeIf([&content](const PendingContent& item) {
            return item.id == content.id && item.kind == content.kind;
        });
        publishContent();
        publish(changeOf(content.kind));
    };
    auto running = deciding(contentKey(content), std::move(send), std::move(applied));
    co_return co_await std::move(running);
}

} // namespace qelt
