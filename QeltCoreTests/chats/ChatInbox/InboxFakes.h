/*
 * Lets a test decide when each wait ends and what each request brings. Waits are promises that
 * finish when the test opens them, when the virtual clock passes their time, or on cancellation.
 * The network takes scripted answers in turn and can delay them on that clock, while the database
 * checks session and ticket before it accepts a write and logs what it took. Coroutines resume
 * through the event loop, so after opening a gate by hand a test calls spin; advance does that
 * itself.
 */
#pragma once
// Fakes of the inbox prefetch's ports: a virtual clock whose sleeps end when the test
// moves time on, a network whose pages are scripted (held, delayed, refused) and a
// database that keeps tickets, pages and completions in memory.

#include "Api/APIError.h"
#include "ChatInbox/ChatInboxPorts120.h"
#include "Support/Error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace qelt::test {

// Finished once by the test, or by the token's cancellation.
inline QCoro::Task<void> waitOrCancel(std::shared_ptr<QPromise<void>> gate, CancelToken cancel)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // The gate and the cancellation can both fire, possibly on different threads. The exchange
    // lets the first one finish the promise and turns the second into a no-op.
    auto once = std::make_shared<std::atomic_bool>(false);
    auto finish = [done, once] {
        if (!once->exchange(true))
            done->finish();
    };
    // Kept in a named local so that it lives across the wait; a discarded temporary would be gone
    // before the co_await.
    const CancelToken::Registration registration = cancel.onCancel(finish);
    // A gate that is already open runs this at once, so waiting on it does not hang.
    gate->future().then([finish] { finish(); });
    QFuture<void> finished = done->future();
    co_await finished;
    // Checked after waking, whichever side woke it: a gate opened after a cancellation still ends
    // in CancellationError.
    if (cancel.isCancelled())
        throw CancellationError();
}

// Started but not finished, so whoever waits on its future stays suspended until open.
inline std::shared_ptr<QPromise<void>> makeGate()
{
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    return gate;
}

// Opening twice does nothing the second time. advance relies on this, because sleepers that have
// woken stay in its list.
inline void open(const std::shared_ptr<QPromise<void>>& gate)
{
    if (!gate->future().isFinished())
        gate->finish();
}

// Lets resumed coroutines run; counts nothing on a clock.
inline void spin(int rounds = 30)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Out of line (InboxFakes.cpp): GCC 12 warns wrongly about the error's body when it
// is built inline in a coroutine.
[[noreturn]] void throwHttp(qint64 status);
// A dropped connection.
[[noreturn]] void throwDropped();

struct VirtualClock final : ChatInboxClock120 {
    double t = 1000.0;
    Date base = Date::fromMilliseconds(1'700'000'000'000);
    struct Sleeper {
        double wake;
        std::shared_ptr<QPromise<void>> gate;
    };
    std::vector<Sleeper> sleepers;

    double uptime() const override { return t; }
    // Wall time and uptime move together: at t = 1000 this reads 1000 seconds past base. The
    // factor 1e6 turns seconds into microseconds.
    Date now() const override { return Date::fromMicroseconds(base.microsecondsSinceEpoch + qint64(t * 1e6)); }
    QCoro::Task<void> sleep(double seconds, CancelToken cancel) override
    {
        auto gate = makeGate();
        // The wake time is absolute: sleep(5) at t = 1000 wakes at 1005, so advance(4) leaves it
        // asleep and one more second ends it. Even a sleep of zero waits for the next advance.
        sleepers.push_back({t + seconds, gate});
        auto waiting = waitOrCancel(gate, cancel);
        co_await std::move(waiting);
    }
    void advance(double seconds)
    {
        t += seconds;
        for (const Sleeper& s : sleepers) {
            if (s.wake <= t)
                open(s.gate);
        }
        // The woken coroutines run here, after the loop. A sleep they begin counts from the new
        // time and needs another advance: with two 5 second sleeps in a row, advance(10) from 1000
        // ends the first, and the second wakes at 1015.
        spin();
    }
};

struct FakeNetwork final : ChatInboxNetwork120 {
    APIRequestSession session{JSONDiskCache::Scope{QStringLiteral("me"), 1}, 1};
    // Set to false to make the session stale, as after a sign-out, while session itself keeps its
    // value.
    bool current = true;
    // While this is null, the delay of an answer is ignored.
    VirtualClock* clock = nullptr;

    struct Answer {
        std::vector<ChatMessage> page;
        std::optional<qint64> status; // 0: the connection drops
        double delay = 0;                        // virtual seconds
        std::shared_ptr<QPromise<void>> held;    // answered when opened
    };
    // Used front first, one per request. A chat with nothing left gets a default Answer, which is
    // an empty page at once.
    std::map<QString, std::deque<Answer>> answers;
    struct Call {
        QString chatId;
        std::optional<QString> before;
    };
    std::vector<Call> calls;
    int inFlight = 0;
    // The highest number of page requests waiting together, for checks on a limit to parallel
    // loads.
    int maxInFlight = 0;

    APIRequestSession requestSession() const override { return session; }
    bool isCurrent(const APIRequestSession& s) const override { return current && s == session; }
    CapturedAuthCommit084 commitCapture(const APIRequestSession& s) const override
    {
        const FakeNetwork* self = this;
        // The session is checked when the lease is acquired, not when it is captured, so a
        // sign-out between the two stops the write with CancellationError. The lambda holds a
        // plain pointer, so this fake must outlive each capture.
        return CapturedAuthCommit084{[self, s]() -> std::shared_ptr<AuthCommitLease084> {
            if (!self->isCurrent(s))
                throw CancellationError();
            return nullptr;
        }};
    }
    QCoro::Task<std::vector<ChatMessage>> pushPage076(QString chatId, std::optional<QString> before,
                                                      APIRequestSession, CancelToken cancel) override
    {
        // Logged before any wait, so requests that are held, refused or cancelled are in the list
        // too.
        calls.push_back({chatId, before});
        Answer answer;
        if (auto it = answers.find(chatId); it != answers.end() && !it->second.empty()) {
            answer = it->second.front();
            // Taken before the wait, so two overlapping requests for one chat get two different
            // answers.
            it->second.pop_front();
        }
        ++inFlight;
        maxInFlight = std::max(maxInFlight, inFlight);
        try {
            if (answer.held) {
                auto waiting = waitOrCancel(answer.held, cancel);
                co_await std::move(waiting);
            }
            // The delay starts once the hold is over: opened at t = 1000 with a delay of 5, the
            // answer comes at 1005.
            if (answer.delay > 0 && clock) {
                auto sleeping = clock->sleep(answer.delay, cancel);
                co_await std::move(sleeping);
            }
        } catch (...) {
            // A cancelled wait must lower the count as well, or inFlight would stay too high for
            // the rest of the test.
            --inFlight;
            throw;
        }
        --inFlight;
        // An answer with neither hold nor delay has not looked at the token yet.
        if (cancel.isCancelled())
            throw CancellationError();
        // Has to come before the next check: an optional holding 0 counts as set and would be
        // thrown as HTTP status 0.
        if (answer.status == 0)
            throwDropped();
        if (answer.status)
            throwHttp(*answer.status);
        co_return answer.page;
    }

    // Single messages: an answer per chat in turn; without one, 404.
    struct MessageAnswer {
        // A scripted answer needs a message or a status, since the message is read whenever no
        // status is set. With both, the status wins.
        std::optional<ChatMessage> message;
        std::optional<qint64> status;
    };
    std::map<QString, std::deque<MessageAnswer>> messageAnswers;
    std::vector<std::pair<QString, QString>> messageCalls;
    QCoro::Task<ChatMessage> pushMessage076(QString chatId, QString messageId, PushTargetReadiness076,
                                            APIRequestSession, CancelToken cancel) override
    {
        messageCalls.emplace_back(chatId, messageId);
        MessageAnswer answer{std::nullopt, 404};
        if (auto it = messageAnswers.find(chatId); it != messageAnswers.end() && !it->second.empty()) {
            answer = it->second.front();
            it->second.pop_front();
        }
        if (cancel.isCancelled())
            throw CancellationError();
        if (answer.status)
            throwHttp(*answer.status);
        co_return *answer.message;
    }
};

struct FakeDatabase final : ChatInboxDatabase120 {
    // Raise this or change owner to make tickets already given out stale, as a change of account
    // would.
    qint64 generation = 5;
    QString owner = QStringLiteral("me");
    std::shared_ptr<QPromise<void>> freshnessGate;  // when set, freshness reads wait for it
    std::map<QString, bool> fresh;                 // chat -> fresh for any stamp
    std::map<QString, QString> freshStamp;         // chat -> the stamp the window is fresh under
    std::map<QString, std::vector<ChatMessage>> stored;
    std::map<QString, std::optional<Date>> boundaries;
    std::map<QString, std::optional<Date>> gaps;   // after completion
    std::map<QString, int> revisions;
    std::set<QString> refuseTicket;
    struct Saved {
        QString chatId;
        std::vector<QString> ids;
        bool older;
    };
    std::vector<Saved> saves;
    struct Completed {
        QString chatId;
        bool closed;
        std::optional<QString> stamp;
    };
    std::vector<Completed> completions;
    int flushes = 0;
    int begins = 0;

    QCoro::Task<qint64> sessionGeneration() override { co_return generation; }
    QCoro::Task<bool> isInboxWindowFresh120(QString chatId, Date, std::optional<QString> stamp, double) override
    {
        // The real database answers on its worker, after the caller went on.
        if (freshnessGate) {
            // The wait gets a token of its own, so the caller's cancellation does not reach it and
            // the test ends it by opening the gate.
            auto waiting = waitOrCancel(freshnessGate, CancelToken());
            co_await std::move(waiting);
        }
        if (fresh.count(chatId) && fresh[chatId])
            co_return true;
        // A read without a stamp cannot match here; it is fresh only through the map above.
        if (stamp && freshStamp.count(chatId) && freshStamp[chatId] == *stamp)
            co_return true;
        co_return false;
    }
    std::shared_ptr<QPromise<void>> revisionGate; // when set, revision reads wait for it
    int revisionReads = 0;
    QCoro::Task<std::optional<QString>> inboxRevision120(QString chatId) override
    {
        // Counted before the gate, so a test can see that a read has begun while it is still held.
        ++revisionReads;
        if (revisionGate) {
            auto waiting = waitOrCancel(revisionGate, CancelToken());
            co_await std::move(waiting);
        }
        // No inbox row before the first ticket.
        if (!revisions.count(chatId))
            co_return std::nullopt;
        co_return QString::number(revisions[chatId]);
    }
    QCoro::Task<std::vector<ChatMessage>> loadMessages(QString chatId, int) override { co_return stored[chatId]; }
    QCoro::Task<void> flushPendingSaves() override
    {
        ++flushes;
        co_return;
    }
    InboxTicket120 ticketFor(const QString& chatId)
    {
        InboxTicket120 t;
        // Indexing adds an unknown chat with revision 0, so after its first ticket
        // inboxRevision120 answers "0" where it gave nothing before.
        t.revision = QString::number(revisions[chatId]);
        t.boundary = boundaries.count(chatId) ? boundaries[chatId] : std::nullopt;
        t.generation = generation;
        t.owner = owner;
        return t;
    }
    // A ticket is good while revision, generation and owner all still match. The boundary is not
    // compared, so changing it leaves tickets valid.
    bool holds(const QString& chatId, const InboxTicket120& t)
    {
        return t.revision == QString::number(revisions[chatId]) && t.generation == generation && t.owner == owner;
    }
    QCoro::Task<std::optional<InboxTicket120>> beginInboxWindow120(QString chatId, qint64 g, QString o,
                                                                   CapturedAuthCommit084 commit) override
    {
        ++begins;
        // Acquired before anything is checked or written: for a stale session this throws, and the
        // call leaves no trace but its count. The lease is kept until the function returns.
        auto lease = commit.acquire();
        if (g != generation || o != owner || refuseTicket.count(chatId))
            co_return std::nullopt;
        co_return ticketFor(chatId);
    }
    QCoro::Task<std::optional<InboxTicket120>> saveInboxPage120(std::vector<ChatMessage> page, QString chatId,
                                                                InboxTicket120 ticket, bool older,
                                                                CapturedAuthCommit084 commit) override
    {
        auto lease = commit.acquire();
        if (!holds(chatId, ticket))
            co_return std::nullopt;
        Saved s{chatId, {}, older};
        for (const ChatMessage& m : page)
            s.ids.push_back(m.id);
        // Pages saved under a ticket are logged here and do not enter stored, so loadMessages does
        // not show them.
        saves.push_back(s);
        // The revision is not raised by a save, so the old ticket and this one are both accepted
        // until the test changes something.
        co_return ticketFor(chatId);
    }
    QCoro::Task<bool> completeInboxWindow120(QString chatId, InboxTicket120 ticket, bool closed,
                                             std::optional<QString> stamp, Date, CapturedAuthCommit084 commit) override
    {
        auto lease = commit.acquire();
        if (!holds(chatId, ticket))
            co_return false;
        // Only logged: the window does not become fresh by this, so a test that needs that sets
        // fresh or freshStamp.
        completions.push_back({chatId, closed, stamp});
        co_return true;
    }
    QCoro::Task<std::optional<Date>> gapBoundary(QString chatId) override
    {
        co_return gaps.count(chatId) ? gaps[chatId] : std::nullopt;
    }

    struct PushSave {
        QString chatId;
        std::vector<QString> ids;
        std::optional<Date> floor;
    };
    std::vector<PushSave> pushSaves;
    bool refusePushWrites = false;
    QCoro::Task<bool> savePushTargetPage076(std::vector<ChatMessage> page, QString chatId, std::optional<Date> floor,
                                            qint64 g, QString o, CapturedAuthCommit084 commit) override
    {
        auto lease = commit.acquire();
        // No ticket is involved in push writes; the generation and owner the caller captured are
        // compared directly, and a refusal leaves rows and gaps alone.
        if (g != generation || o != owner || refusePushWrites)
            co_return false;
        PushSave s{chatId, {}, floor};
        std::vector<ChatMessage>& rows = stored[chatId];
        for (const ChatMessage& m : page) {
            s.ids.push_back(m.id);
            // Merged by id: rows a, b and a page of b, c give a, the new b, and c.
            auto same = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& r) { return r.id == m.id; });
            if (same != rows.end())
                *same = m;
            else
                rows.push_back(m);
        }
        // New rows were appended at the end, so an older page would otherwise sit behind newer
        // messages.
        std::sort(rows.begin(), rows.end(), [](const ChatMessage& a, const ChatMessage& b) { return a.createdAt < b.createdAt; });
        // The gap only moves back in time: with a gap at 50, a floor of 30 makes it 30 and a floor
        // of 70 leaves it at 50. The empty entry this lookup may add reads the same as no entry.
        if (floor && (!gaps[chatId] || *floor < *gaps[chatId]))
            gaps[chatId] = floor;
        pushSaves.push_back(s);
        co_return true;
    }
};

inline Date at(qint64 seconds)
{
    // Well before VirtualClock's base, so messages with small offsets lie in the past of the
    // virtual clock.
    return Date::fromMilliseconds(1'600'000'000'000 + seconds * 1000);
}

// count messages, ids "<prefix><n>", the oldest created at `oldest` seconds, one second apart.
inline std::vector<ChatMessage> page(const QString& prefix, int count, qint64 oldest)
{
    std::vector<ChatMessage> messages;
    // Runs from oldest to newest: page("m", 3, 10) gives m0, m1 and m2 at seconds 10, 11 and 12. A
    // count of zero gives an empty page.
    for (int i = 0; i < count; ++i) {
        ChatMessage m;
        m.id = prefix + QString::number(i);
        m.createdAt = at(oldest + i);
        messages.push_back(m);
    }
    return messages;
}

} // namespace qelt::test
