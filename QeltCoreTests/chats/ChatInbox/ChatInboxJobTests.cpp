/*
 * Follows single prefetch jobs from request to final state, with a scripted network, a recording
 * database and a clock moved by hand. Answers are queued per chat and served in order, page after
 * page; hold() returns a gate that keeps an answer back until open(). The tests then read which
 * pages were saved, whether the job was completed, and which state and retry time remain. In
 * page(prefix, n, t) the messages run from time t to t + n - 1, so 40 from 100 end at 139.
 */
#include "InboxFixture.h"

using namespace qelt;
using namespace qelt::test;
using State = ChatInboxPrefetch120::State;

using ChatInboxJob = InboxTest;

TEST_F(ChatInboxJob, AChatWithoutAGapTakesOnePageAndIsCompletedReady)
{
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 40, 100));
    ASSERT_TRUE(target(QStringLiteral("a")));
    settle();
    ASSERT_EQ(database.saves.size(), 1u);
    EXPECT_FALSE(database.saves[0].older);
    ASSERT_EQ(database.completions.size(), 1u);
    EXPECT_TRUE(database.completions[0].closed);
    EXPECT_EQ(prefetch->states().value(QStringLiteral("a")), State::ready);
    EXPECT_FALSE(prefetch->retryAfter(QStringLiteral("a")));
    // One entry for the saved page and one for the completion; a job that saves a page but does
    // not complete leaves a single entry.
    EXPECT_EQ(committed, (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(database.flushes, 1);
}

TEST_F(ChatInboxJob, EachStoredPageIsOfferedWithItsSessionAndNothingAfterASignOut)
{
    std::vector<std::pair<std::size_t, APIRequestSession>> offered;
    QObject::connect(prefetch.get(), &ChatInboxSync120::committedMedia090,
                     [&](const std::vector<ChatMessage>& messages, const APIRequestSession& session) {
                         offered.emplace_back(messages.size(), session);
                     });
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 40, 100));
    ASSERT_TRUE(target(QStringLiteral("a")));
    settle();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].first, 40u);
    EXPECT_EQ(offered[0].second, network.session);

    offered.clear();
    auto gate = hold(QStringLiteral("b"), page(QStringLiteral("n"), 40, 0));
    ASSERT_TRUE(target(QStringLiteral("b")));
    spin();
    // The page has already been requested when the session ends, so its answer still arrives but
    // may be neither stored nor offered.
    network.current = false;
    owner.reset();
    open(gate);
    settle();
    EXPECT_TRUE(offered.empty());
}

// One run of pages for chat a. boundary is the time the job has to page back to, if there is one.
// expectedPages can be lower than the number of sizes, when the job must stop with answers left
// over. closed is false when history is still missing at the end.
struct PagingCase {
    const char* name;
    std::optional<qint64> boundary;
    std::vector<int> sizes; // pages answered, newest first; each older than the last
    int expectedPages;
    bool closed;
};

class ChatInboxPaging : public InboxTest, public ::testing::WithParamInterface<PagingCase> {};

// Pages are laid end to end going back from 10,000, so two of 40 cover 9,960 to 9,999 and 9,920 to
// 9,959. With the boundary at 9,950 the first page stops short of it and the second passes it: two
// pages are fetched and the third answer is left.
TEST_P(ChatInboxPaging, PagesUntilTheBoundaryIsReachedAShortPageOrThreePages)
{
    const PagingCase& c = GetParam();
    if (c.boundary)
        database.boundaries[QStringLiteral("a")] = at(*c.boundary);
    qint64 oldest = 10'000;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        oldest -= c.sizes[i];
        answer(QStringLiteral("a"), page(QStringLiteral("p%1-").arg(i), c.sizes[i], oldest));
    }
    if (!c.closed)
        database.gaps[QStringLiteral("a")] = at(1);
    ASSERT_TRUE(target(QStringLiteral("a")));
    settle();
    EXPECT_EQ(int(network.calls.size()), c.expectedPages);
    EXPECT_EQ(int(database.saves.size()), c.expectedPages);
    for (std::size_t i = 1; i < network.calls.size(); ++i) {
        EXPECT_TRUE(database.saves[i].older);
        // Each further request asks for what lies before the oldest message received so far: after
        // two pages of 40 the cursor is 10,000 - 80 = 9,920.
        EXPECT_EQ(network.calls[i].before, ISODate::string(at(10'000 - [&] {
                      qint64 sum = 0;
                      for (std::size_t j = 0; j < i; ++j)
                          sum += c.sizes[j];
                      return sum;
                  }())));
    }
    ASSERT_EQ(database.completions.size(), 1u);
    EXPECT_EQ(database.completions[0].closed, c.closed);
    EXPECT_EQ(prefetch->states().value(QStringLiteral("a")), c.closed ? State::ready : State::historyGap);
    EXPECT_EQ(prefetch->retryAfter(QStringLiteral("a")).has_value(), !c.closed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatInboxPaging,
    ::testing::Values(PagingCase{"BoundaryReachedByTheFirstPage", 9'980, {40, 40}, 1, true},
                      PagingCase{"BoundaryReachedByTheSecondPage", 9'950, {40, 40, 40}, 2, true},
                      PagingCase{"ShortPageBeforeTheBoundary", 1'000, {40, 12}, 2, false},
                      PagingCase{"ThreeFullPagesAndNoFurther", 1'000, {40, 40, 40, 40}, 3, false},
                      PagingCase{"EmptyFirstPageWithABoundary", 1'000, {0}, 1, false},
                      PagingCase{"EmptyFirstPageWithoutABoundary", std::nullopt, {0}, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Denied and retryable chats get the same retry time, 30,000,000 microseconds from now on the test
// clock. Each status has its own chat, so no case runs into the retry time of another.
TEST_F(ChatInboxJob, RefusedPagesAreRecordedDeniedOrRetryableForThirtySeconds)
{
    const std::vector<std::pair<qint64, State>> cases{
        {401, State::denied}, {403, State::denied}, {500, State::retryable}, {404, State::retryable}};
    for (const auto& [status, state] : cases) {
        const QString id = QStringLiteral("s%1").arg(status);
        refuse(id, status);
        ASSERT_TRUE(target(id));
        settle();
        EXPECT_EQ(prefetch->states().value(id), state) << status;
        EXPECT_EQ(prefetch->retryAfter(id), Date::fromMicroseconds(clock.now().microsecondsSinceEpoch + 30'000'000))
            << status;
    }
    EXPECT_TRUE(database.saves.empty());
}

// One budget of 8 seconds covers the whole job. The first page takes 6, which leaves 2 for a page
// that needs 2.5: at 7.9 the job still runs, at 8.1 it has given up. The first page stays stored,
// but the job is not completed.
TEST_F(ChatInboxJob, TheBudgetIsSharedByAllPagesOfAJob)
{
    database.boundaries[QStringLiteral("a")] = at(1);
    answer(QStringLiteral("a"), page(QStringLiteral("n"), 40, 9'000), 6.0);
    answer(QStringLiteral("a"), page(QStringLiteral("o"), 40, 8'000), 2.5);
    ASSERT_TRUE(target(QStringLiteral("a")));
    clock.advance(6.0);
    EXPECT_EQ(database.saves.size(), 1u);
    EXPECT_EQ(network.calls.size(), 2u);
    clock.advance(1.9);
    EXPECT_TRUE(prefetch->isRunning(QStringLiteral("a"))); // 2 seconds were left
    clock.advance(0.2);
    settle();
    EXPECT_EQ(prefetch->states().value(QStringLiteral("a")), State::retryable);
    EXPECT_EQ(database.saves.size(), 1u);
    EXPECT_TRUE(database.completions.empty());
    EXPECT_EQ(committed, QStringList{QStringLiteral("a")});
}

TEST_F(ChatInboxJob, APageThatDoesNotGoBackInTimeIsTheServersFault)
{
    database.boundaries[QStringLiteral("a")] = at(1);
    // The second page's newest message is as new as the cursor.
    answer(QStringLiteral("a"), page(QStringLiteral("n"), 40, 9'000));
    // Covers 8,961 to 9,000, and 9,000 is the oldest time of the first page.
    answer(QStringLiteral("a"), page(QStringLiteral("o"), 40, 8'961));
    ASSERT_TRUE(target(QStringLiteral("a")));
    settle();
    EXPECT_EQ(database.saves.size(), 1u);
    EXPECT_EQ(prefetch->states().value(QStringLiteral("a")), State::retryable);

    // A full third page whose oldest message repeats the second page's oldest.
    database.boundaries[QStringLiteral("b")] = at(1);
    answer(QStringLiteral("b"), page(QStringLiteral("n"), 40, 9'000));
    answer(QStringLiteral("b"), page(QStringLiteral("o"), 40, 8'000));
    std::vector<ChatMessage> repeated = page(QStringLiteral("p"), 40, 7'000);
    // page() puts the oldest message first. Set to 8,000, the cursor itself, it makes the page
    // fail to lead further back, and none of its 40 messages is saved.
    repeated.front().createdAt = at(8'000);
    answer(QStringLiteral("b"), repeated);
    ASSERT_TRUE(target(QStringLiteral("b")));
    settle();
    EXPECT_EQ(network.calls.size(), 5u);
    EXPECT_EQ(database.saves.size(), 3u); // a's first, b's first and second
    EXPECT_EQ(prefetch->states().value(QStringLiteral("b")), State::retryable);
    EXPECT_TRUE(database.completions.empty());
}

TEST_F(ChatInboxJob, ASignOutWhileAPageIsOnItsWayWritesAndRecordsNothing)
{
    auto gate = hold(QStringLiteral("a"), page(QStringLiteral("m"), 40, 0));
    ASSERT_TRUE(target(QStringLiteral("a")));
    spin();
    ASSERT_EQ(prefetch->states().value(QStringLiteral("a")), State::loading);
    network.current = false;
    owner.reset();
    open(gate);
    settle();
    EXPECT_TRUE(database.saves.empty());
    EXPECT_TRUE(database.completions.empty());
    // Still loading: a job whose session has ended no longer records even its own outcome.
    EXPECT_EQ(prefetch->states().value(QStringLiteral("a")), State::loading);
    EXPECT_FALSE(prefetch->retryAfter(QStringLiteral("a")));
    EXPECT_TRUE(committed.isEmpty());
}

TEST_F(ChatInboxJob, ASignInOfAnotherAccountBetweenRequestAndAnswerIsRefusedByTheCommitCheck)
{
    // The owner answers the same user, but the session was renewed: the page is dropped.
    auto gate = hold(QStringLiteral("a"), page(QStringLiteral("m"), 40, 0));
    ASSERT_TRUE(target(QStringLiteral("a")));
    spin();
    // Only the revision changes. The owner and network.current stay as they were, so it takes a
    // comparison of the sessions to drop the page.
    network.session.authenticationRevision += 1;
    open(gate);
    settle();
    EXPECT_TRUE(database.saves.empty());
    EXPECT_EQ(prefetch->states().value(QStringLiteral("a")), State::loading);
}

TEST_F(ChatInboxJob, ANewerRequestWaitingForTheChatTakesOverTheCompletion)
{
    database.boundaries[QStringLiteral("a")] = at(1);
    answer(QStringLiteral("a"), page(QStringLiteral("n"), 40, 9'000));
    // Ten messages are a short page, so the first job would complete after it if no newer request
    // were waiting.
    auto second = hold(QStringLiteral("a"), page(QStringLiteral("o"), 10, 8'000));
    ASSERT_TRUE(target(QStringLiteral("a")));
    spin();
    ASSERT_EQ(database.saves.size(), 1u);
    // Another message arrives: not covered by the running job's target.
    ASSERT_TRUE(target(QStringLiteral("a"), QStringLiteral("new")));
    EXPECT_EQ(pendingChats(), QStringList{QStringLiteral("a")});
    open(second);
    settle(QStringLiteral("a"));
    EXPECT_EQ(database.completions.size(), 1u); // only the second job completed
    // Two requests came from the first job and one from the second.
    EXPECT_EQ(network.calls.size(), 3u);
}
