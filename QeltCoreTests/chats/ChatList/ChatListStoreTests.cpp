// The store's state, start and reset, its badge and simple queries.

#include "ChatListFixture.h"
#include "ChatStore/ChatRows.h"

#include "Chats/ChatKind.h"
#include "Harness/WorkerHold.h"

namespace qelt::test {
namespace {

using ChatListStartTest = HeldListTest;

TEST_F(ChatListStartTest, BadgeIsAbsentBeforeAnyListAndZeroForAnEmptyOne)
{
    EXPECT_EQ(alice->store->appBadgeCount(), std::nullopt);
    startWith({});
    ASSERT_TRUE(alice->store->chats());
    EXPECT_TRUE(alice->store->chats()->empty());
    EXPECT_EQ(alice->store->appBadgeCount(), 0);
}

TEST_F(ChatListStartTest, SectionsNeverCountTowardsTheBadge)
{
    struct Case {
        const char* systemKey;
        bool counts;
    };
    const Case cases[] = {{"events", false}, {"announcements", false}, {"voting", false}, {"news", true}, {nullptr, true}};
    std::vector<JSONValue> list;
    qint64 expected = 0;
    int n = 0;
    for (const Case& c : cases) {
        std::vector<JSONObject::Member> members = {{QStringLiteral("id"), QStringLiteral("c%1").arg(++n)},
                                                    {QStringLiteral("unread"), 10 * n}};
        if (c.systemKey)
            members.emplace_back(QStringLiteral("systemKey"), QString::fromUtf8(c.systemKey));
        list.push_back(JSONValue(JSONObject(std::move(members))));
        if (c.counts)
            expected += 10 * n;
    }
    startWith(list);
    EXPECT_EQ(alice->store->appBadgeCount(), expected);
}

TEST_F(ChatListStartTest, StartOnAnEmptyDatabaseWaitsForTheServerList)
{
    runTask(alice->store->start());
    EXPECT_FALSE(alice->store->chats());
    ASSERT_EQ(alice->inbox->warmed.size(), 1u);
    EXPECT_TRUE(alice->inbox->warmed[0].first.empty());
    EXPECT_FALSE(alice->inbox->warmed[0].second);
    answerList(0, {chatJSON(QStringLiteral("c1"), 2)});
    runningLoadEnds();
    ASSERT_TRUE(alice->store->chats());
    EXPECT_EQ(alice->store->chats()->at(0).id, QStringLiteral("c1"));
    EXPECT_EQ(alice->store->appBadgeCount(), 2);
}

TEST_F(ChatListStartTest, StartPublishesTheStoredListAndFavouritesOfTheOwner)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("c1"), 1), summary(QStringLiteral("c2"))}));
    runTask(alice->db->chatRows().setFavorite({QStringLiteral("c2")}, true));
    SignalCount favourites(alice->store.get(), &ChatListStore::favoritesChanged);

    runTask(alice->store->start());
    ASSERT_TRUE(alice->store->chats());
    EXPECT_EQ(alice->store->chats()->size(), 2u);
    EXPECT_EQ(alice->store->favorites(), QSet<QString>({QStringLiteral("c2")}));
    EXPECT_EQ(favourites.count, 1);
    ASSERT_EQ(alice->inbox->warmed.size(), 1u);
    EXPECT_EQ(alice->inbox->warmed[0].first.size(), 2u);
    EXPECT_TRUE(listCall(0));
}

TEST_F(ChatListStartTest, StartForAnotherOwnerWipesTheFormerAccountsRows)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u9")));
    runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("old"))}));
    runTask(alice->store->start());
    EXPECT_FALSE(alice->store->chats());
    EXPECT_TRUE(runTask(alice->db->chatRows().loadChats()).empty());
}

// A sign-out while the database answers: nothing of that sign-in is published or asked for.
TEST_F(ChatListStartTest, SignOutDuringStartPublishesNothing)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("c1"), 1)}));
    runTask(alice->db->chatRows().setFavorite({QStringLiteral("c1")}, true));
    // The database is busy, so start() is surely waiting for it when the sign-out comes.
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    auto starting = alice->store->start();
    alice->signOut();
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    runTask(std::move(starting));
    EXPECT_FALSE(alice->store->chats());
    EXPECT_TRUE(alice->store->favorites().isEmpty());
    EXPECT_EQ(listCalls(), 0u);
}

// The stored rows read ahead of the start, while the sign-in waits: the start shows them
// only when they are its owner's and the database was neither claimed nor wiped since.
TEST_F(ChatListStartTest, AStartTakesTheRowsReadAheadOnlyWhenTheyAreStillItsOwners)
{
    enum class Between { nothing, wipe, claimByAnother };
    struct Case {
        const char* name;
        const char* storedOwner; // whose rows the database holds when the read is made
        const char* readFor;
        Between between;
        bool shown; // the stored rows and favourite published
    };
    const Case cases[] = {
        {"the owner's rows", "u1", "u1", Between::nothing, true},
        {"read for another user", "u2", "u2", Between::nothing, false},
        {"another owner's rows", "u9", "u1", Between::nothing, false},
        {"a wipe since the read", "u1", "u1", Between::wipe, false},
        {"a claim since the read", "u1", "u1", Between::claimByAnother, false},
    };
    size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alice->store.reset();
        runTask(alice->db->prepareAccount(QString::fromUtf8(c.storedOwner)));
        runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("c1"), 1), summary(QStringLiteral("c2"))}));
        runTask(alice->db->chatRows().setFavorite({QStringLiteral("c2")}, true));
        auto ahead = ChatListStore::readAhead(*alice->db, QString::fromUtf8(c.readFor));
        if (c.between == Between::wipe) {
            EXPECT_TRUE(runTask(alice->db->clear()));
        } else if (c.between == Between::claimByAnother) {
            // Another sign-in's claim wipes the rows; the start's own claim takes the empty tables.
            EXPECT_TRUE(runTask(alice->db->prepareAccount(QStringLiteral("u5"))));
        }
        alice->makeStore();
        alice->store->takeStartRead(std::move(ahead));
        runTask(alice->store->start());
        if (c.shown) {
            ASSERT_TRUE(alice->store->chats());
            EXPECT_EQ(alice->store->chats()->size(), 2u);
            EXPECT_EQ(alice->store->favorites(), QSet<QString>({QStringLiteral("c2")}));
        } else {
            EXPECT_FALSE(alice->store->chats());
            EXPECT_TRUE(alice->store->favorites().isEmpty());
        }
        // Whatever was read ahead, the database is the owner's after the start.
        EXPECT_EQ(runTask(alice->db->chatRows().loadChatsOf(QStringLiteral("u1"))).has_value(), true);
        EXPECT_EQ(runTask(alice->db->chatRows().loadChats()).size(), c.shown ? 2u : 0u);
        ASSERT_TRUE(alice->inbox);
        ASSERT_FALSE(alice->inbox->warmed.empty());
        EXPECT_EQ(alice->inbox->warmed.back().first.size(), c.shown ? 2u : 0u);
        // The start's load, answered so that it ends with its store.
        answerList(asked++, {});
        runningLoadEnds();
    }
}

// Rows read ahead show as the start begins, without waiting for its claim, which still
// claims the database for the owner.
TEST_F(ChatListStartTest, RowsReadAheadShowWithoutWaitingForTheClaim)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("c1"), 1)}));
    alice->store->takeStartRead(ChatListStore::readAhead(*alice->db, QStringLiteral("u1")));
    // Answered once a later access has run.
    runTask(alice->db->queue().run([] {}));
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    auto starting = alice->store->start();
    ASSERT_TRUE(alice->store->chats()) << "waited for the database";
    EXPECT_EQ(alice->store->chats()->size(), 1u);
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    runTask(std::move(starting));
    EXPECT_TRUE(runTask(alice->db->chatRows().loadChatsOf(QStringLiteral("u1"))).has_value());
}

// A sign-out while the start waits for the rows read ahead: nothing of that sign-in is
// published or asked for.
TEST_F(ChatListStartTest, SignOutDuringAStartWithRowsReadAheadPublishesNothing)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("c1"), 1)}));
    runTask(alice->db->chatRows().setFavorite({QStringLiteral("c1")}, true));
    // The database is busy, so the read ahead has not answered when the start asks for it.
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    alice->store->takeStartRead(ChatListStore::readAhead(*alice->db, QStringLiteral("u1")));
    auto starting = alice->store->start();
    alice->signOut();
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    runTask(std::move(starting));
    EXPECT_FALSE(alice->store->chats());
    EXPECT_TRUE(alice->store->favorites().isEmpty());
    EXPECT_EQ(listCalls(), 0u);
}

// The account's scope ends first at a sign-out, while the tokens are still there: a start
// waiting on the database then publishes nothing and asks for no list, whether or not it
// took rows read ahead.
TEST_F(ChatListStartTest, AStartWaitingWhenTheAccountEndsPublishesNothing)
{
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "rows read ahead" : "rows read by the start");
        const size_t before = listCalls();
        alice->signIn(QStringLiteral("u1"), {QStringLiteral("a1"), QStringLiteral("r1")});
        runTask(alice->db->prepareAccount(QStringLiteral("u1")));
        runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("c1"), 1)}));
        runTask(alice->db->chatRows().setFavorite({QStringLiteral("c1")}, true));
        WorkerHold hold;
        auto holding = alice->db->queue().run(hold.hook());
        hold.waitUntilHeld();
        if (readAhead)
            alice->store->takeStartRead(ChatListStore::readAhead(*alice->db, QStringLiteral("u1")));
        auto starting = alice->store->start();
        alice->account->end();
        EXPECT_TRUE(hold.release());
        runTask(std::move(holding));
        runTask(std::move(starting));
        EXPECT_FALSE(alice->store->chats());
        EXPECT_TRUE(alice->store->favorites().isEmpty());
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(listCalls(), before);
    }
}

// A view that asks for the list while the start reads the database gets the start's
// load, the one that comes after the stored rows are shown; a sign-out meanwhile ends
// the wait with nothing asked.
TEST_F(ChatListStartTest, ARefreshDuringStartWaitsForItAndTakesItsLoad)
{
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "signed out meanwhile" : "signed in");
        const size_t before = listCalls();
        runTask(alice->db->prepareAccount(QStringLiteral("u1")));
        runTask(alice->db->chatRows().saveChats({summary(QStringLiteral("c1"), 1)}));
        WorkerHold hold;
        auto holding = alice->db->queue().run(hold.hook());
        hold.waitUntilHeld();
        auto starting = alice->store->start();
        auto refreshing = alice->store->refresh();
        if (signOut) {
            alice->signOut();
            alice->store->reset();
        }
        EXPECT_TRUE(hold.release());
        runTask(std::move(holding));
        runTask(std::move(starting));
        if (signOut) {
            runTask(std::move(refreshing));
            for (int i = 0; i < 50; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(listCalls(), before);
            EXPECT_FALSE(alice->store->chats());
            continue;
        }
        ASSERT_TRUE(alice->store->chats());
        EXPECT_EQ(alice->store->chats()->at(0).id, QStringLiteral("c1"));
        answerList(before, {chatJSON(QStringLiteral("c2"))});
        runTask(std::move(refreshing));
        ASSERT_TRUE(alice->store->chats());
        EXPECT_EQ(alice->store->chats()->at(0).id, QStringLiteral("c2"));
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(listCalls(), before + 1);
    }
}

TEST_F(ChatListStartTest, ResetEmptiesEverythingAndStopsTypingTimers)
{
    startWith({chatJSON(QStringLiteral("c1"), 1)});
    alice->store->applyTyping(ListTyping{QStringLiteral("c1"), QStringLiteral("Борис"), QStringLiteral("u2"), true});
    runTask(alice->store->updateAvatar(QStringLiteral("c1"), QStringLiteral("/a.png")));
    ASSERT_EQ(alice->timers.alive(), 1);
    SignalCount chats(alice->store.get(), &ChatListStore::chatsChanged);
    SignalCount typing(alice->store.get(), &ChatListStore::typingChanged);

    alice->store->reset();
    EXPECT_FALSE(alice->store->chats());
    EXPECT_EQ(alice->store->appBadgeCount(), std::nullopt);
    EXPECT_TRUE(alice->store->avatarUpdates().isEmpty());
    EXPECT_TRUE(alice->store->favorites().isEmpty());
    EXPECT_TRUE(alice->store->typing().isEmpty());
    EXPECT_EQ(chats.count, 1);
    EXPECT_EQ(typing.count, 1);
    EXPECT_EQ(alice->timers.alive(), 0);
    EXPECT_EQ(alice->inbox->resets, 1);
    EXPECT_EQ(alice->push->resets, 1);
}

// The load dropped by the reset still ends once its answer comes, with nothing of it shown
// or stored, and without ending the load asked since.
TEST_F(ChatListStartTest, AListAnswerAskedBeforeResetIsNeverApplied)
{
    runTask(alice->store->start());
    const auto call = listCall(0);
    const std::optional<quint64> dropped = alice->store->refreshingRun();
    ASSERT_TRUE(dropped);
    alice->store->reset();
    alice->store->refreshSoon();
    const std::optional<quint64> later = alice->store->refreshingRun();
    ASSERT_TRUE(later);
    ASSERT_NE(*later, *dropped);
    std::vector<quint64> ended;
    QObject listening;
    QObject::connect(alice->store.get(), &ChatListStore::refreshRunEnded, &listening,
                     [&](quint64 run) { ended.push_back(run); });

    exchange->answer(call, 200, encodedList({chatJSON(QStringLiteral("c1"), 3)}));
    ASSERT_TRUE(waitUntil([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<quint64>{*dropped});
    EXPECT_FALSE(alice->store->chats());
    EXPECT_EQ(alice->store->appBadgeCount(), std::nullopt);
    EXPECT_TRUE(runTask(alice->db->chatRows().loadChats()).empty());
    EXPECT_EQ(alice->store->refreshingRun(), later);

    // The later load shows its own answer.
    answerList(1, {});
    runningLoadEnds();
    EXPECT_EQ(ended, (std::vector<quint64>{*dropped, *later}));
    ASSERT_TRUE(alice->store->chats());
    EXPECT_TRUE(alice->store->chats()->empty());
    EXPECT_TRUE(runTask(alice->db->chatRows().loadChats()).empty());
}

TEST_F(ChatListStartTest, IsDirectRoomLooksAtTheListThenTheDatabase)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u1")));
    ChatSummary stored = summary(QStringLiteral("d-stored"));
    stored.type = QStringLiteral("direct");
    stored.peerId = QStringLiteral("u2");
    runTask(alice->db->chatRows().saveChats({stored}));
    EXPECT_TRUE(runTask(alice->store->isDirectRoom(QStringLiteral("d-stored"))));
    EXPECT_FALSE(runTask(alice->store->isDirectRoom(QStringLiteral("nowhere"))));

    JSONValue direct = JSONValue::object({{QStringLiteral("id"), QStringLiteral("d-shown")},
                                          {QStringLiteral("type"), QStringLiteral("direct")},
                                          {QStringLiteral("peerId"), QStringLiteral("u3")}});
    startWith({direct, chatJSON(QStringLiteral("g1"))});
    EXPECT_TRUE(runTask(alice->store->isDirectRoom(QStringLiteral("d-shown"))));
    EXPECT_FALSE(runTask(alice->store->isDirectRoom(QStringLiteral("g1"))));
}

TEST(ChatKindTest, PersonalSectionAndChatsTab)
{
    struct Case {
        const char* type;
        const char* systemKey;
        const char* familyId;
        bool personal;
        bool section;
    };
    const Case cases[] = {
        {"group", nullptr, nullptr, true, false}, {"group", nullptr, "f1", false, false},
        {"family", nullptr, nullptr, false, false}, {"direct", nullptr, "f1", true, false},
        {"private", nullptr, nullptr, true, false}, {"group", "events", nullptr, false, true},
        {"group", "voting", nullptr, false, true}, {"group", "announcements", nullptr, false, true},
        {"direct", "news", nullptr, false, false},
    };
    for (const Case& c : cases) {
        ChatSummary chat;
        chat.id = QStringLiteral("c");
        chat.type = QString::fromUtf8(c.type);
        if (c.systemKey)
            chat.systemKey = QString::fromUtf8(c.systemKey);
        if (c.familyId)
            chat.familyId = QString::fromUtf8(c.familyId);
        SCOPED_TRACE(std::string(c.type) + "/" + (c.systemKey ? c.systemKey : "-") + "/" + (c.familyId ? c.familyId : "-"));
        EXPECT_EQ(ChatKind::isPersonal(chat), c.personal);
        EXPECT_EQ(ChatKind::isSection(chat), c.section);
        EXPECT_EQ(ChatKind::isChatsTab(chat), c.systemKey == nullptr);
    }
}

} // namespace
} // namespace qelt::test
