// Local reads with their tails, and manual unread marks.

#include "ChatListFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"

#include "Harness/WorkerHold.h"

namespace qelt::test {
namespace {

// Takes alice's store through local reads and manual unread marks, and compares the list it shows
// with the rows the database holds. A read has two steps: beginReadIntent121 takes a tail, and
// markLocalRead applies it, answering false when something newer came in between. A mark is noted
// first and settled later, with a ticket from beginAction084. The fixture starts c1 at 3 unread
// and c2 at 1, so a refused read shows as an unchanged 3. The tests that need a fixed order of
// database work occupy the worker first, queue the work, then let it go.
class ChatListReadsTest : public HeldListTest {
protected:
    // The message is written straight to the database once the list is loaded: c1's tail then has
    // an id to know, while its row still counts 3.
    ChatListReadsTest()
    {
        startWith({chatJSON(QStringLiteral("c1"), 3), chatJSON(QStringLiteral("c2"), 1)});
        runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"),
                                                Date::now())));
    }
    // Needs a loaded list, since chats() is dereferenced unchecked; startWith provides it. The
    // answer -1 tells a missing chat from a read one, which gives 0.
    qint64 shownUnread(const QString& id)
    {
        for (const ChatSummary& c : *alice->store->chats())
            if (c.id == id)
                return c.unread;
        return -1;
    }
    // Loads the rows afresh instead of asking the store, so a change that was shown but not
    // stored, or the reverse, comes out as a difference from shownUnread.
    qint64 storedUnread(const QString& id)
    {
        for (const ChatSummary& c : runTask(alice->db->chatRows().loadChats()))
            if (c.id == id)
                return c.unread;
        return -1;
    }
    // Not a plain getter: taking a tail makes an earlier one of the same chat stale, so a test
    // must call it exactly where the reader is meant to look.
    std::optional<ChatReadTail121> begin(const QString& id) { return runTask(alice->store->beginReadIntent121(id)); }
    // The short form, without session, generation and user. Tests that set a read against a
    // sign-out or a newer mark pass these themselves.
    bool read(const QString& id, std::optional<ChatReadTail121> tail)
    {
        return runTask(alice->store->markLocalRead(id, std::move(tail)));
    }
    // A ticket is current only until the next one for the same chat is taken, so calling this
    // twice is itself a step of a test.
    ChatListStore::ActionTicket084 ticket(const QString& id)
    {
        return runTask(alice->store->beginAction084({id}));
    }
};

TEST_F(ChatListReadsTest, AReadWithItsTailMarksTheChatReadInTheDatabaseAndTheList)
{
    const auto tail = begin(QStringLiteral("c1"));
    ASSERT_TRUE(tail);
    // The tail names the messages the reader could have seen; m1 is there because the constructor
    // stored it.
    EXPECT_TRUE(tail->knownIDs.contains(QStringLiteral("m1")));
    EXPECT_TRUE(read(QStringLiteral("c1"), tail));
    EXPECT_EQ(shownUnread(QStringLiteral("c1")), 0);
    EXPECT_EQ(storedUnread(QStringLiteral("c1")), 0);
    EXPECT_TRUE(alice->store->hasConfirmedRead121(QStringLiteral("c1")));
}

TEST_F(ChatListReadsTest, TheFirstOfTwoReadsInARowIsRefused)
{
    const auto first = begin(QStringLiteral("c1"));
    const auto second = begin(QStringLiteral("c1"));
    // Nothing about the chat changed between the two tails. The second one alone makes the first
    // stale, so the count stays at 3 until the second is used.
    EXPECT_FALSE(read(QStringLiteral("c1"), first));
    EXPECT_EQ(shownUnread(QStringLiteral("c1")), 3);
    EXPECT_TRUE(read(QStringLiteral("c1"), second));
}

TEST_F(ChatListReadsTest, AMessageTheReaderDidNotSeeKeepsTheChatUnread)
{
    // In the database: a server message that arrived after the tail was taken.
    auto tail = begin(QStringLiteral("c1"));
    // Dated 1,000,000 microseconds, one second, ahead so that m2 is clearly later than m1. The row
    // still counts 3, so only the stored message can refuse the read.
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m2"), QStringLiteral("c1"), QStringLiteral("u2"),
                                            Date{Date::now().microsecondsSinceEpoch + 1000000})));
    EXPECT_FALSE(read(QStringLiteral("c1"), tail));
    EXPECT_EQ(shownUnread(QStringLiteral("c1")), 3);
    EXPECT_EQ(storedUnread(QStringLiteral("c1")), 3);

    // In the list: the row counts more unread than the tail saw.
    tail = begin(QStringLiteral("c1"));
    // The new tail was taken with m2 already stored, so here the refusal must come from the row
    // alone: 4 unread against the 3 the tail saw.
    runTask(alice->store->updateLocally(QStringLiteral("c1"), [](ChatSummary& c) { c.unread = 4; }));
    EXPECT_FALSE(read(QStringLiteral("c1"), tail));
    EXPECT_EQ(shownUnread(QStringLiteral("c1")), 4);
}

TEST_F(ChatListReadsTest, AReadOfAChatNobodyKnowsIsAppliedAndChangesNothingVisible)
{
    SignalCount chats(alice->store.get(), &ChatListStore::chatsChanged);
    // Without a tail there is nothing to compare, and the read is accepted. It is still not
    // remembered as confirmed, because no row has this id.
    EXPECT_TRUE(runTask(alice->store->markLocalRead(QStringLiteral("nowhere"))));
    EXPECT_EQ(chats.count, 0);
    EXPECT_FALSE(alice->store->hasConfirmedRead121(QStringLiteral("nowhere")));
}

TEST_F(ChatListReadsTest, TheOldestOfMoreThan512ConfirmedReadsIsForgotten)
{
    std::vector<JSONValue> list;
    // The inclusive bound makes one chat more than the limit: r0 to r512 are 513 chats for 512
    // places.
    for (int i = 0; i <= ChatListStore::confirmedReadLimit; ++i)
        list.push_back(chatJSON(QStringLiteral("r%1").arg(i), 1));
    alice->store->refreshSoon();
    answerList(1, list);
    runningLoadEnds();
    for (int i = 0; i <= ChatListStore::confirmedReadLimit; ++i)
        ASSERT_TRUE(runTask(alice->store->markLocalRead(QStringLiteral("r%1").arg(i))));
    EXPECT_EQ(alice->store->confirmedReadCount121(), ChatListStore::confirmedReadLimit);
    // The reads were made in order of number, so the 513th pushes out r0 and nothing else.
    EXPECT_FALSE(alice->store->hasConfirmedRead121(QStringLiteral("r0")));
    EXPECT_TRUE(alice->store->hasConfirmedRead121(QStringLiteral("r1")));
    EXPECT_TRUE(alice->store->hasConfirmedRead121(QStringLiteral("r512")));
}

TEST_F(ChatListReadsTest, PendingMarksAreNeverTrimmedOnlySettledOnes)
{
    // Noting a mark needs no row in the list, and 600 pending marks all stay although that is over
    // the limit.
    for (int i = 0; i < 600; ++i)
        alice->store->noteManualUnread122(QStringLiteral("u%1").arg(i));
    EXPECT_EQ(alice->store->manualUnreadCount122(), 600);
    // Settling makes u0 to u99 eligible for trimming. The count falls from 600 to the limit, and
    // the loop at the end checks that the 500 marks still pending, u100 to u599, are all there.
    for (int i = 0; i < 100; ++i) {
        const QString id = QStringLiteral("u%1").arg(i);
        runTask(alice->store->settleManualUnread122(id, alice->store->readIntent121(id), ticket(id)));
    }
    EXPECT_EQ(alice->store->manualUnreadCount122(), ChatListStore::manualUnreadLimit);
    for (int i = 100; i < 600; ++i)
        ASSERT_TRUE(alice->store->manualUnread122(QStringLiteral("u%1").arg(i))->pending);
}

TEST_F(ChatListReadsTest, ASettleWhoseTicketIsNoLongerCurrentDropsTheMark)
{
    const qint64 intent = alice->store->noteManualUnread122(QStringLiteral("c1"));
    EXPECT_TRUE(alice->store->isUnreadMarkCurrent122(QStringLiteral("c1"), intent));
    const auto older = ticket(QStringLiteral("c1"));
    // Taken only for its effect: it makes the older ticket stale before the settle uses it.
    ticket(QStringLiteral("c1"));
    runTask(alice->store->settleManualUnread122(QStringLiteral("c1"), intent, older));
    EXPECT_FALSE(alice->store->manualUnread122(QStringLiteral("c1")));
}

TEST_F(ChatListReadsTest, ASettledMarkTakesTheRowsFlag)
{
    const qint64 intent = alice->store->noteManualUnread122(QStringLiteral("c2"));
    // The row must carry the flag before the settle, because the settled mark takes its value from
    // the row; marked is then true and pending false.
    runTask(alice->store->updateLocally(QStringLiteral("c2"), [](ChatSummary& c) { c.markedUnread = true; }));
    runTask(alice->store->settleManualUnread122(QStringLiteral("c2"), intent, ticket(QStringLiteral("c2"))));
    const auto mark = alice->store->manualUnread122(QStringLiteral("c2"));
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->pending);
    EXPECT_TRUE(mark->marked);
    // A read afterwards drops the mark.
    EXPECT_TRUE(runTask(alice->store->markLocalRead(QStringLiteral("c2"))));
    EXPECT_FALSE(alice->store->manualUnread122(QStringLiteral("c2")));
}

TEST_F(ChatListReadsTest, ASignOutWhileTheReadWaitsForTheDatabaseReadsNothing)
{
    const auto tail = begin(QStringLiteral("c1"));
    // Read before the sign-out, so the queued read carries the generation it was begun under and
    // can be told from a later one.
    const qint64 generation = alice->generation();
    // The hold keeps the worker busy, so the read is surely still queued when the sign-out
    // happens. Without it the read could finish first and rightly succeed.
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    auto reading = alice->store->markLocalRead(QStringLiteral("c1"), tail, alice->session(), generation,
                                               QStringLiteral("u1"));
    alice->signOut();
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    EXPECT_FALSE(runTask(std::move(reading)));
    EXPECT_EQ(shownUnread(QStringLiteral("c1")), 3);
    EXPECT_EQ(storedUnread(QStringLiteral("c1")), 3);
}

// The user marks the chat unread while an earlier read of it waits for the database:
// the read, done there first, must not take the newer mark back.
TEST_F(ChatListReadsTest, AnUnreadMarkMadeWhileTheReadWaitsForTheDatabaseStays)
{
    const auto tail = begin(QStringLiteral("c1"));
    const qint64 generation = alice->generation();
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    auto reading = alice->store->markLocalRead(QStringLiteral("c1"), tail, alice->session(), generation,
                                               QStringLiteral("u1"));
    // Noted after the tail was taken and while the read is still queued. The read reaches the
    // database before the marking does, so it has to notice the newer intent, not the stored flag.
    const qint64 intent = alice->store->noteManualUnread122(QStringLiteral("c1"));
    auto marking = alice->store->updateLocally(QStringLiteral("c1"), [](ChatSummary& c) { c.markedUnread = true; });
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    EXPECT_FALSE(runTask(std::move(reading)));
    runTask(std::move(marking));
    EXPECT_TRUE(alice->store->isUnreadMarkCurrent122(QStringLiteral("c1"), intent));
    bool marked = false;
    for (const ChatSummary& c : *alice->store->chats())
        if (c.id == QStringLiteral("c1"))
            marked = c.markedUnread;
    EXPECT_TRUE(marked);
    EXPECT_FALSE(alice->store->hasConfirmedRead121(QStringLiteral("c1")));
}

TEST_F(ChatListReadsTest, AReadConfirmedWhileAListLoadIsOnItsWayStaysShownAndTheNextLoadStoresIt)
{
    const auto tail = begin(QStringLiteral("c1"));
    alice->store->refreshSoon();
    const auto loading = listCall(1);
    ASSERT_TRUE(loading);
    // The read and the load's answer wait for the database together, the read first:
    // the load takes its answer before the read is confirmed and stores and shows it
    // around the confirmation.
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    auto reading = alice->store->markLocalRead(QStringLiteral("c1"), tail);
    // Taken before the answer is given, since only a drop below this number shows that the
    // exchange has released the call.
    const long waiting = loading.use_count();
    // The answer still says 3 unread for c1, as a server that has not heard of the read would.
    // Stored as it is, it would undo the read.
    exchange->answer(loading, 200, encodedList({chatJSON(QStringLiteral("c1"), 3), chatJSON(QStringLiteral("c2"), 1)}));
    // The exchange let go of the call: the load went on to the database.
    ASSERT_TRUE(waitUntil([&] { return loading.use_count() < waiting; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    EXPECT_TRUE(runTask(std::move(reading)));

    // The answer was asked before the server had the read: the next load is asked,
    // and stores the read.
    const auto next = listCall(2);
    ASSERT_TRUE(next);
    // Checked before the second answer is given: the zero must come from the confirmed read, as
    // the only answer so far said 3.
    EXPECT_TRUE(waitUntil([&] { return shownUnread(QStringLiteral("c1")) == 0; }));
    exchange->answer(next, 200, encodedList({chatJSON(QStringLiteral("c1"), 0), chatJSON(QStringLiteral("c2"), 1)}));
    runningLoadEnds();
    EXPECT_EQ(shownUnread(QStringLiteral("c1")), 0);
    EXPECT_EQ(storedUnread(QStringLiteral("c1")), 0);
}

} // namespace
} // namespace qelt::test
