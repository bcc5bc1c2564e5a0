// Server list loads: folding, the apply gate, and the merge with local changes.

#include "ChatListFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"

#include "Harness/WorkerHold.h"

#include <QtCore/QFile>

#include <sys/stat.h>

namespace qelt::test {
namespace {

JSONValue withMembers(const JSONValue& base, std::vector<JSONObject::Member> extra)
{
    std::vector<JSONObject::Member> members;
    for (const auto& m : *base.object())
        members.emplace_back(m.first, m.second);
    for (auto& m : extra) {
        std::erase_if(members, [&](const JSONObject::Member& o) { return o.first == m.first; });
        members.push_back(std::move(m));
    }
    return JSONValue(JSONObject(std::move(members)));
}

JSONValue withLast(const QString& id, int unread, const QString& lastId, const QString& sender = QStringLiteral("u2"))
{
    return withMembers(chatJSON(id, unread),
                       {{QStringLiteral("lastMessage"), JSONValue::object({{QStringLiteral("id"), lastId},
                                                                          {QStringLiteral("senderId"), sender},
                                                                          {QStringLiteral("text"), QStringLiteral("т")}})}});
}

class ChatListRefreshTest : public HeldListTest {
protected:
    const ChatSummary* shown(const QString& id)
    {
        if (!alice->store->chats())
            return nullptr;
        for (const ChatSummary& c : *alice->store->chats())
            if (c.id == id)
                return &c;
        return nullptr;
    }
    QStringList shownIds()
    {
        QStringList ids;
        if (alice->store->chats())
            for (const ChatSummary& c : *alice->store->chats())
                ids << c.id;
        return ids;
    }
    // One more load through refreshSoon, answered with the list.
    void reload(const std::vector<JSONValue>& list)
    {
        const size_t n = listCalls();
        alice->store->refreshSoon();
        answerList(n, list);
        runningLoadEnds();
    }
};

// A load rewrites only the rows that changed; the stored list still ends as the shown
// one, in its order, and a chat the server dropped leaves it.
TEST_F(ChatListRefreshTest, EachLoadLeavesTheStoredListEqualToTheShownOne)
{
    const QString c1 = QStringLiteral("c1"), c2 = QStringLiteral("c2"), c3 = QStringLiteral("c3"),
                  c4 = QStringLiteral("c4");
    startWith({chatJSON(c1), chatJSON(c2), chatJSON(c3)});
    const std::vector<std::vector<JSONValue>> loads = {
        {chatJSON(c1), chatJSON(c2), chatJSON(c3)},         // unchanged
        {chatJSON(c3), chatJSON(c1)},                       // moved, one dropped
        {chatJSON(c3), chatJSON(c1, 4), chatJSON(c4)},      // changed, one new
        {chatJSON(c2, 1, QStringLiteral("direct")), chatJSON(c4)},
    };
    for (const auto& list : loads) {
        reload(list);
        ASSERT_TRUE(alice->store->chats());
        EXPECT_EQ(runTask(alice->db->chatRows().loadChats()), *alice->store->chats());
        EXPECT_EQ(alice->store->chats()->size(), list.size());
    }
}

// Whatever the loads before it, a load shows its chats as each decodes alone: the
// rows kept from an earlier answer, an earlier save or the shown list are never stale.
TEST_F(ChatListRefreshTest, EachLoadShowsItsChatsAsTheyDecodeAloneWhateverCameBefore)
{
    const QString c1 = QStringLiteral("c1"), c2 = QStringLiteral("c2"), c3 = QStringLiteral("c3"),
                  c4 = QStringLiteral("c4");
    const auto with = [](const QString& id, int unread, std::vector<JSONObject::Member> extra) {
        return withMembers(chatJSON(id, unread), std::move(extra));
    };
    const JSONValue renamed = with(c2, 0, {{QStringLiteral("title"), QStringLiteral("Дача")}});
    const JSONValue pinned = with(c3, 0, {{QStringLiteral("pinnedAt"), QStringLiteral("2024-05-01T10:00:00.000Z")}});
    const JSONValue archived = with(c1, 3, {{QStringLiteral("archived"), true}});
    const JSONValue marked = with(c2, 0, {{QStringLiteral("title"), QStringLiteral("Дача")}, {QStringLiteral("markedUnread"), true}});
    startWith({chatJSON(c1), chatJSON(c2), chatJSON(c3)});
    const std::vector<std::vector<JSONValue>> loads = {
        {chatJSON(c1), chatJSON(c2), chatJSON(c3)},        // unchanged
        {chatJSON(c1), chatJSON(c2), chatJSON(c3)},        // the same again
        {chatJSON(c1, 3), renamed, chatJSON(c3)},          // a count, a title
        {archived, marked, pinned},                        // archived, marked unread, pinned
        {pinned, archived, marked},                        // moved
        {pinned, chatJSON(c1), chatJSON(c4, 2)},           // read and unarchived, one gone, one new
        {chatJSON(c2), pinned, chatJSON(c1), chatJSON(c4, 2)}, // one back at the top
        {},                                                // empty
        {chatJSON(c1), chatJSON(c4, 2)},
    };
    for (std::size_t i = 0; i < loads.size(); ++i) {
        SCOPED_TRACE(i);
        reload(loads[i]);
        std::vector<ChatSummary> alone;
        for (const JSONValue& item : loads[i])
            alone.push_back(*ChatSummary::fromJSON(item));
        ASSERT_TRUE(alice->store->chats());
        EXPECT_EQ(*alice->store->chats(), alone);
        EXPECT_EQ(runTask(alice->db->chatRows().loadChats()), alone);
    }
    // An answer that names a chat twice is not stored, and the list shown stays; the
    // next answer is shown whole.
    const std::vector<ChatSummary> before = *alice->store->chats();
    reload({chatJSON(c1), chatJSON(c4, 2), chatJSON(c1, 5)});
    EXPECT_EQ(*alice->store->chats(), before);
    reload({chatJSON(c4, 2), renamed});
    EXPECT_EQ(*alice->store->chats(), (std::vector<ChatSummary>{*ChatSummary::fromJSON(chatJSON(c4, 2)),
                                                                 *ChatSummary::fromJSON(renamed)}));
}

TEST_F(ChatListRefreshTest, OfTwoOverlappingLoadsTheEarlierAnswerArrivingLastIsDropped)
{
    startWith({});
    auto earlier = alice->store->refresh();
    auto later = alice->store->refresh();
    ASSERT_TRUE(listCall(2));
    answerList(2, {chatJSON(QStringLiteral("new"))});
    runTask(std::move(later));
    answerList(1, {chatJSON(QStringLiteral("old"))});
    runTask(std::move(earlier));
    EXPECT_EQ(shownIds(), QStringList({QStringLiteral("new")}));
    ASSERT_EQ(runTask(alice->db->chatRows().loadChats()).size(), 1u);
    EXPECT_EQ(runTask(alice->db->chatRows().loadChats())[0].id, QStringLiteral("new"));
}

TEST_F(ChatListRefreshTest, RequestsDuringALoadFoldIntoExactlyOneMoreLoad)
{
    startWith({});
    alice->store->refreshSoon();
    const auto running = listCall(1);
    for (int i = 0; i < 5; ++i)
        alice->store->refreshSoon();
    exchange->answer(running, 200, encodedList({}));
    answerList(2, {chatJSON(QStringLiteral("c1"))});
    runningLoadEnds();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(listCalls(), 3u);
    EXPECT_EQ(shownIds(), QStringList({QStringLiteral("c1")}));
}

// A refresh asked while a load runs ends with a list asked after it (a chat made on the
// server just before, say, is in it): the running load while it has not asked yet, else
// the one more load it folds into, asked once the running one has ended.
// Where the load must not have asked yet, the database is held: its first read, answered
// before the load awaits it, would let it ask inside refreshSoon().
TEST_F(ChatListRefreshTest, ARefreshDuringALoadEndsWithAListAskedAfterIt)
{
    struct Row {
        const char* name;
        bool askedBefore;
        size_t loads;
    };
    const std::vector<Row> table = {
        {"the running load has not asked yet", false, 1},
        {"the running load has asked already", true, 2},
    };
    startWith({chatJSON(QStringLiteral("c1"))});
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const size_t before = listCalls();
        const QString made = QStringLiteral("new-%1").arg(before);
        std::optional<WorkerHold> hold;
        std::optional<QCoro::Task<void>> holding;
        if (!row.askedBefore) {
            hold.emplace();
            holding.emplace(alice->db->queue().run(hold->hook()));
            hold->waitUntilHeld();
        }
        alice->store->refreshSoon();
        if (row.askedBefore) {
            ASSERT_TRUE(listCall(before));
        }
        bool ended = false;
        auto refreshing = [](ChatListStore* store, bool* ended) -> QCoro::Task<void> {
            auto loading = store->refresh();
            co_await std::move(loading);
            *ended = true;
        }(alice->store.get(), &ended);
        if (hold) {
            EXPECT_EQ(listCalls(), before) << "the load asked before the refresh";
            EXPECT_TRUE(hold->release());
            runTask(std::move(*holding));
        }
        if (row.askedBefore) {
            // Asked before the chat was made: its answer lacks it.
            answerList(before, {chatJSON(QStringLiteral("c1"))});
            ASSERT_TRUE(listCall(before + 1)) << "one more load, asked after the refresh";
            EXPECT_FALSE(ended);
        }
        answerList(before + row.loads - 1, {chatJSON(QStringLiteral("c1")), chatJSON(made)});
        runTask(std::move(refreshing));
        EXPECT_TRUE(shownIds().contains(made));
        runningLoadEnds();
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(listCalls(), before + row.loads);
    }
}

TEST_F(ChatListRefreshTest, ALoadRunningAtResetAppliesNothingAndStartsNoFollowUp)
{
    startWith({chatJSON(QStringLiteral("c1"))});
    alice->store->refreshSoon();
    const auto running = listCall(1);
    alice->store->refreshSoon();
    alice->store->reset();
    exchange->answer(running, 200, encodedList({chatJSON(QStringLiteral("c2"))}));
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(listCalls(), 2u);
    EXPECT_FALSE(alice->store->chats());
}

// Sign-out between the request and its answer, with the answer still given.
TEST_F(ChatListRefreshTest, AnAnswerThatArrivesAfterASignOutIsNeitherStoredNorShown)
{
    startWith({chatJSON(QStringLiteral("c1"))});
    alice->store->refreshSoon();
    const auto running = listCall(1);
    alice->signOut();
    SignalCount chats(alice->store.get(), &ChatListStore::chatsChanged);
    exchange->answer(running, 200, encodedList({chatJSON(QStringLiteral("c2"))}));
    runningLoadEnds();
    EXPECT_EQ(chats.count, 0);
    EXPECT_EQ(shownIds(), QStringList({QStringLiteral("c1")}));
    EXPECT_EQ(runTask(alice->db->chatRows().loadChats()).at(0).id, QStringLiteral("c1"));
}

TEST_F(ChatListRefreshTest, ALocalReadDuringTheRequestWinsWhileItsTailHolds)
{
    startWith({withLast(QStringLiteral("c1"), 2, QStringLiteral("m1")), withLast(QStringLiteral("c2"), 2, QStringLiteral("m5"))});
    alice->store->refreshSoon();
    const auto running = listCall(1);
    ASSERT_TRUE(runTask(alice->store->markLocalRead(QStringLiteral("c1"))));
    ASSERT_TRUE(runTask(alice->store->markLocalRead(QStringLiteral("c2"))));
    // c1 as it was read; c2 has a newer message the reader never saw.
    exchange->answer(running, 200,
                     encodedList({withLast(QStringLiteral("c1"), 2, QStringLiteral("m1")),
                                  withLast(QStringLiteral("c2"), 3, QStringLiteral("m6"))}));
    runningLoadEnds();
    EXPECT_EQ(shown(QStringLiteral("c1"))->unread, 0);
    EXPECT_EQ(shown(QStringLiteral("c2"))->unread, 3);
}

TEST_F(ChatListRefreshTest, AManualMarkDuringTheRequestWinsAndASettledOlderOneYields)
{
    startWith({chatJSON(QStringLiteral("c1")), chatJSON(QStringLiteral("c2"))});
    // c2: marked and settled before the request, then the server says it is not marked.
    const qint64 older = alice->store->noteManualUnread122(QStringLiteral("c2"));
    runTask(alice->store->updateLocally(QStringLiteral("c2"), [](ChatSummary& c) { c.markedUnread = true; }));
    runTask(alice->store->settleManualUnread122(QStringLiteral("c2"), older,
                                                runTask(alice->store->beginAction084({QStringLiteral("c2")}))));
    alice->store->refreshSoon();
    const auto running = listCall(1);
    alice->store->noteManualUnread122(QStringLiteral("c1"));
    exchange->answer(running, 200, encodedList({chatJSON(QStringLiteral("c1")), chatJSON(QStringLiteral("c2"))}));
    runningLoadEnds();
    EXPECT_TRUE(shown(QStringLiteral("c1"))->markedUnread);
    EXPECT_FALSE(shown(QStringLiteral("c2"))->markedUnread);
}

// The mark comes after the answer was merged, while the list is being stored: the
// answer, asked before the mark, must not take it back.
TEST_F(ChatListRefreshTest, AManualMarkMadeWhileTheAnswerIsStoredStaysShown)
{
    startWith({chatJSON(QStringLiteral("c1"))});
    alice->store->refreshSoon();
    const auto running = listCall(1);
    // The end of this load, awaited as it comes: a refresh() asked once it has ended would
    // be a second load that nobody answers.
    int loadsEnded = 0;
    QObject listening;
    QObject::connect(alice->store.get(), &ChatListStore::refreshRunEnded, &listening, [&] { ++loadsEnded; });
    WorkerHold beforeMerge, beforeSave;
    DatabaseQueue& queue = alice->db->queue();
    auto firstHold = queue.run(beforeMerge.hook());
    beforeMerge.waitUntilHeld();
    const quint64 asked = queue.roundTrips();
    exchange->answer(running, 200, encodedList({chatJSON(QStringLiteral("c1"))}));
    // The load has its answer and waits for the database behind the first hold.
    ASSERT_TRUE(waitUntil([&] { return queue.roundTrips() > asked; }));
    auto secondHold = queue.run(beforeSave.hook());
    const quint64 merging = queue.roundTrips();
    EXPECT_TRUE(beforeMerge.release());
    beforeSave.waitUntilHeld();
    // Merged with no mark known; its save now waits behind the second hold.
    ASSERT_TRUE(waitUntil([&] { return queue.roundTrips() > merging; }));
    alice->store->noteManualUnread122(QStringLiteral("c1"));
    EXPECT_TRUE(beforeSave.release());
    runTask(std::move(firstHold));
    runTask(std::move(secondHold));
    ASSERT_TRUE(waitUntil([&] { return loadsEnded > 0; }));
    ASSERT_NE(shown(QStringLiteral("c1")), nullptr);
    EXPECT_TRUE(shown(QStringLiteral("c1"))->markedUnread);
}

TEST_F(ChatListRefreshTest, AnAvatarChangedDuringTheRequestKeepsItsLocalAddress)
{
    auto withAvatar = [](const QString& id, const QString& url) {
        return withMembers(chatJSON(id), {{QStringLiteral("avatarUrl"), url}});
    };
    startWith({withAvatar(QStringLiteral("c1"), QStringLiteral("/s1.png")), withAvatar(QStringLiteral("c2"), QStringLiteral("/s2.png"))});
    alice->store->refreshSoon();
    const auto running = listCall(1);
    runTask(alice->store->updateAvatar(QStringLiteral("c1"), QStringLiteral("/local.png")));
    exchange->answer(running, 200,
                     encodedList({withAvatar(QStringLiteral("c1"), QStringLiteral("/s1b.png")),
                                  withAvatar(QStringLiteral("c2"), QStringLiteral("/s2b.png"))}));
    runningLoadEnds();
    EXPECT_EQ(shown(QStringLiteral("c1"))->avatarURL, QStringLiteral("/local.png"));
    EXPECT_EQ(shown(QStringLiteral("c2"))->avatarURL, QStringLiteral("/s2b.png"));
    EXPECT_EQ(alice->store->avatarUpdates().value(QStringLiteral("c2")).avatarURL, QStringLiteral("/s2b.png"));
}

TEST_F(ChatListRefreshTest, ANewServerClearDropsTheStoredHistoryAndStopsAnswersInFlight)
{
    startWith({chatJSON(QStringLiteral("c1"))});
    const Date old{Date::now().microsecondsSinceEpoch - 60'000'000};
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"), old)));
    const qint64 intent = alice->store->readIntent121(QStringLiteral("c1"));
    const QString clearedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);

    auto direct = alice->store->refresh();
    const auto clearing = listCall(1);
    alice->store->refreshSoon(); // a second load, on its way while the first is applied
    ASSERT_TRUE(listCall(2));
    exchange->answer(clearing, 200, encodedList({withMembers(chatJSON(QStringLiteral("c1")),
                                                             {{QStringLiteral("clearedAt"), clearedAt}})}));
    runTask(std::move(direct));
    ASSERT_TRUE(waitUntil([&] { return runTask(alice->db->messageRows().loadMessages(QStringLiteral("c1"), 10)).empty(); }));
    EXPECT_EQ(alice->store->readIntent121(QStringLiteral("c1")), intent + 1);
    answerList(2, {chatJSON(QStringLiteral("late"))});
    runningLoadEnds();
    EXPECT_EQ(shownIds(), QStringList({QStringLiteral("c1")}));
}

TEST_F(ChatListRefreshTest, AnEmptyServerListIsPublishedEmptyAndKeepsTheAvatars)
{
    startWith({chatJSON(QStringLiteral("c1"))});
    runTask(alice->store->updateAvatar(QStringLiteral("c1"), QStringLiteral("/a.png")));
    reload({});
    ASSERT_TRUE(alice->store->chats());
    EXPECT_TRUE(alice->store->chats()->empty());
    EXPECT_TRUE(alice->store->avatarUpdates().contains(QStringLiteral("c1")));
}

TEST_F(ChatListRefreshTest, AFailedLoadOnlyClearsTheStoryMarks)
{
    const JSONValue direct = withMembers(chatJSON(QStringLiteral("d1"), 4, QStringLiteral("direct")),
                                         {{QStringLiteral("peerId"), QStringLiteral("u2")},
                                          {QStringLiteral("peerHasStory114"), true}});
    startWith({direct});
    ASSERT_TRUE(shown(QStringLiteral("d1"))->peerHasStory114);
    ChatSummary expected = *shown(QStringLiteral("d1"));
    expected.peerHasStory114 = false;
    alice->store->refreshSoon();
    exchange->fail(listCall(1));
    runningLoadEnds();
    EXPECT_EQ(*shown(QStringLiteral("d1")), expected);
}

TEST_F(ChatListRefreshTest, GroupRowsTakeTheSendersNameFromTheStoredMessages)
{
    runTask(alice->store->start());
    ChatMessage named = storedMessage(QStringLiteral("m1"), QStringLiteral("g1"), QStringLiteral("u2"), Date::now());
    named.senderName = QStringLiteral("Борис");
    runTask(alice->db->messageRows().upsert(named));
    answerList(0, {withLast(QStringLiteral("g1"), 1, QStringLiteral("m1")),
                   withLast(QStringLiteral("g2"), 1, QStringLiteral("m2"), QStringLiteral("u3"))});
    runningLoadEnds();
    EXPECT_EQ(shown(QStringLiteral("g1"))->lastSenderName, QStringLiteral("Борис"));
    EXPECT_EQ(shown(QStringLiteral("g2"))->lastSenderName, std::nullopt);
    EXPECT_EQ(alice->inbox->warmed.back().second, alice->session());
}

// A load takes a sender's name the stored messages no longer give from the row shown
// for the chat, found at its place or, once the list moved, by its id.
TEST_F(ChatListRefreshTest, ASendersNameTheStoreNoLongerGivesIsKeptFromTheShownRow)
{
    const QString g1 = QStringLiteral("g1"), g2 = QStringLiteral("g2"), g3 = QStringLiteral("g3");
    runTask(alice->store->start());
    ChatMessage named = storedMessage(QStringLiteral("m1"), g1, QStringLiteral("u2"), Date::now());
    named.senderName = QStringLiteral("Борис");
    runTask(alice->db->messageRows().upsert(named));
    answerList(0, {withLast(g1, 1, QStringLiteral("m1")), withLast(g2, 1, QStringLiteral("m2"), QStringLiteral("u3"))});
    runningLoadEnds();
    ASSERT_EQ(shown(g1)->lastSenderName, QStringLiteral("Борис"));
    runTask(alice->db->messageRows().deleteMessages(g1));

    struct Load {
        const char* name;
        std::vector<JSONValue> list;
        std::optional<QString> expected;
    };
    const Load loads[] = {
        {"in place", {withLast(g1, 1, QStringLiteral("m1")), withLast(g2, 1, QStringLiteral("m2"), QStringLiteral("u3"))},
         QStringLiteral("Борис")},
        {"moved", {withLast(g2, 1, QStringLiteral("m2"), QStringLiteral("u3")), withLast(g1, 2, QStringLiteral("m1"))},
         QStringLiteral("Борис")},
        {"after a new chat", {withLast(g3, 0, QStringLiteral("m3")), withLast(g2, 1, QStringLiteral("m2"), QStringLiteral("u3")),
                              withLast(g1, 2, QStringLiteral("m1"))},
         QStringLiteral("Борис")},
        {"another sender", {withLast(g3, 0, QStringLiteral("m3")), withLast(g2, 1, QStringLiteral("m2"), QStringLiteral("u3")),
                            withLast(g1, 2, QStringLiteral("m4"), QStringLiteral("u3"))},
         std::nullopt},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.name);
        reload(load.list);
        ASSERT_NE(shown(g1), nullptr);
        EXPECT_EQ(shown(g1)->lastSenderName, load.expected);
    }
}

// After every load each shown row's avatar is among the store's entries and remembered
// for the chat: also for rows equal to the ones shown before, when what was shown came
// from the database or an avatar changed locally in between.
TEST_F(ChatListRefreshTest, EveryLoadLeavesEachShownAvatarRemembered)
{
    auto withAvatar = [](const QString& id, const QString& url) {
        return withMembers(chatJSON(id), {{QStringLiteral("avatarUrl"), url}});
    };
    const QString c1 = QStringLiteral("c1"), c2 = QStringLiteral("c2"), c3 = QStringLiteral("c3");
    auto stored = [](const QString& id, const QString& url) {
        ChatSummary row = summary(id);
        row.avatarURL = url;
        return row;
    };
    // What the last sign-in stored is shown first.
    runTask(alice->db->chatRows().saveChats({stored(c1, QStringLiteral("/1")), stored(c2, QStringLiteral("/2"))}));
    const auto check = [&] {
        ASSERT_TRUE(alice->store->chats());
        alice->cache->drain();
        for (const ChatSummary& row : *alice->store->chats()) {
            SCOPED_TRACE(row.id.toStdString());
            EXPECT_EQ(alice->store->avatarUpdates().value(row.id).avatarURL, row.avatarURL);
            const std::optional<ChatAvatarUpdate> remembered = alice->chats->members.rememberedAvatar(row.id);
            ASSERT_TRUE(remembered);
            EXPECT_EQ(remembered->avatarURL, row.avatarURL);
        }
    };
    startWith({withAvatar(c1, QStringLiteral("/1")), withAvatar(c2, QStringLiteral("/2"))});
    check();

    struct Load {
        const char* name;
        std::function<void()> before;
        std::vector<JSONValue> list;
    };
    const Load loads[] = {
        {"unchanged", {}, {withAvatar(c1, QStringLiteral("/1")), withAvatar(c2, QStringLiteral("/2"))}},
        {"one changed in place", {}, {withAvatar(c1, QStringLiteral("/1")), withAvatar(c2, QStringLiteral("/2b"))}},
        {"moved and one added", {}, {withAvatar(c3, QStringLiteral("/3")), withAvatar(c2, QStringLiteral("/2b")),
                                     withAvatar(c1, QStringLiteral("/1"))}},
        {"the server's again after a local change",
         [&] { runTask(alice->store->updateAvatar(c2, QStringLiteral("/local"))); },
         {withAvatar(c3, QStringLiteral("/3")), withAvatar(c2, QStringLiteral("/2b")), withAvatar(c1, QStringLiteral("/1"))}},
    };
    for (const Load& load : loads) {
        SCOPED_TRACE(load.name);
        if (load.before)
            load.before();
        reload(load.list);
        check();
    }
}

// A start finds the avatar entries the last one left: the first load dates those it
// finds unchanged and saves only the others again.
TEST_F(ChatListRefreshTest, ALaterStartSavesOnlyTheAvatarEntriesThatChanged)
{
    auto withAvatar = [](const QString& id, const QString& url) {
        return withMembers(chatJSON(id), {{QStringLiteral("avatarUrl"), url}});
    };
    const QString c1 = QStringLiteral("c1"), c2 = QStringLiteral("c2");
    const auto entryInode = [&](const QString& chatId) -> quint64 {
        const QString file = QDir(folder.path()).filePath(QStringLiteral("cache")) + QLatin1Char('/')
            + JSONDiskCache::fileName(QStringLiteral("u1")) + QLatin1Char('/')
            + JSONDiskCache::fileName(APIClient::cacheKey(QStringLiteral("/chats/") + chatId + QStringLiteral("/avatar"), {}))
            + QStringLiteral(".json");
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
    };
    startWith({withAvatar(c1, QStringLiteral("/1")), withAvatar(c2, QStringLiteral("/2"))});
    alice->cache->drain();
    const quint64 first = entryInode(c1), second = entryInode(c2);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);

    // The program ends and starts again over the same folder.
    alice->endStore();
    alice.reset();
    exchange = std::make_shared<HeldExchange>();
    alice = std::make_unique<ListDevice>(exchange, folder.path());
    alice->signIn(QStringLiteral("u1"), {QStringLiteral("access-1"), QStringLiteral("refresh-1")});
    alice->makeStore();
    startWith({withAvatar(c1, QStringLiteral("/1")), withAvatar(c2, QStringLiteral("/2b"))});
    alice->cache->drain();
    EXPECT_EQ(entryInode(c1), first);
    EXPECT_NE(entryInode(c2), second);
    EXPECT_EQ(alice->chats->members.rememberedAvatar(c1)->avatarURL, QStringLiteral("/1"));
    EXPECT_EQ(alice->chats->members.rememberedAvatar(c2)->avatarURL, QStringLiteral("/2b"));
}

// A start shows the stored rows, then the answer's: a chat the answer brings unchanged
// keeps the texts of the row shown, which the chat list's rows hold too, instead of a
// second copy of them; a changed one shows the answer's.
TEST_F(ChatListRefreshTest, AChatAnsweredUnchangedKeepsTheShownRowsTexts)
{
    const QString c1 = QStringLiteral("c1"), c2 = QStringLiteral("c2"), c3 = QStringLiteral("c3");
    startWith({chatJSON(c1), chatJSON(c2), chatJSON(c3)});
    // A store made again over the same database: a later start.
    alice->endStore();
    alice->makeStore();
    const size_t n = listCalls();
    runTask(alice->store->start());
    ASSERT_TRUE(waitUntil([&] { return alice->store->chats().has_value(); }));
    const std::vector<ChatSummary> stored = *alice->store->chats();
    ASSERT_EQ(stored.size(), 3u);

    const JSONValue renamed = withMembers(chatJSON(c2), {{QStringLiteral("title"), QStringLiteral("Дача")}});
    answerList(n, {chatJSON(c1), renamed, chatJSON(c3)});
    runningLoadEnds();
    ASSERT_TRUE(alice->store->chats());
    const std::vector<ChatSummary>& shown = *alice->store->chats();
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i : {size_t(0), size_t(2)}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown[i], stored[i]);
        EXPECT_TRUE(shown[i].id.isSharedWith(stored[i].id));
        EXPECT_TRUE(shown[i].title->isSharedWith(*stored[i].title));
    }
    EXPECT_EQ(shown[1], *ChatSummary::fromJSON(renamed));
    EXPECT_EQ(runTask(alice->db->chatRows().loadChats()), shown);
}

} // namespace
} // namespace qelt::test
