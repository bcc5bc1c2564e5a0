// The push-target sync over fake ports: admission and refusals, the single-message
// fetch and its fallback, paging with its floor, gap and cursor rules, stale runs, and
// what a busy chat's new messages and edits do to its run.

#include "ChatInbox/PushTargetSyncModel076.h"
#include "InboxFakes.h"

#include "Harness/TestTask.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;
using Status = PushTargetStatus076;
using Stage = PushTargetTiming076::Stage;

namespace {

// Runs the model against fakes that tests script and inspect directly. Updates and timings belong
// to the fixture, not to the model, so they keep growing when make() builds another model; a test
// that compares them after a rebuild has to clear them first.
class PushTargetSync : public ::testing::Test {
public:
    void SetUp() override { make(std::nullopt); }
    // Replaces the model with one that tracks no chats. Passing a readiness value enables the
    // single-message fetch before paging; without it the tests expect pages alone. The fakes keep
    // their addresses when a test assigns a new value to them, so the references handed over here
    // stay valid.
    void make(std::optional<PushTargetReadiness076> readiness)
    {
        sync = std::make_unique<PushTargetSyncModel076>(network, database, clock, [this] { return owner; },
                                                        readiness);
        QObject::connect(sync.get(), &PushTargetSyncModel076::updates,
                         [this](const QString& chatId, const std::vector<ChatMessage>& messages) {
                             updates.emplace_back(chatId, int(messages.size()));
                         });
        sync->onTiming = [this](const PushTargetTiming076& t) { timings.push_back(t); };
    }
    void answer(const QString& chat, std::vector<ChatMessage> messages, std::optional<qint64> status = std::nullopt,
                std::shared_ptr<QPromise<void>> held = nullptr)
    {
        network.answers[chat].push_back({std::move(messages), status, 0, std::move(held)});
    }
    bool push(const QString& chat, std::optional<QString> message = std::nullopt)
    {
        return sync->receive(PushTarget076{chat, std::move(message)}, QStringLiteral("me"));
    }
    void settle()
    {
        spin();
        runTask(sync->settle());
        spin();
    }
    // Gives nullopt for a chat the model does not track, which is distinct from a tracked chat
    // that is still loading.
    std::optional<Status> status(const QString& chat) const
    {
        const auto it = sync->states().constFind(chat);
        return it == sync->states().constEnd() ? std::nullopt : std::optional<Status>(*it);
    }
    // Counts page requests only; single-message fetches are recorded separately in messageCalls.
    int pageCalls(const QString& chat) const
    {
        return int(std::count_if(network.calls.begin(), network.calls.end(),
                                 [&](const FakeNetwork::Call& c) { return c.chatId == chat; }));
    }

    VirtualClock clock;
    FakeNetwork network;
    FakeDatabase database;
    std::optional<QString> owner = QStringLiteral("me");
    // Declared after the clock, the fakes and the owner, so it is destroyed before the things it
    // refers to.
    std::unique_ptr<PushTargetSyncModel076> sync;
    std::vector<std::pair<QString, int>> updates;
    std::vector<PushTargetTiming076> timings;
};

// Belongs to chat "a" whatever the id, so it fits only tests that store or answer for that chat.
ChatMessage messageAt(const QString& id, qint64 seconds)
{
    ChatMessage m;
    m.id = id;
    m.chatId = QStringLiteral("a");
    m.createdAt = at(seconds);
    return m;
}

} // namespace

TEST_F(PushTargetSync, RefusesPushesOfAnotherSignInOrWithIdsThatCannotBeAPathSegment)
{
    struct Case {
        const char* name;
        std::function<void(PushTargetSync&)> arrange;
        PushTarget076 target;
        QString owner;
    };
    const PushTarget076 plain{QStringLiteral("a"), std::nullopt};
    // Each row breaks one condition of an otherwise acceptable push. In "empty owner" the
    // signed-in owner and the push's owner are equal, both empty, so comparing the two would not
    // be enough to refuse it.
    const std::vector<Case> cases{
        {"another owner", {}, plain, QStringLiteral("other")},
        {"empty owner", [](PushTargetSync& t) { t.owner = QString(); }, plain, QString()},
        {"nobody signed in", [](PushTargetSync& t) { t.owner.reset(); }, plain, QStringLiteral("me")},
        {"stale session", [](PushTargetSync& t) { t.network.current = false; }, plain, QStringLiteral("me")},
        {"scope of another user",
         [](PushTargetSync& t) { t.network.session.scope.user = QStringLiteral("other"); }, plain,
         QStringLiteral("me")},
        {"chat id with a slash", {}, PushTarget076{QStringLiteral("../users"), std::nullopt}, QStringLiteral("me")},
        {"message id with a query", {}, PushTarget076{QStringLiteral("a"), QStringLiteral("m?x=1")},
         QStringLiteral("me")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arrangements change the owner and the network, so both are restored before every
        // case.
        owner = QStringLiteral("me");
        network = FakeNetwork();
        make(std::nullopt);
        // Some rows have no arrangement, and calling an empty std::function would throw.
        if (c.arrange)
            c.arrange(*this);
        EXPECT_FALSE(sync->receive(c.target, c.owner));
        settle();
        // A refused push must leave no trace: no request is made and no chat becomes tracked.
        EXPECT_TRUE(network.calls.empty());
        EXPECT_TRUE(sync->states().isEmpty());
    }
}

TEST_F(PushTargetSync, APageWithTheTargetIsStoredAndVerifiedWithItsTimingsInOrder)
{
    auto first = page(QStringLiteral("m"), 40, 1000);
    auto second = page(QStringLiteral("o"), 12, 900);
    // The local message is the newest stored, at 2000, but the server message at 500 is the one
    // that must set the floor. Taking the floor from 2000 would make the page timed from 1000 look
    // older than the stored history.
    database.stored[QStringLiteral("a")] = {messageAt(QStringLiteral("local_1"), 2000), messageAt(QStringLiteral("s"), 500)};
    answer(QStringLiteral("a"), first);
    answer(QStringLiteral("a"), second);
    // The target is on the second page; the first holds 40 messages newer than the
    // stored history, so there may be a gap between.
    ASSERT_TRUE(push(QStringLiteral("a"), QStringLiteral("o3")));
    settle();

    ASSERT_EQ(network.calls.size(), 2u);
    EXPECT_FALSE(network.calls[0].before);
    // Pages run from oldest to newest, so the front message of the first page is the cursor for
    // the next request.
    EXPECT_EQ(network.calls[1].before, ISODate::string(first.front().createdAt));
    ASSERT_EQ(database.pushSaves.size(), 2u);
    EXPECT_EQ(database.pushSaves[0].floor, at(500)); // the newest server message stored, not the local one
    EXPECT_FALSE(database.pushSaves[1].floor);
    // Finding "o3" does not close the gap: the second page is timed from 900, still short of the
    // stored message at 500. The final status reports the gap although targetVerified appears
    // among the timings.
    EXPECT_EQ(status(QStringLiteral("a")), Status::historyGap);
    EXPECT_EQ(updates, (std::vector<std::pair<QString, int>>{{QStringLiteral("a"), 40}, {QStringLiteral("a"), 12}}));
    std::vector<std::pair<Stage, int>> stages;
    for (const PushTargetTiming076& t : timings) {
        stages.emplace_back(t.stage, t.count);
        EXPECT_EQ(t.milliseconds, 0.0); // the virtual clock stands still
    }
    // The counts follow the data: 2 stored messages, then 40 and 12 for each page as it is fetched
    // and again as it is published, and 1 for the verified target. Every page is published before
    // the next is requested.
    const std::vector<std::pair<Stage, int>> expected{{Stage::routed, 0}, {Stage::local, 2},  {Stage::http, 40},
                                                      {Stage::published, 40}, {Stage::http, 12},
                                                      {Stage::published, 12}, {Stage::targetVerified, 1},
                                                      {Stage::finished, 0}};
    EXPECT_EQ(stages, expected);
}

TEST_F(PushTargetSync, OnlyAFullFirstPageNewerThanTheStoredHistoryOpensAGap)
{
    // 40 messages make a full page, so older ones may remain on the server between it and the
    // stored message at 500. With 39 the server has nothing older to give, so no floor is set and
    // one request is enough.
    for (const int size : {40, 39}) {
        SCOPED_TRACE(size);
        // The database is replaced as well as the network, since the saves recorded for the first
        // size would otherwise be read as those of the second.
        database = FakeDatabase();
        network = FakeNetwork();
        make(std::nullopt);
        database.stored[QStringLiteral("a")] = {messageAt(QStringLiteral("s"), 500)};
        answer(QStringLiteral("a"), page(QStringLiteral("m"), size, 1000));
        // Only 3 messages, so paging stops here after two requests. For size 39 this answer stays
        // unused.
        answer(QStringLiteral("a"), page(QStringLiteral("o"), 3, 900));
        ASSERT_TRUE(push(QStringLiteral("a")));
        settle();
        ASSERT_FALSE(database.pushSaves.empty());
        EXPECT_EQ(database.pushSaves[0].floor.has_value(), size == 40);
        // The full page is followed to the next one; what lies between stays a gap.
        EXPECT_EQ(pageCalls(QStringLiteral("a")), size == 40 ? 2 : 1);
        EXPECT_EQ(status(QStringLiteral("a")), size == 40 ? Status::historyGap : Status::verified);
    }
}

TEST_F(PushTargetSync, ThreeFullPagesWithoutTheTargetLeaveItUnresolved)
{
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 40, 3000));
    answer(QStringLiteral("a"), page(QStringLiteral("n"), 40, 2000));
    answer(QStringLiteral("a"), page(QStringLiteral("o"), 40, 1000));
    // A fourth full page is on offer, so it is the page limit that ends the run and not a lack of
    // answers. The start times fall from 3000 to 0, which keeps every page older than the cursor
    // before it.
    answer(QStringLiteral("a"), page(QStringLiteral("p"), 40, 0));
    ASSERT_TRUE(push(QStringLiteral("a"), QStringLiteral("absent")));
    settle();
    EXPECT_EQ(pageCalls(QStringLiteral("a")), PushTargetSyncModel076::maxPages);
    EXPECT_EQ(status(QStringLiteral("a")), Status::targetUnresolved);
}

TEST_F(PushTargetSync, APageThatBreaksTheCursorEndsTheRunAsAnInvalidAnswer)
{
    const auto first = page(QStringLiteral("m"), 40, 1000);
    struct Case {
        const char* name;
        std::vector<ChatMessage> second;
    };
    auto atCursor = page(QStringLiteral("o"), 40, 900);
    // The last message is the newest of its page, so this one change puts a single message exactly
    // at the cursor while the other 39 stay older. Equality must already count as a break, or
    // paging could return the same messages again.
    atCursor.back().createdAt = first.front().createdAt; // not strictly older than the cursor
    // The repeated page breaks the same rule more plainly: its oldest message sits at the cursor
    // and the rest are not older. Both cases must end as an invalid answer, not as an unresolved
    // target.
    const std::vector<Case> cases{{"a message at the cursor time", atCursor}, {"the first page again", first}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        network = FakeNetwork();
        make(std::nullopt);
        answer(QStringLiteral("a"), first);
        answer(QStringLiteral("a"), c.second);
        ASSERT_TRUE(push(QStringLiteral("a"), QStringLiteral("absent")));
        settle();
        EXPECT_EQ(status(QStringLiteral("a")), Status::invalidResponse);
    }
}

TEST_F(PushTargetSync, FailuresSetTheStatusTheServerAnswerMeans)
{
    // The codes fall into groups: 401 and 403 are final denials, 404 leaves the target unresolved,
    // 502 counts as an invalid answer, and 500 and 0 may be tried again. The retryable group
    // matters later, because reconnect() runs those chats again.
    const std::vector<std::pair<qint64, Status>> cases{
        {401, Status::denied},           {403, Status::denied},   {404, Status::targetUnresolved},
        {502, Status::invalidResponse},  {500, Status::retryable}, {0, Status::retryable}};
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        network = FakeNetwork();
        make(std::nullopt);
        answer(QStringLiteral("a"), {}, code);
        ASSERT_TRUE(push(QStringLiteral("a")));
        settle();
        EXPECT_EQ(status(QStringLiteral("a")), expected);
        EXPECT_TRUE(updates.empty());
    }
}

// Only a 404 lets the run go on to pages. The page holds "m0" to "m2", so it contains the wanted
// "m1" and the chat ends verified. After a 403 the same page is on offer but must not be
// requested.
TEST_F(PushTargetSync, TheSingleMessageFetchFallsBackToPagesExceptWhenRefused)
{
    const auto readiness = PushTargetReadiness076::make(QStringLiteral("ack"), QStringLiteral("proof"));
    // 404: the pages are asked; 403: denied without them.
    for (const qint64 code : {qint64(404), qint64(403)}) {
        SCOPED_TRACE(code);
        network = FakeNetwork();
        // The updates outlive the model, and the exact comparison at the end of this test would
        // otherwise include those of earlier passes.
        updates.clear();
        make(readiness);
        network.messageAnswers[QStringLiteral("a")].push_back({std::nullopt, code});
        answer(QStringLiteral("a"), page(QStringLiteral("m"), 3, 1000));
        ASSERT_TRUE(push(QStringLiteral("a"), QStringLiteral("m1")));
        settle();
        EXPECT_EQ(network.messageCalls.size(), 1u);
        EXPECT_EQ(pageCalls(QStringLiteral("a")), code == 404 ? 1 : 0);
        EXPECT_EQ(status(QStringLiteral("a")), code == 404 ? Status::verified : Status::denied);
    }
    network = FakeNetwork();
    updates.clear();
    make(readiness);
    // A successful single fetch settles the target by itself, so it is announced as an update of
    // one message and no page is requested.
    network.messageAnswers[QStringLiteral("a")].push_back({messageAt(QStringLiteral("m1"), 1000), std::nullopt});
    ASSERT_TRUE(push(QStringLiteral("a"), QStringLiteral("m1")));
    settle();
    EXPECT_TRUE(network.calls.empty());
    EXPECT_EQ(updates, (std::vector<std::pair<QString, int>>{{QStringLiteral("a"), 1}}));
    EXPECT_EQ(status(QStringLiteral("a")), Status::verified);
}

// Storing comes before announcing: when the database refuses the page, listeners hear nothing and
// the chat must not be marked verified, although the server did answer.
TEST_F(PushTargetSync, ARefusedWriteLeavesTheChatLoadingAndAnnouncesNothing)
{
    database.refusePushWrites = true;
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 3, 1000));
    ASSERT_TRUE(push(QStringLiteral("a")));
    settle();
    EXPECT_EQ(status(QStringLiteral("a")), Status::loading);
    EXPECT_TRUE(updates.empty());
}

// A database without an account row answers no generation (-1) both when the push is
// taken and when its run starts: the two match, and the run goes to the server.
TEST_F(PushTargetSync, AChatDatabaseWithoutAGenerationStillRunsTheTarget)
{
    database.generation = -1;
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 3, 1000));
    ASSERT_TRUE(push(QStringLiteral("a")));
    settle();
    EXPECT_EQ(pageCalls(QStringLiteral("a")), 1);
    EXPECT_TRUE(status(QStringLiteral("a")).has_value());
}

TEST_F(PushTargetSync, AFullSetOfBusyChatsRefusesANewOneAndAnIdleOneMakesRoom)
{
    auto gate = makeGate();
    // Chat "c00" runs (held); the others wait behind it, so none can be evicted.
    for (int i = 0; i < PushTargetSyncModel076::maxChats; ++i) {
        // The number is padded to two digits, so 7 becomes "c07" and the order of the ids as text
        // matches the order of the loop. The eviction check below relies on "c00" being the
        // lowest.
        const QString chat = QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
        // Only the first chat is given the gate. Holding its run is enough to keep the rest
        // waiting.
        answer(chat, page(chat, 1, 100 + i), std::nullopt, i == 0 ? gate : nullptr);
        ASSERT_TRUE(push(chat));
    }
    spin();
    EXPECT_FALSE(push(QStringLiteral("new")));
    open(gate);
    settle();
    EXPECT_EQ(sync->states().size(), PushTargetSyncModel076::maxChats);
    // All verified now: the lowest id goes.
    answer(QStringLiteral("new"), page(QStringLiteral("n"), 1, 100));
    // Room is made inside receive() itself, so the tracking checks that follow hold before the new
    // chat's run has finished.
    EXPECT_TRUE(push(QStringLiteral("new")));
    EXPECT_FALSE(sync->isTracked(QStringLiteral("c00")));
    EXPECT_TRUE(sync->isTracked(QStringLiteral("c01")));
    settle();
    EXPECT_EQ(status(QStringLiteral("new")), Status::verified);
}

// A push repeated for the same target adds no run, unlike messageArrived(), which asks for one
// more. Only one answer is scripted, and the count of 1 shows that no second request was made.
TEST_F(PushTargetSync, ASecondPushForTheRunningTargetIsServedByTheRunInProgress)
{
    auto gate = makeGate();
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 3, 1000), std::nullopt, gate);
    ASSERT_TRUE(push(QStringLiteral("a")));
    spin();
    ASSERT_TRUE(push(QStringLiteral("a")));
    open(gate);
    settle();
    EXPECT_EQ(pageCalls(QStringLiteral("a")), 1);
}

// A busy chat: new messages keep arriving while its run fetches. The run still lands,
// and all of them are covered by one more run, not one run each.
TEST_F(PushTargetSync, NewMessagesDuringARunAskForOneMoreRunAndLetTheRunFinish)
{
    auto gate = makeGate();
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 3, 1000), std::nullopt, gate);
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 5, 1000));
    ASSERT_TRUE(push(QStringLiteral("a")));
    // The run has to be waiting at the gate before the messages arrive; otherwise they would not
    // test what happens during a run.
    spin();
    for (int i = 0; i < 5; ++i)
        sync->messageArrived(QStringLiteral("a"));
    open(gate);
    settle();
    EXPECT_EQ(pageCalls(QStringLiteral("a")), 2);
    // The held page of 3 is still announced, and the single follow-up run then brings 5. One run
    // per message would have given 6 requests instead of 2.
    EXPECT_EQ(updates, (std::vector<std::pair<QString, int>>{{QStringLiteral("a"), 3}, {QStringLiteral("a"), 5}}));
    EXPECT_EQ(status(QStringLiteral("a")), Status::verified);

    // A tracked chat waiting behind another chat's run is run once for a burst; an
    // untracked one not at all.
    auto other = makeGate();
    answer(QStringLiteral("b"), page(QStringLiteral("b"), 1, 1000), std::nullopt, other);
    ASSERT_TRUE(push(QStringLiteral("b")));
    spin();
    for (int i = 0; i < 5; ++i) {
        sync->messageArrived(QStringLiteral("a"));
        sync->messageArrived(QStringLiteral("untracked"));
    }
    open(other);
    settle();
    // Chat "a" already had 2 requests from the first half, so five arrivals behind the run of "b"
    // add exactly one. The other chat was never pushed, and messageArrived() must not start
    // tracking it.
    EXPECT_EQ(pageCalls(QStringLiteral("a")), 3);
    EXPECT_EQ(pageCalls(QStringLiteral("untracked")), 0);
}

TEST_F(PushTargetSync, AnEditOrDeletionAbandonsTheRunningRunAndRunsAgain)
{
    auto gate = makeGate();
    answer(QStringLiteral("a"), page(QStringLiteral("old"), 3, 1000), std::nullopt, gate);
    answer(QStringLiteral("a"), page(QStringLiteral("new"), 2, 1000));
    ASSERT_TRUE(push(QStringLiteral("a")));
    spin();
    // Differs from messageArrived(): an edit or deletion can make the page on its way outdated, so
    // the run's result is thrown away instead of being allowed to land.
    sync->invalidate(QStringLiteral("a"));
    open(gate);
    settle();
    // The stale page was neither stored nor announced.
    ASSERT_EQ(database.pushSaves.size(), 1u);
    EXPECT_EQ(database.pushSaves[0].ids.front(), QStringLiteral("new0"));
    EXPECT_EQ(updates, (std::vector<std::pair<QString, int>>{{QStringLiteral("a"), 2}}));
}

TEST_F(PushTargetSync, AResetDuringARunDropsItAndItsTaskLeavesTheNewWorkerAlone)
{
    auto gate = makeGate();
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 3, 1000), std::nullopt, gate);
    ASSERT_TRUE(push(QStringLiteral("a")));
    spin();
    sync->reset();
    EXPECT_TRUE(sync->states().isEmpty());
    // Holds the new run too, so that it is still in progress when the old one wakes.
    auto second = makeGate();
    answer(QStringLiteral("b"), page(QStringLiteral("b"), 2, 1000), std::nullopt, second);
    ASSERT_TRUE(push(QStringLiteral("b")));
    spin();
    open(gate); // the old run wakes, cancelled, and must not clear the worker of "b"
    spin();
    bool settled = false;
    // The model and the flag are passed as parameters, which are copied into the coroutine frame.
    // The lambda object is a temporary that is gone after this statement, so captures would dangle
    // once the coroutine resumed.
    auto settling = [](PushTargetSyncModel076* s, bool* done) -> QCoro::Task<void> {
        co_await s->settle();
        *done = true;
    }(sync.get(), &settled);
    spin();
    // If the old task had cleared the worker on its way out, settle() would find nothing to wait
    // for and finish while "b" is still held.
    EXPECT_FALSE(settled);
    open(second);
    runTask(std::move(settling));
    EXPECT_TRUE(settled);
    EXPECT_FALSE(sync->isTracked(QStringLiteral("a")));
    EXPECT_EQ(status(QStringLiteral("b")), Status::verified);
    EXPECT_EQ(updates, (std::vector<std::pair<QString, int>>{{QStringLiteral("b"), 2}}));
}

// The three chats end as retryable, denied and verified in that order, and only the first may be
// run again. A denial would not change by reconnecting, and a verified chat has nothing left to
// fetch.
TEST_F(PushTargetSync, ReconnectingRunsAgainOnlyRetryableAndGappedChats)
{
    answer(QStringLiteral("a"), {}, 500);
    answer(QStringLiteral("b"), {}, 403);
    answer(QStringLiteral("c"), page(QStringLiteral("c"), 2, 1000));
    for (const char* chat : {"a", "b", "c"})
        ASSERT_TRUE(push(QString::fromLatin1(chat)));
    settle();
    answer(QStringLiteral("a"), page(QStringLiteral("a"), 2, 1000));
    sync->reconnect();
    settle();
    EXPECT_EQ(pageCalls(QStringLiteral("a")), 2);
    EXPECT_EQ(pageCalls(QStringLiteral("b")), 1);
    EXPECT_EQ(pageCalls(QStringLiteral("c")), 1);
    EXPECT_EQ(status(QStringLiteral("a")), Status::verified);
}

// The texts must match exactly: a different capital letter or an empty text gives no stage instead
// of a default one.
TEST(PushTargetTiming, StagesReadBackFromTheirTexts)
{
    for (const Stage stage : PushTargetTiming076::allStages)
        EXPECT_EQ(stageFromRawValue(rawValue(stage)), stage);
    EXPECT_FALSE(stageFromRawValue(u"Routed"));
    EXPECT_FALSE(stageFromRawValue(u""));
}

// The sign-in is checked again after the answer arrives, not just when the push is taken. The
// dropped page must not change the status either, so the chat stays loading.
TEST_F(PushTargetSync, APageAnsweredAfterASignOutIsNeitherStoredNorAnnounced)
{
    auto gate = makeGate();
    answer(QStringLiteral("a"), page(QStringLiteral("m"), 3, 1000), std::nullopt, gate);
    ASSERT_TRUE(push(QStringLiteral("a")));
    spin();
    network.current = false; // signed out while the page was on its way
    owner.reset();
    open(gate);
    settle();
    EXPECT_TRUE(database.pushSaves.empty());
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(status(QStringLiteral("a")), Status::loading);
}
