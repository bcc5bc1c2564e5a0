/*
 * Checks how chats enter the prefetch queue, wait, run and leave it, using the shared fixture with
 * its fake network and database. Requests come from warm(), for a whole chat list, and from
 * target(), for one chat; two chats run at once and eight are held in all, the running ones
 * included. Gates freeze a network answer or a database read, spin() lets the work go on up to
 * those gates, and the tests then look at the running and waiting chats. A request can also count
 * as queued while a database read still decides whether it needs a place.
 */
#include "InboxFixture.h"

#include <QtCore/QAbstractEventDispatcher>

using namespace qelt;
using namespace qelt::test;

namespace {

// Builds one entry of the chat list; without lastAt it is a chat with no activity. lastText is
// filled in so that a test can change it later and give the entry a different stamp.
ChatSummary chat(const QString& id, std::optional<qint64> lastAt)
{
    ChatSummary c;
    c.id = id;
    if (lastAt)
        c.lastAt = at(*lastAt);
    c.lastText = QStringLiteral("hi ") + id;
    return c;
}

} // namespace

using ChatInboxQueue = InboxTest;

// Of the 21 chats, c19 down to c12 are taken. quiet comes first in the list but has no activity,
// so it gets no place while enough dated chats are there.
TEST_F(ChatInboxQueue, WarmUpTakesTheEightNewestChatsAndChatsWithoutActivityOnlyToFillUp)
{
    std::vector<ChatSummary> chats;
    chats.push_back(chat(QStringLiteral("quiet"), std::nullopt));
    for (int i = 0; i < 20; ++i)
        chats.push_back(chat(QStringLiteral("c%1").arg(i), i));
    // Both slots are held so that every request stays visible in the queue.
    for (int i = 19; i >= 12; --i)
        hold(QStringLiteral("c%1").arg(i));
    prefetch->warm(chats, std::nullopt);
    spin();
    // Sorted before the comparison because just the set of eight matters here; the order of the
    // waiting ones is looked at below.
    QStringList held = prefetch->runningChats() + pendingChats();
    held.sort();
    QStringList expected;
    for (int i = 12; i < 20; ++i)
        expected << QStringLiteral("c%1").arg(i);
    expected.sort();
    EXPECT_EQ(held, expected);
    EXPECT_EQ(pendingChats().first(), QStringLiteral("c17")); // newest first, after the two running

    // Frees the two slots that the held c19 and c18 would otherwise keep. With two chats in the
    // next list there is room to spare, so quiet is fetched as well.
    prefetch->reset();
    std::vector<ChatSummary> few{chat(QStringLiteral("quiet"), std::nullopt), chat(QStringLiteral("a"), 1)};
    hold(QStringLiteral("a"));
    hold(QStringLiteral("quiet"));
    prefetch->warm(few, std::nullopt);
    spin();
    QStringList taken = prefetch->runningChats();
    taken.sort();
    EXPECT_EQ(taken, (QStringList{QStringLiteral("a"), QStringLiteral("quiet")}));
}

// t11 is newer by one and leads. The other eleven share one time, so a sort that does not keep
// equal elements in order could pick different ones. In list order t0 to t6 fill the eight places
// and t7 to t10 are left out.
TEST_F(ChatInboxQueue, WarmUpKeepsTheListOrderAmongChatsOfOneTime)
{
    std::vector<ChatSummary> chats;
    for (int i = 0; i < 12; ++i)
        chats.push_back(chat(QStringLiteral("t%1").arg(i), i == 11 ? 6 : 5));
    QStringList expected{QStringLiteral("t11")};
    for (int i = 0; i < 7; ++i)
        expected << QStringLiteral("t%1").arg(i);
    for (const QString& id : expected)
        hold(id);
    prefetch->warm(chats, std::nullopt);
    spin();
    QStringList held = prefetch->runningChats() + pendingChats();
    held.sort();
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(held, sorted);
    // t11 and t0 have taken the two slots, so the waiting chats begin with t1.
    EXPECT_EQ(pendingChats(), expected.mid(2));
}

TEST_F(ChatInboxQueue, WarmUpQueuesNothingWithoutAnOwnerOrWithAStaleSession)
{
    owner.reset();
    prefetch->warm({chat(QStringLiteral("a"), 1)}, std::nullopt);
    // With the owner back, the outdated session is the one reason left to refuse the second call.
    owner = QStringLiteral("me");
    APIRequestSession stale = network.session;
    stale.authenticationRevision = 0;
    prefetch->warm({chat(QStringLiteral("a"), 1)}, stale);
    spin();
    EXPECT_TRUE(network.calls.empty());
    EXPECT_TRUE(database.saves.empty());
}

TEST_F(ChatInboxQueue, WarmUpSkipsFreshWindowsRecentFailuresAndIdsThatCannotBeChats)
{
    const ChatSummary fresh = chat(QStringLiteral("fresh"), 10);
    database.freshStamp[fresh.id] = ChatInboxPrefetch120::summaryStamp(fresh);
    ChatSummary changed = chat(QStringLiteral("changed"), 9);
    database.freshStamp[changed.id] = ChatInboxPrefetch120::summaryStamp(changed);
    // Changed after its stamp was stored, so the two no longer match and the chat is due for a
    // fetch.
    changed.lastText = QStringLiteral("a newer message");

    refuse(QStringLiteral("failed"), 500);
    ASSERT_TRUE(target(QStringLiteral("failed")));
    settle();
    ASSERT_EQ(prefetch->states().value(QStringLiteral("failed")), ChatInboxPrefetch120::State::retryable);
    // Drops the call made by the failed target, so that the count below covers warm-up alone.
    network.calls.clear();

    // One of these eight chats is fetched. fresh has a matching stamp, failed is still inside its
    // retry time, and the five ids added below are empty, 129 characters long, or contain a slash,
    // a space or non-ASCII letters.
    std::vector<ChatSummary> chats{fresh, changed, chat(QStringLiteral("failed"), 8)};
    for (const QString& bad : {QString(), QString(129, QLatin1Char('x')), QStringLiteral("a/b"),
                               QStringLiteral("a b"), QStringLiteral("чат")})
        chats.push_back(chat(bad, 7));
    prefetch->warm(chats, std::nullopt);
    settle();
    ASSERT_EQ(network.calls.size(), 1u);
    EXPECT_EQ(network.calls[0].chatId, QStringLiteral("changed"));

    // A message target is not held back by the failure.
    EXPECT_TRUE(target(QStringLiteral("failed"), QStringLiteral("m1")));
    settle();
    EXPECT_EQ(network.calls.back().chatId, QStringLiteral("failed"));

    // 61 seconds later the same stamp no longer makes the window fresh to warm-up.
    database.freshStamp.clear();
    clock.advance(31);
    network.calls.clear();
    prefetch->warm({chat(QStringLiteral("failed"), 8)}, std::nullopt);
    settle();
    EXPECT_EQ(network.calls.size(), 1u);
}

// Only warm-up looks at the shape of a chat id: a target is queued whatever its chat, and
// one the server cannot serve fails like any refused page, to be tried again later.
TEST_F(ChatInboxQueue, ATargetIsQueuedWhateverItsChatIdLooksLike)
{
    for (const QString& odd : {QString(), QString(129, QLatin1Char('x')), QStringLiteral("a/b"),
                               QStringLiteral("a b"), QStringLiteral("чат")}) {
        refuse(odd, 502);
        EXPECT_TRUE(target(odd, QStringLiteral("m1"))) << odd.toStdString();
        settle();
        // back() on an empty list is undefined, so a missing call has to stop the test here.
        ASSERT_FALSE(network.calls.empty());
        EXPECT_EQ(network.calls.back().chatId, odd);
        EXPECT_EQ(prefetch->states().value(odd), ChatInboxPrefetch120::State::retryable) << odd.toStdString();
    }
}

// Warm-up reads each chat's window before it queues the chat: a settle asked meanwhile
// waits for that read and the fetch it leads to, instead of finding an empty queue.
TEST_F(ChatInboxQueue, ASettleDuringTheWarmUpsReadsWaitsForTheChatsItQueues)
{
    // With this gate closed the pass is stuck in its first read and nothing is queued yet. A
    // settle that looked only at the queue would return at once.
    database.freshnessGate = makeGate();
    answer(QStringLiteral("a"), {});
    prefetch->warm({chat(QStringLiteral("a"), 2), chat(QStringLiteral("b"), 1)}, std::nullopt);
    bool chatSettled = false, allSettled = false;
    // The lambda has to outlive its coroutine, because the captures are reached through the lambda
    // object; a temporary called on the spot would leave them dangling. A QCoro task starts
    // running when it is called, so both settles are under way before spin().
    auto settleChat = [&]() -> QCoro::Task<void> {
        co_await prefetch->settle(QStringLiteral("a"));
        chatSettled = true;
    };
    auto settleAll = [&]() -> QCoro::Task<void> {
        co_await prefetch->settle();
        allSettled = true;
    };
    auto chatTask = settleChat();
    auto allTask = settleAll();
    spin();
    EXPECT_FALSE(chatSettled);
    EXPECT_FALSE(allSettled);
    EXPECT_TRUE(network.calls.empty());

    open(database.freshnessGate);
    ASSERT_TRUE(waitUntil([&] { return chatSettled && allSettled; }));
    ASSERT_FALSE(network.calls.empty());
    EXPECT_EQ(network.calls[0].chatId, QStringLiteral("a"));
    EXPECT_EQ(prefetch->states().value(QStringLiteral("a")), ChatInboxPrefetch120::State::ready);

    // A reset ends the wait for a pass it made stale.
    database.freshnessGate = makeGate();
    prefetch->warm({chat(QStringLiteral("c"), 3)}, std::nullopt);
    chatSettled = false;
    auto settleC = [&]() -> QCoro::Task<void> {
        co_await prefetch->settle(QStringLiteral("c"));
        chatSettled = true;
    };
    auto cTask = settleC();
    spin();
    EXPECT_FALSE(chatSettled);
    // The read is still held, so it is the reset that ends the wait. The gate is opened afterwards
    // to let the stale pass run out.
    prefetch->reset();
    ASSERT_TRUE(waitUntil([&] { return chatSettled; }));
    open(database.freshnessGate);
    spin();
}

TEST_F(ChatInboxQueue, ARepeatedRequestReplacesTheWaitingOneInPlaceAndPriorityMovesItToTheFrontForGood)
{
    // r1 and r2 take the two slots, which keeps a, b and c waiting where their order can be seen.
    hold(QStringLiteral("r1"));
    hold(QStringLiteral("r2"));
    for (const char* id : {"r1", "r2", "a", "b", "c"})
        ASSERT_TRUE(target(QString::fromLatin1(id), std::nullopt, false, QStringLiteral("s1")));
    ASSERT_EQ(pendingChats(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    ASSERT_TRUE(target(QStringLiteral("b"), std::nullopt, false, QStringLiteral("s2")));
    EXPECT_EQ(pendingChats(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // The newer stamp s2 sits at index 1, so the request was exchanged without b losing its turn
    // to c.
    EXPECT_EQ(prefetch->pending()[1].stamp, QStringLiteral("s2"));

    ASSERT_TRUE(target(QStringLiteral("c"), QStringLiteral("m"), true));
    EXPECT_EQ(pendingChats(), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    // A plain request for a chat that already has priority must neither take the priority away nor
    // move the chat back.
    ASSERT_TRUE(target(QStringLiteral("c"), std::nullopt, false, QStringLiteral("s3")));
    EXPECT_EQ(pendingChats().first(), QStringLiteral("c"));
    EXPECT_TRUE(prefetch->pending().front().priority);
}

// c0 and c1 run and c2 to c7 wait, which makes eight. late has no priority and is refused, while
// p1 pushes out c7, the last in line, and goes to the front.
TEST_F(ChatInboxQueue, APriorityTargetForANinthChatDisplacesTheLastWaitingWarmUp)
{
    hold(QStringLiteral("c0"));
    hold(QStringLiteral("c1"));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(target(QStringLiteral("c%1").arg(i), std::nullopt, false));
    EXPECT_FALSE(target(QStringLiteral("late"), std::nullopt, false));

    QStringList settledChats;
    QObject::connect(prefetch.get(), &ChatInboxPrefetch120::chatSettled,
                     [&](const QString& chatId) { settledChats << chatId; });
    EXPECT_TRUE(target(QStringLiteral("p1"), QStringLiteral("m")));
    EXPECT_FALSE(pendingChats().contains(QStringLiteral("c7")));
    EXPECT_EQ(pendingChats().first(), QStringLiteral("p1"));
    // A displaced chat is reported as settled although it was not fetched.
    EXPECT_EQ(settledChats, QStringList{QStringLiteral("c7")});

    // The running chats are never displaced; once every waiting request has priority
    // there is no room.
    for (int i = 2; i <= 6; ++i)
        ASSERT_TRUE(target(QStringLiteral("c%1").arg(i), QStringLiteral("m")));
    // p1 and c2 to c6 now hold the six waiting places, all with priority, so p2 finds nobody to
    // displace.
    EXPECT_FALSE(target(QStringLiteral("p2"), QStringLiteral("m")));
    EXPECT_EQ(prefetch->runningChats().size(), 2);
}

// A target whose message is already stored takes no place: it displaces no warm-up
// and is not refused for want of room, and one that is not stored displaces only once
// the database has said so.
TEST_F(ChatInboxQueue, AStoredTargetForANinthChatDisplacesNothing)
{
    hold(QStringLiteral("c0"));
    hold(QStringLiteral("c1"));
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(target(QStringLiteral("c%1").arg(i), std::nullopt, false));
    const QStringList waiting = pendingChats();
    QStringList settledChats;
    QObject::connect(prefetch.get(), &ChatInboxPrefetch120::chatSettled,
                     [&](const QString& chatId) { settledChats << chatId; });

    // The window is fresh and m2 is the last of the stored m0 to m2, so the request is accepted
    // and settled without a fetch.
    database.fresh[QStringLiteral("p1")] = true;
    database.stored[QStringLiteral("p1")] = page(QStringLiteral("m"), 3, 0);
    EXPECT_TRUE(target(QStringLiteral("p1"), QStringLiteral("m2")));
    spin();
    EXPECT_EQ(pendingChats(), waiting);
    EXPECT_EQ(settledChats, QStringList{QStringLiteral("p1")});
    EXPECT_FALSE(prefetch->isQueued(QStringLiteral("p1")));

    // While this read is held, p2 counts as queued but has no place yet, and c7 still waits. It
    // takes the answer that m9 is not stored to make p2 push c7 out.
    database.freshnessGate = makeGate();
    EXPECT_TRUE(target(QStringLiteral("p2"), QStringLiteral("m9")));
    spin();
    EXPECT_EQ(pendingChats(), waiting);
    EXPECT_TRUE(prefetch->isQueued(QStringLiteral("p2")));
    open(database.freshnessGate);
    spin();
    EXPECT_FALSE(pendingChats().contains(QStringLiteral("c7")));
    EXPECT_EQ(pendingChats().first(), QStringLiteral("p2"));
    for (const auto& call : network.calls)
        EXPECT_NE(call.chatId, QStringLiteral("p1"));
}

// b is let go first, and c takes its slot while a still runs: a slot is filled again when its own
// job ends, not when both are done.
TEST_F(ChatInboxQueue, TwoJobsRunAtOnceAndTheThirdStartsWhenOneEnds)
{
    auto a = hold(QStringLiteral("a"));
    auto b = hold(QStringLiteral("b"));
    auto c = hold(QStringLiteral("c"));
    for (const char* id : {"a", "b", "c"})
        ASSERT_TRUE(target(QString::fromLatin1(id)));
    spin();
    EXPECT_EQ(network.inFlight, 2);
    EXPECT_EQ(pendingChats(), QStringList{QStringLiteral("c")});
    open(b);
    spin();
    EXPECT_FALSE(prefetch->isRunning(QStringLiteral("b")));
    EXPECT_TRUE(prefetch->isRunning(QStringLiteral("c")));
    open(a);
    open(c);
    settle();
    EXPECT_EQ(network.maxInFlight, 2);
    EXPECT_EQ(database.completions.size(), 3u);
}

// A request that the running job already serves is accepted but does not join the queue, so in the
// first half one call answers both requests for m2.
TEST_F(ChatInboxQueue, ATargetTheRunningJobServesIsCoveredWhenTheChatHasNotChangedSinceTheJobBegan)
{
    auto first = hold(QStringLiteral("a"), page(QStringLiteral("m"), 3, 0));
    ASSERT_TRUE(target(QStringLiteral("a"), QStringLiteral("m2")));
    spin();
    EXPECT_TRUE(target(QStringLiteral("a"), QStringLiteral("m2")));
    spin();
    EXPECT_TRUE(pendingChats().isEmpty());
    open(first);
    settle();
    EXPECT_EQ(network.calls.size(), 1u);

    // The chat's inbox revision moves only after the target came: the store refuses the
    // job's ticket, and the covered target is not fetched again.
    auto second = hold(QStringLiteral("a"), page(QStringLiteral("m"), 3, 0));
    ASSERT_TRUE(target(QStringLiteral("a"), QStringLiteral("m3")));
    spin();
    EXPECT_TRUE(target(QStringLiteral("a"), QStringLiteral("m3")));
    spin();
    database.revisions[QStringLiteral("a")] += 1;
    open(second);
    settle(QStringLiteral("a"));
    EXPECT_EQ(network.calls.size(), 2u);
    // Still the 1 of the first half: the second job got its page, but its completion was refused.
    EXPECT_EQ(database.completions.size(), 1u);
}

// A second request for the same message comes while a job for the chat runs. The two flags place a
// change of the inbox revision before or after that request, and end says how the running job
// finishes. queued is what the waiting list should show right after the request; fetches and
// completions are totals for the whole run.
struct CoverCase {
    const char* name;
    bool movedBefore; // the chat's inbox revision moved after the job's ticket, before the target came
    bool movedAfter;  // it moved after the target came, while the job runs
    enum End { answered, failed, outOfTime } end;
    bool queued;
    std::size_t fetches;
    std::size_t completions;
};

class ChatInboxCover : public InboxTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(ChatInboxCover, ATargetTheRunningJobServesWaitsOnlyWhenTheChatMovedOnBeforeItCame)
{
    const CoverCase& c = GetParam();
    const QString a = QStringLiteral("a");
    auto first = makeGate();
    // This answer needs 2 seconds more than the budget, while the clock below moves 0.1 past it,
    // so the job ends by its own limit before the page can arrive.
    if (c.end == CoverCase::outOfTime)
        answer(a, page(QStringLiteral("m"), 3, 0), ChatInboxPrefetch120::budget + 2);
    else
        network.answers[a].push_back({page(QStringLiteral("m"), 3, 0),
                                      c.end == CoverCase::failed ? std::optional<qint64>(500) : std::nullopt, 0, first});
    // Meant for the follow-up job; a case that queues nothing leaves this answer unused.
    answer(a, page(QStringLiteral("m"), 3, 0));
    ASSERT_TRUE(target(a, QStringLiteral("m2")));
    spin();
    ASSERT_TRUE(prefetch->isRunning(a));
    if (c.movedBefore)
        database.revisions[a] += 1;
    EXPECT_TRUE(target(a, QStringLiteral("m2")));
    spin();
    EXPECT_EQ(pendingChats(), c.queued ? QStringList{a} : QStringList());
    if (c.movedAfter)
        database.revisions[a] += 1;
    if (c.end == CoverCase::outOfTime)
        clock.advance(ChatInboxPrefetch120::budget + 0.1);
    else
        open(first);
    settle(a);
    settle();
    EXPECT_EQ(network.calls.size(), c.fetches);
    EXPECT_EQ(database.completions.size(), c.completions);
}

// In the three MovedBefore cases the running job cannot complete, because of an error, the time
// limit or a refused ticket, and the queued request brings the second fetch and the one
// completion. MovedAfter ends with 0 completions: its request was judged covered when it came, and
// that is not taken back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatInboxCover,
    ::testing::Values(CoverCase{"Unchanged", false, false, CoverCase::answered, false, 1, 1},
                      CoverCase{"MovedBeforeAndTheFetchFails", true, false, CoverCase::failed, true, 2, 1},
                      CoverCase{"MovedBeforeAndTheBudgetRunsOut", true, false, CoverCase::outOfTime, true, 2, 1},
                      CoverCase{"MovedBeforeAndTheTicketIsRefused", true, false, CoverCase::answered, true, 2, 1},
                      CoverCase{"MovedAfterAndTheTicketIsRefused", false, true, CoverCase::answered, false, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the running job covers the request depends on the chat's revision, which is read from
// the database. Here the job fails while that read is held, so the answer comes when no job is
// left. The request must then be queued and not be lost, which gives the second call.
TEST_F(ChatInboxQueue, ACoverCheckAnsweredAfterTheJobEndedStillQueuesTheTarget)
{
    const QString a = QStringLiteral("a");
    auto first = makeGate();
    network.answers[a].push_back({{}, 500, 0, first});
    answer(a, page(QStringLiteral("m"), 3, 0));
    ASSERT_TRUE(target(a, QStringLiteral("m2")));
    spin();
    database.revisions[a] += 1;
    database.revisionGate = makeGate();
    EXPECT_TRUE(target(a, QStringLiteral("m2")));
    spin();
    EXPECT_TRUE(prefetch->isQueued(a)); // waits outside the queue for the revision
    EXPECT_TRUE(pendingChats().isEmpty());
    open(first);
    spin();
    EXPECT_FALSE(prefetch->isRunning(a));
    EXPECT_EQ(network.calls.size(), 1u);
    open(database.revisionGate);
    settle(a);
    EXPECT_EQ(network.calls.size(), 2u);
    EXPECT_EQ(database.completions.size(), 1u);
}

// m4 is the last of the five stored messages m0 to m4, so nothing is fetched. other is not among
// them, and a fresh window alone does not spare the call.
TEST_F(ChatInboxQueue, ATargetAlreadyStoredInAFreshWindowFetchesNothing)
{
    database.fresh[QStringLiteral("a")] = true;
    database.stored[QStringLiteral("a")] = page(QStringLiteral("m"), 5, 0);
    EXPECT_TRUE(target(QStringLiteral("a"), QStringLiteral("m4")));
    settle();
    EXPECT_TRUE(network.calls.empty());
    EXPECT_TRUE(target(QStringLiteral("a"), QStringLiteral("other")));
    settle();
    EXPECT_EQ(network.calls.size(), 1u);
}

// The database calls a and c fresh throughout, but the prefetch answers no for as long as a job
// for the chat runs or waits. Once c has settled, the database's answer counts again.
TEST_F(ChatInboxQueue, AFreshWindowIsNotFreshWhileWorkForTheChatWaitsOrRuns)
{
    database.fresh[QStringLiteral("a")] = true;
    database.fresh[QStringLiteral("c")] = true;
    EXPECT_TRUE(runTask(prefetch->hasFreshWindow(QStringLiteral("a"))));
    auto a = hold(QStringLiteral("a"));
    auto b = hold(QStringLiteral("b"));
    ASSERT_TRUE(target(QStringLiteral("a")));
    ASSERT_TRUE(target(QStringLiteral("b")));
    ASSERT_TRUE(target(QStringLiteral("c")));
    EXPECT_FALSE(runTask(prefetch->hasFreshWindow(QStringLiteral("a")))); // running
    EXPECT_FALSE(runTask(prefetch->hasFreshWindow(QStringLiteral("c")))); // waiting
    // c gets a slot when a or b ends, so a gate has to open before the settle for c, which would
    // otherwise have nothing to end it.
    open(a);
    open(b);
    settle(QStringLiteral("c"));
    EXPECT_TRUE(runTask(prefetch->hasFreshWindow(QStringLiteral("c"))));
}

TEST_F(ChatInboxQueue, AWaiterForAQueuedChatLeavesTheEventLoopIdleUntilTheChatSettles)
{
    auto a = hold(QStringLiteral("a"));
    auto b = hold(QStringLiteral("b"));
    auto c = hold(QStringLiteral("c"));
    for (const char* id : {"a", "b", "c"})
        ASSERT_TRUE(target(QString::fromLatin1(id)));
    bool settled = false;
    auto waiter = [&]() -> QCoro::Task<void> {
        auto settling = prefetch->settle(QStringLiteral("c"));
        co_await std::move(settling);
        settled = true;
    };
    auto waiting = waiter();
    spin();
    // Nothing to do while both jobs wait for the network: a waiter that looked again
    // every turn would keep the loop busy.
    EXPECT_FALSE(QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents));
    EXPECT_FALSE(settled);
    open(a);
    spin();
    EXPECT_FALSE(settled); // c now runs
    open(b);
    open(c);
    runTask(std::move(waiting));
    EXPECT_TRUE(settled);
}

// a and b run with their answers held, and c waits. Reset empties the running, waiting and state
// lists at once, without waiting for the held answers.
TEST_F(ChatInboxQueue, ResetForgetsEverythingAndTheCancelledJobsEndWithoutWritingOrTouchingTheMaps)
{
    hold(QStringLiteral("a"), page(QStringLiteral("m"), 3, 0));
    hold(QStringLiteral("b"));
    ASSERT_TRUE(target(QStringLiteral("a")));
    ASSERT_TRUE(target(QStringLiteral("b")));
    ASSERT_TRUE(target(QStringLiteral("c")));
    spin();
    prefetch->reset();
    EXPECT_TRUE(prefetch->runningChats().isEmpty());
    EXPECT_TRUE(prefetch->pending().empty());
    EXPECT_TRUE(prefetch->states().isEmpty());
    settle(QStringLiteral("a")); // returns at once

    // A new job of the new epoch is not disturbed by the old ones ending.
    auto fresh = hold(QStringLiteral("a"));
    ASSERT_TRUE(target(QStringLiteral("a")));
    spin();
    EXPECT_TRUE(prefetch->isRunning(QStringLiteral("a")));
    EXPECT_TRUE(database.saves.empty());
    open(fresh);
    settle();
    // The one save belongs to the new job; the three messages held for the first job are not
    // written.
    EXPECT_EQ(database.saves.size(), 1u);
    EXPECT_EQ(network.calls.size(), 3u); // a, b, then a again; c never started
}
