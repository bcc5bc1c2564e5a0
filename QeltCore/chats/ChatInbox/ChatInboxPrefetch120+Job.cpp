// One job: brings one chat's inbox window up to date page by page within the budget.

#include "ChatInbox/ChatInboxPrefetch120.h"

#include "Api/APIError.h"
#include "Support/Error.h"
#include "Values/JSONValue.h"

#include <QtCore/QFuture>
#include <QtCore/QLoggingCategory>
#include <QCoro/QCoroFuture>

#include <algorithm>

namespace qelt {

Q_DECLARE_LOGGING_CATEGORY(lcInbox)

namespace {

// Works in whole microseconds and drops any fraction beyond that: 1.5 seconds adds 1,500,000.
Date secondsAfter(Date date, double seconds)
{
    return Date::fromMicroseconds(date.microsecondsSinceEpoch + qint64(seconds * 1e6));
}

// The fetch of one page against the rest of the budget: whichever ends first decides,
// the other is cancelled and waited for.
struct PageRace {
    // Once decided is true, exactly one of page and error is set. The fields have no lock, so both
    // coroutines must resume on the same thread.
    std::optional<std::vector<ChatMessage>> page;
    std::exception_ptr error;
    bool decided = false;
    // Starts at 2 instead of counting up at each start, so a fetch that ends before the timer has
    // even begun cannot finish the promise early.
    int running = 2;
    // Separate tokens let the winner stop the loser without cancelling the whole job.
    CancelToken fetchCancel;
    CancelToken timerCancel;
    QPromise<void> done;

    void ended()
    {
        if (--running == 0)
            done.finish();
    }
};

// Nobody awaits this task, so it keeps its own copies and a share of the race, and turns every
// failure into race->error, where fetchPage() finds it.
QCoro::Task<void> racePage(std::shared_ptr<PageRace> race, ChatInboxNetwork120& network, QString chatId,
                           std::optional<QString> before, APIRequestSession session)
{
    try {
        auto fetching = network.pushPage076(chatId, before, session, race->fetchCancel);
        std::vector<ChatMessage> page = co_await std::move(fetching);
        // A page that arrives after the timeout is dropped here.
        if (!race->decided) {
            // Set before the cancel below, so that a timer resuming inside cancel() already finds
            // the race decided.
            race->decided = true;
            race->page = std::move(page);
            // Without this, a page that took 1 second of a remaining 5 would still keep
            // fetchPage() waiting for the other 4.
            race->timerCancel.cancel();
        }
    } catch (...) {
        if (!race->decided) {
            race->decided = true;
            race->error = std::current_exception();
            race->timerCancel.cancel();
        }
    }
    race->ended();
}

QCoro::Task<void> raceTimer(std::shared_ptr<PageRace> race, ChatInboxClock120& clock, double seconds)
{
    try {
        auto sleeping = clock.sleep(seconds, race->timerCancel);
        co_await std::move(sleeping);
        if (!race->decided) {
            race->decided = true;
            race->error = std::make_exception_ptr(
                APIError::transport(URLErrorCode::timedOut, QStringLiteral("The request timed out.")));
            race->fetchCancel.cancel();
        }
    } catch (...) {
        // A cancelled timer lost the race.
    }
    race->ended();
}

APIError malformedPage()
{
    // The 502 is made up locally: recordFailure() treats it as retryable, because only 401 and 403
    // count as denied.
    return APIError::http(502, JSONValue());
}

} // namespace

// The deadline is an absolute uptime shared by all pages, so each page gets only what the earlier
// steps left. The request is taken by reference and must live in the awaiting caller's frame.
QCoro::Task<std::vector<ChatMessage>> ChatInboxPrefetch120::fetchPage(const Request& request,
                                                                      std::optional<QString> before, double deadline,
                                                                      CancelToken cancel)
{
    const double remaining = deadline - m_clock.uptime();
    // Written as a negation so that a NaN is refused too. If the budget is used up while the job
    // is still admissible, recordFailure() notes this exception as retryable.
    if (!(remaining > 0) || !isAdmissible(request, cancel))
        throw CancellationError();
    auto race = std::make_shared<PageRace>();
    race->done.start();
    // Cancelling the job cancels both.
    const CancelToken::Registration link = cancel.onCancel([race] {
        race->fetchCancel.cancel();
        race->timerCancel.cancel();
    });
    racePage(race, m_network, request.chatId, std::move(before), request.session);
    raceTimer(race, m_clock, remaining);
    QFuture<void> done = race->done.future();
    co_await done;
    // From here on only the shared race is read, no member, because the prefetch may have been
    // destroyed during the wait.
    if (race->page)
        co_return std::vector<ChatMessage>(*race->page);
    // The error is set whenever there is no page: a timer that throws decides nothing, and
    // racePage() decides on both of its paths if the timeout has not.
    std::rethrow_exception(race->error);
}

void ChatInboxPrefetch120::recordFailure(const Request& request, const CancelToken& cancel, std::exception_ptr error)
{
    // A job of a superseded sign-in, a reset queue or a cancelled task records nothing.
    if (!isAdmissible(request, cancel))
        return;
    // Stays empty for timeouts and other non-HTTP errors; an empty optional equals neither 401 nor
    // 403, so these become retryable.
    std::optional<qint64> status;
    try {
        std::rethrow_exception(error);
    } catch (const APIError& e) {
        if (const auto* http = e.as<APIError::Http>())
            status = http->status;
        qCDebug(lcInbox) << "an inbox fetch failed:" << e.description();
    } catch (const std::exception& e) {
        qCDebug(lcInbox) << "an inbox fetch failed:" << e.what();
    } catch (...) {
    }
    m_states[request.chatId] = (status == 401 || status == 403) ? State::denied : State::retryable;
    // Uses the wall clock, unlike the fetch deadline, and is set for denied chats as well.
    m_retryAfter[request.chatId] = secondsAfter(m_clock.now(), retryDelay);
}

QCoro::Task<void> ChatInboxPrefetch120::run(Request request, CancelToken cancel, Revision revision)
{
    // The object can be destroyed during any await. Members are therefore touched only after a
    // check of self, and the database and clock are reached through references taken beforehand.
    QPointer<ChatInboxPrefetch120> self(this);
    ChatInboxDatabase120& database = m_database;
    ChatInboxClock120& clock = m_clock;
    const QString chatId = request.chatId;
    // Taken before the first await, so reading the revision and flushing saves also use up the
    // budget.
    const double deadline = clock.uptime() + budget;
    const auto admissible = [&] { return self && self->isAdmissible(request, cancel); };
    const auto fail = [&](std::exception_ptr error) {
        if (self)
            self->recordFailure(request, cancel, std::move(error));
    };

    // Read first, so that a cover check made while the job runs is answered after it.
    try {
        auto revising = database.inboxRevision120(chatId);
        *revision = co_await std::move(revising);
    } catch (const std::exception& e) {
        qCDebug(lcInbox) << "reading an inbox revision failed:" << e.what();
    }
    if (!admissible())
        co_return;

    // Needs no try: the port answers -1 for a failed read.
    auto reading = database.sessionGeneration();
    request.generation = co_await std::move(reading);
    if (!admissible())
        co_return;
    // The entry in m_running holds its own copy of the request, which would otherwise keep the old
    // generation.
    if (const auto it = m_running.find(chatId); it != m_running.end())
        it->request.generation = request.generation;

    m_states[chatId] = State::loading;
    // Messages the open chats queued for saving are in the database before the ticket.
    try {
        auto flushing = database.flushPendingSaves();
        co_await std::move(flushing);
    } catch (const std::exception& e) {
        qCDebug(lcInbox) << "waiting for pending saves failed:" << e.what();
    }
    if (!admissible())
        co_return;

    // Captured once and passed to each write below, so all pages of the job are bound to the same
    // session.
    const CapturedAuthCommit084 commit = m_network.commitCapture(request.session);
    std::optional<InboxTicket120> ticket;
    try {
        auto beginning = database.beginInboxWindow120(chatId, request.generation, request.owner, commit);
        ticket = co_await std::move(beginning);
    } catch (...) {
        fail(std::current_exception());
        co_return;
    }
    if (!self || !ticket)
        co_return;
    *revision = ticket->revision;

    // Only the first page may complete the window for lack of a boundary; the flag is cleared
    // before the second.
    bool noBoundaryAtStart = !ticket->boundary;
    std::optional<Date> newestAt;
    int pageIndex = 0;
    std::optional<QString> cursor;
    bool complete = false;
    for (;;) {
        std::vector<ChatMessage> page;
        try {
            auto fetching = fetchPage(request, cursor, deadline, cancel);
            page = co_await std::move(fetching);
        } catch (...) {
            fail(std::current_exception());
            co_return;
        }
        if (!admissible())
            co_return;
        // A page fetched with a cursor must lie strictly before it. An empty page passes, and a
        // cursor that cannot be parsed skips the check.
        if (cursor) {
            if (const std::optional<Date> before = JSONValue::parseISODate(*cursor)) {
                const bool older = std::all_of(page.begin(), page.end(),
                                               [&](const ChatMessage& m) { return m.createdAt < *before; });
                if (!older) {
                    fail(std::make_exception_ptr(malformedPage()));
                    co_return;
                }
            }
        }

        std::optional<InboxTicket120> next;
        try {
            auto saving = database.saveInboxPage120(page, chatId, *ticket, pageIndex > 0, commit);
            next = co_await std::move(saving);
        } catch (...) {
            fail(std::current_exception());
            co_return;
        }
        if (!self || !next)
            co_return;
        // Each save answers a new ticket, and both the next write and the boundary test below must
        // use it.
        ticket = std::move(next);
        *revision = ticket->revision;
        if (!admissible())
            co_return;
        // Directly connected slots run inside the emit and may cancel the job or destroy this
        // object, hence the check after each signal.
        Q_EMIT committed(chatId);
        if (!admissible())
            co_return;
        if (!page.empty())
            Q_EMIT committedMedia090(page, request.session);
        if (!self || !admissible())
            co_return;

        if (pageIndex == 0 && !page.empty())
            newestAt = page.back().createdAt;
        // Decides whether the pages join up with what was stored. With a boundary of 10:00, a
        // first page from 11:00 to 12:00 goes on; a second reaching back to 09:30 completes, as
        // 09:30 is before 10:00 and the newest, 12:00, is not. An oldest message at exactly 10:00
        // is not enough.
        if (!ticket->boundary) {
            if (noBoundaryAtStart) {
                complete = true;
                break;
            }
        } else if (!page.empty() && page.front().createdAt < *ticket->boundary && newestAt
                   && *newestAt >= *ticket->boundary) {
            complete = true;
            break;
        }
        // A short page means nothing older is left to fetch. An empty one stops here too, so
        // page.front() below has a message.
        if (int(page.size()) < pageSize) {
            complete = false;
            break;
        }
        const QString nextCursor = ISODate::string(page.front().createdAt);
        // An unchanged cursor would fetch the same page again until the page limit; this also
        // covers a cursor that could not be parsed above.
        if (cursor && nextCursor == *cursor) {
            fail(std::make_exception_ptr(malformedPage()));
            co_return;
        }
        if (pageIndex == maxPages - 1) {
            complete = false;
            break;
        }
        ++pageIndex;
        cursor = nextCursor;
        noBoundaryAtStart = false;
    }

    // A newer request waits for the chat: it does the work.
    if (pendingIndex(chatId) >= 0 || !admissible())
        co_return;
    bool completed = false;
    try {
        // Called for an incomplete window as well, with complete telling the database which it
        // was.
        auto completing = database.completeInboxWindow120(chatId, *ticket, complete, request.stamp, clock.now(), commit);
        completed = co_await std::move(completing);
    } catch (...) {
        fail(std::current_exception());
        co_return;
    }
    if (!completed || !admissible())
        co_return;

    std::optional<Date> gap;
    try {
        auto reading = database.gapBoundary(chatId);
        gap = co_await std::move(reading);
    } catch (const std::exception& e) {
        qCDebug(lcInbox) << "reading the history gap failed:" << e.what();
    }
    if (!admissible())
        co_return;
    // The state follows the stored gap alone, not complete; a gap that could not be read counts as
    // none.
    m_states[chatId] = gap ? State::historyGap : State::ready;
    if (gap)
        m_retryAfter[chatId] = secondsAfter(clock.now(), retryDelay);
    else
        m_retryAfter.remove(chatId);
    // Sent again after the last page's signal, so that listeners can see the final state. Nothing
    // may touch this object afterwards.
    Q_EMIT committed(chatId);
}

} // namespace qelt
