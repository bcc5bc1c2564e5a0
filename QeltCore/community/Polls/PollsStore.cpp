/*
 * Runs the user's actions on one family's polls over the shared list store. Votes, archiving and
 * deletion check first whether they may start, then pass a request factory to sending, which marks
 * the poll busy, awaits the request, clears the marks and publishes the change. Creation has no
 * poll id yet, so it publishes by itself. The store may be destroyed while a request runs, so code
 * that touches it after an await checks a QPointer first.
 */
#include "Polls/PollsStore.h"

#include "Account/SectionUnreadStore.h"
#include "Values/Trimming.h"

namespace qelt {

// The base is initialised before the members, so its lambdas have copied familyId by the time
// m_familyId moves it away.
PollsStore::PollsStore(std::optional<QString> familyId, PollsAPI api, std::shared_ptr<CommunityContext> context,
                       SectionUnreadStore* sectionUnread, QObject* parent)
    : RemoteListStore<Poll>([api, familyId](TaskContext ctx) { return api.list(familyId, std::move(ctx)); },
                            [api, familyId](const TaskContext& ctx) { return api.savedList(familyId, ctx); }, context,
                            {}, parent)
    , m_familyId(std::move(familyId))
    , m_api(api)
    , m_sectionUnread(sectionUnread)
{
    if (!context)
        return;
    if (SocketEventRouter* events = context->events())
        reloadOnEvents(*events, {});
    reloadOn(context->bus(), [](const CommunityChange& change) { return change.is<CommunityChange::Polls>(); });
}

// Only a running request or a poll known to be closed forbids voting. With no list loaded, or a
// poll not in it, the answer is yes and the server decides.
bool PollsStore::canVote(const QString& pollId) const
{
    if (isBusy(pollId))
        return false;
    if (!items())
        return true;
    for (const Poll& poll : *items())
        if (poll.id == pollId)
            return poll.canVote();
    return true;
}

QCoro::Task<void> PollsStore::sending(QString pollId, std::function<QCoro::Task<void>()> make, bool removes)
{
    QPointer<PollsStore> self(this);
    // Marked before the request starts: a second vote meanwhile finds the poll busy.
    markBusy(pollId);
    // Archiving and deletion share this set, so either one keeps the other from starting for the
    // same poll.
    if (removes)
        m_removing.insert(pollId);
    std::exception_ptr failure;
    try {
        // make() is called inside the try so that an exception thrown while the request is being
        // built also reaches the clean-up below.
        auto request = make();
        co_await std::move(request);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the store gone there is no state left to update, and a failure is dropped with it.
    if (!self)
        co_return;
    if (removes)
        m_removing.remove(pollId);
    // The marks go before the rethrow, so that after a failure the poll can be acted on again.
    clearBusy(pollId);
    if (failure)
        std::rethrow_exception(failure);
    // Reached only on success. A removed poll leaves the list before the change is published; a
    // vote leaves the list as it is and only publishes.
    if (removes && items()) {
        QList<Poll> kept = *items();
        kept.removeIf([&pollId](const Poll& poll) { return poll.id == pollId; });
        setItems(std::move(kept));
    }
    publish(CommunityChange::polls());
}

QCoro::Task<void> PollsStore::vote(QString pollId, QString optionId)
{
    if (!canVote(pollId))
        co_return;
    // Comes before sending, so an exception from this check leaves no busy mark behind.
    checkCurrent();
    std::function<QCoro::Task<void>()> make = [this, pollId, optionId] {
        return m_api.vote(pollId, optionId, std::nullopt, requestContext());
    };
    auto running = sending(pollId, std::move(make), false);
    co_await std::move(running);
}

QCoro::Task<bool> PollsStore::voteCustom(QString pollId, QString text)
{
    // The trimmed text is both checked and sent: "  Пятница " goes out as "Пятница". True is
    // returned only after the request succeeded; a failure is thrown instead.
    const QString answer = trimmed(text);
    if (answer.isEmpty() || !canVote(pollId))
        co_return false;
    checkCurrent();
    std::function<QCoro::Task<void>()> make = [this, pollId, answer] {
        return m_api.vote(pollId, std::nullopt, answer, requestContext());
    };
    auto running = sending(pollId, std::move(make), false);
    co_await std::move(running);
    co_return true;
}

QCoro::Task<void> PollsStore::archive(QString pollId)
{
    // A second one would fail right after the first one's success.
    if (m_removing.contains(pollId))
        co_return;
    checkCurrent();
    std::function<QCoro::Task<void>()> make = [this, pollId] { return m_api.archive(pollId, requestContext()); };
    auto running = sending(pollId, std::move(make), true);
    co_await std::move(running);
}

QCoro::Task<void> PollsStore::deleteForever(QString pollId)
{
    // Looks only at running removals, so a running vote does not hold a deletion back.
    if (m_removing.contains(pollId))
        co_return;
    checkCurrent();
    std::function<QCoro::Task<void>()> make = [this, pollId] { return m_api.remove(pollId, requestContext()); };
    auto running = sending(pollId, std::move(make), true);
    co_await std::move(running);
}

QCoro::Task<void> PollsStore::create(PollDraft draft)
{
    checkCurrent();
    QPointer<PollsStore> self(this);
    auto request = m_api.create(std::move(draft), m_familyId, requestContext());
    co_await std::move(request);
    // The request returns no poll, so none is added to the list here.
    if (self)
        publish(CommunityChange::polls());
}

QCoro::Task<void> PollsStore::markSeen()
{
    // Nothing after the await touches this store, so no guard on it is needed.
    QPointer<SectionUnreadStore> sections = m_sectionUnread;
    if (!sections || !context() || !context()->isCurrent())
        co_return;
    auto marking = sections->markSeen(QStringLiteral("voting"));
    co_await std::move(marking);
}

} // namespace qelt
