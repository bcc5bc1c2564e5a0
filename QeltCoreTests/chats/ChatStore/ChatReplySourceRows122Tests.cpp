/*
 * Reserves a ticket for a message id in a chat's reply-source cache, stores a fetched message
 * under it, and checks when that ticket stops counting. A ticket carries the owner, generation,
 * scope and row revision, and the tests upset these in turn with a tombstone, a clear, a live
 * message, an eviction or another account. Calls go through runTask, which waits for the answer,
 * so the steps of a test happen in the order written. Raw SQL on the same store then shows what
 * was left in the tables. The last test turns to observations and counts how often they are read
 * again after writes to different tables.
 */
#include "ChatStore/ChatReplySourceRows122.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatLiveEvents.h"
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatReadStateRows.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"
#include "Support/Error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;
using Ticket = ReplySourceTicket122;

// Both live at namespace scope, so the lambdas below may use them without capturing them.
const QString chat = QStringLiteral("c");
const QString me = QStringLiteral("me");

ChatMessage message(const QString& id, double time, const QString& chatId = chat, Status status = Status::sent)
{
    return textMessage(id, chatId, time, QStringLiteral("other"), status);
}

// Chat, owner and generation default to what the fixture's store holds, so a refusal in a test
// comes from the one thing that test changed.
class ReplySourcesTest : public AccountStoreFixture {
public:
    // An empty result means the reservation was refused. A lease that throws is a different
    // outcome: its exception comes out of runTask, which the failing-lease test relies on.
    std::optional<Ticket> reserve(const QString& id, const QString& chatId = chat,
                                  std::optional<CapturedAuthCommit084> lease = std::nullopt)
    {
        return runTask(store->replySources().reserveReplySource(chatId, id, me, generation, std::move(lease)));
    }
    bool current(const Ticket& t) { return runTask(store->replySources().isReplySourceCurrent122(t)); }
    bool storeSource(const ChatMessage& m, const Ticket& t, std::optional<CapturedAuthCommit084> lease = std::nullopt)
    {
        return runTask(store->replySources().storeReplySource122(m, t, std::move(lease)));
    }
    // The row function is static and takes an open Database, so it has to run as a write on the
    // store's queue instead of through replySources().
    void tombstone(const QString& id)
    {
        runTask(store->queue().write([id](Database& db) { ChatReplySourceRows122::tombstoneReplySource122(db, chat, id); }));
    }
    // With gen left out the lookup still answers and reports the stored generation; a given gen
    // must match the stored one.
    std::optional<AnimationMessage121> animation(const QString& id, std::optional<qint64> gen = std::nullopt,
                                                            const QString& owner = me)
    {
        return runTask(store->replySources().animationMessage121(chat, id, owner, gen));
    }
    // Owner, generation, scope and a fourth entry come first, then one "id:revision:" string for a
    // reserved row, with more after the last colon once data is stored.
    QStringList state()
    {
        return runTask(store->queue().read([](Database& db) { return ChatReplySourceRows122::replySourceState122(db, chat); }));
    }
};

} // namespace

// Two callers may ask for the same id at once. The second gets an equal ticket, so its reservation
// does not make the first one stale.
TEST_F(ReplySourcesTest, ReservationsOfOneIdShareALeaseUntilItIsTombstoned)
{
    const std::optional<Ticket> first = reserve(QStringLiteral("r1"));
    const std::optional<Ticket> second = reserve(QStringLiteral("r1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->owner, me);
    EXPECT_EQ(first->generation, generation);
    EXPECT_TRUE(current(*first));
    tombstone(QStringLiteral("r1"));
    EXPECT_FALSE(current(*first));
    // The tombstone blocks the id and not just the ticket in hand: reserving again gives nothing,
    // and the old ticket cannot be used to store either.
    EXPECT_FALSE(reserve(QStringLiteral("r1")));
    EXPECT_FALSE(storeSource(message(QStringLiteral("r1"), 10), *first));
}

TEST_F(ReplySourcesTest, AReservationIsRefusedForAHiddenChatOrAnotherAccountAndLeavesNoRow)
{
    // arrange runs on a newly set up store. generationShift is added to the fixture's generation,
    // and owner is passed to the reservation as it stands.
    struct Case {
        const char* name;
        std::function<void(ReplySourcesTest&)> arrange;
        qint64 generationShift;
        QString owner;
    };
    // Each row leaves one reason to refuse. Clearing the store moves its generation up by one, so
    // that case asks with a shift of 1: the generation then matches and the missing owner is what
    // refuses it.
    const Case cases[] = {
        {"hidden chat", [](ReplySourcesTest& t) { runTask(t.store->messageRows().deleteMessages(chat)); }, 0, me},
        {"no owner stored", [](ReplySourcesTest& t) { ASSERT_TRUE(runTask(t.store->clear())); }, 1, me},
        {"another owner", [](ReplySourcesTest&) {}, 0, QStringLiteral("someone")},
        {"old generation", [](ReplySourcesTest&) {}, -1, me},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has run SetUp once for the whole test. Running it again gives a case the fixture's
        // starting state instead of what the case before left behind.
        SetUp();
        c.arrange(*this);
        // Compared with the count before the call and not with zero, since arranging a case may
        // itself leave scope rows.
        const qint64 scopes = scalar(*store, QStringLiteral("SELECT count(*) FROM replyScope122"));
        EXPECT_FALSE(runTask(store->replySources().reserveReplySource(chat, QStringLiteral("r1"), c.owner, generation + c.generationShift)));
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replyScope122")), scopes);
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122")), 0);
    }
}

TEST_F(ReplySourcesTest, AClearBetweenReservationAndStoreRenewsTheScope)
{
    const std::optional<Ticket> ticket = reserve(QStringLiteral("r1"));
    ASSERT_TRUE(ticket);
    // With a time the delete clears the chat up to 5 and leaves it open to new reservations,
    // unlike the delete without one, which hides it. The message stored below has time 10, past
    // the mark, so the mark is not what refuses the first store.
    runTask(store->messageRows().deleteMessages(chat, *StoredTime::from1970(5)));
    EXPECT_FALSE(current(*ticket));
    EXPECT_FALSE(storeSource(message(QStringLiteral("r1"), 10), *ticket));
    const std::optional<Ticket> again = reserve(QStringLiteral("r1"));
    ASSERT_TRUE(again);
    // Scope and revision both change, so an answer fetched for the old reservation cannot pass for
    // the new one.
    EXPECT_NE(again->scope, ticket->scope);
    EXPECT_NE(again->revision, ticket->revision);
    EXPECT_TRUE(storeSource(message(QStringLiteral("r1"), 10), *again));
}

// A live message drops the chat's cached sources under a new scope, one by one and in a
// burst written together alike, in a shown chat and in a hidden one shown again: a ticket
// taken before it is refused.
TEST_F(ReplySourcesTest, ALiveMessageDropsTheChatsReplySources)
{
    struct Case {
        const char* name;
        bool burst;
        bool hidden;
    };
    const Case cases[] = {
        {"one by one, shown", false, false},
        {"one by one, shown again", false, true},
        {"in a burst, shown", true, false},
        {"in a burst, shown again", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::optional<Ticket> ticket = reserve(QStringLiteral("r1"));
        // Data is stored first, so that the count of zero at the end shows a removal and not a
        // cache that was empty from the start.
        ASSERT_TRUE(ticket && storeSource(message(QStringLiteral("r1"), 10), *ticket));
        // The flag is set by SQL and not by deleting the chat's messages, so the ticket and its
        // data are still in place when the live message arrives. The upsert works whether or not
        // the chat already has an inbox row.
        if (c.hidden)
            exec(*store, QStringLiteral("INSERT INTO historyInbox120 (chatId, revision, hidden) VALUES ('c', 'h', 1) "
                                        "ON CONFLICT(chatId) DO UPDATE SET hidden = 1"));
        const SocketProjection1851 live = SocketProjection1851::incoming(message(QStringLiteral("n"), 50));
        if (c.burst) {
            // The burst carries a second chat as well, so the chat under test shares its write
            // with another one.
            const QString other = QStringLiteral("d");
            std::vector<ChatLiveEvents::LiveEvent1851> events{
                {live, chat}, {SocketProjection1851::incoming(message(QStringLiteral("n2"), 51, other)), other}};
            const ChatLiveEvents::LiveBurst1851 burst = runTask(store->liveEvents().projectBurst1851(std::move(events), me));
            ASSERT_EQ(burst.outcomes.size(), 2u);
            EXPECT_TRUE(burst.outcomes[0].applied);
        } else {
            EXPECT_TRUE(runTask(store->liveEvents().project1851(live, chat, generation, me)));
        }
        EXPECT_TRUE(stored(QStringLiteral("n")).has_value());
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'c'")), 0);
        EXPECT_FALSE(current(*ticket));
        // Rows with data are counted, not rows: a row that stays behind emptied passes too.
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE data IS NOT NULL")), 0);
    }
}

TEST_F(ReplySourcesTest, TheDataOfOnlyTheNewest64StoresIsKept)
{
    std::vector<Ticket> tickets;
    // The bound is inclusive, so the loop makes one store more than the cap. With a cap of 64 it
    // stores r0 to r64, which is 65, and the first one has to lose its data.
    for (int i = 0; i <= ChatReplySourceRows122::replySourceCap; ++i) {
        // Even numbers go to d and odd ones to c, so the cap is shown to count both chats
        // together: neither of them alone comes near it.
        const QString chatId = i % 2 ? QStringLiteral("c") : QStringLiteral("d"); // across chats
        const std::optional<Ticket> t = reserve(QStringLiteral("r%1").arg(i), chatId);
        ASSERT_TRUE(t);
        ASSERT_TRUE(storeSource(message(QStringLiteral("r%1").arg(i), 10 + i, chatId), *t));
        tickets.push_back(*t);
    }
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE data IS NOT NULL")),
              ChatReplySourceRows122::replySourceCap);
    // Eviction empties data and published but keeps the row.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE id = 'r0' AND data IS NULL "
                                            "AND published IS NULL")),
              1);
    // The evicted row keeps its lease: the loader fetches it again when it needs it.
    EXPECT_TRUE(current(tickets.front()));
    // Age goes by the order of the stores and not by message time. r0 still has time 10, the
    // lowest, yet storing it again makes it the newest, so r1 is now the oldest and is emptied in
    // its place.
    EXPECT_TRUE(storeSource(message(QStringLiteral("r0"), 10, QStringLiteral("d")), tickets.front()));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE id = 'r1' AND data IS NULL")), 1);
}

TEST_F(ReplySourcesTest, AFetchedMessageIsStoredOnlyWhenItFitsItsTicket)
{
    // The clear comes before the reservation, since a clear afterwards would renew the scope and
    // refuse the ticket whatever the message.
    runTask(store->messageRows().deleteMessages(chat, *StoredTime::from1970(20)));
    const std::optional<Ticket> ticket = reserve(QStringLiteral("r1"));
    ASSERT_TRUE(ticket);
    int taken = 0;
    // Counts how often a lease is asked for. The lease itself does nothing on release.
    const CapturedAuthCommit084 lease{[&] {
        ++taken;
        return std::make_shared<AuthCommitLease084>([] {});
    }};
    // In turn another id, another chat, a local id, and the two statuses of a message that is not
    // sent. Their time of 30 lies past the clear mark of 20, so the mark plays no part in these
    // refusals.
    const std::vector<ChatMessage> unfit = {message(QStringLiteral("r2"), 30), message(QStringLiteral("r1"), 30, QStringLiteral("d")),
                                            message(QStringLiteral("local_1"), 30), message(QStringLiteral("r1"), 30, chat, Status::sending),
                                            message(QStringLiteral("r1"), 30, chat, Status::failed)};
    for (const ChatMessage& m : unfit)
        EXPECT_FALSE(storeSource(m, *ticket, lease));
    EXPECT_EQ(taken, 0); // refused before any database access
    EXPECT_FALSE(storeSource(message(QStringLiteral("r1"), 20), *ticket, lease)); // at the clear mark
    EXPECT_TRUE(storeSource(message(QStringLiteral("r1"), 21), *ticket, lease));
    // The message at 20 was refused too, but only after a lease was taken for it. Together with
    // the one at 21 that was stored, this makes two.
    EXPECT_EQ(taken, 2);
}

TEST_F(ReplySourcesTest, TheStoredFormMayTakeUpTo512KiB)
{
    const std::optional<Ticket> ticket = reserve(QStringLiteral("r1"));
    ASSERT_TRUE(ticket);
    ChatMessage m = message(QStringLiteral("r1"), 10);
    // The text is present but empty, so the size measured next already holds what the field costs
    // without its characters.
    m.text = QString();
    const qsizetype base = StoredMessageRow::encodedMessage(m).size();
    // An x adds one byte to the encoded form, so filling the rest of the limit with them lands
    // exactly on it. The assertion below checks that before the store is judged.
    m.text = QString(ChatReplySourceRows122::replySourceMaxBytes - base, u'x');
    ASSERT_EQ(StoredMessageRow::encodedMessage(m).size(), ChatReplySourceRows122::replySourceMaxBytes);
    EXPECT_TRUE(storeSource(m, *ticket));
    // One byte over. The same ticket has just been accepted, so the size is what refuses it, and
    // the limit itself is still allowed.
    m.text = *m.text + u'x';
    EXPECT_FALSE(storeSource(m, *ticket));
}

TEST_F(ReplySourcesTest, TheObservedStateFollowsScopeRowsAndPublishedData)
{
    // Before a reservation there is no scope and no row, so the scope is empty and no entry
    // follows the first four.
    EXPECT_EQ(state(), (QStringList{me, QString::number(generation), QString(), QString()}));
    // Declared before the observation and so destroyed after it: the callback appends to this list
    // by reference.
    std::vector<QStringList> seen;
    Observation observation = store->replySources().observeReplySources122(chat, [&](const QStringList& s) { seen.push_back(s); });
    // The observation reports the starting state without any write. Waiting for each report before
    // the next write keeps the indexes below tied to one change apiece.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    const std::optional<Ticket> ticket = reserve(QStringLiteral("r1"));
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], (QStringList{me, QString::number(generation), ticket->scope, QString(),
                                    QStringLiteral("r1:") + ticket->revision + u':'}));
    ASSERT_TRUE(storeSource(message(QStringLiteral("r1"), 10), *ticket));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    // Storing changes what follows the second colon and leaves the revision alone, so a ticket is
    // not made stale by its own store.
    EXPECT_NE(seen[2].last(), seen[1].last());
    EXPECT_TRUE(seen[2].last().startsWith(QStringLiteral("r1:") + ticket->revision + u':'));
}

TEST_F(ReplySourcesTest, TheAnimationMessageComesFromTheRowsElseFromACurrentReplySource)
{
    EXPECT_FALSE(animation(QStringLiteral("r1")));
    const std::optional<Ticket> ticket = reserve(QStringLiteral("r1"));
    ASSERT_TRUE(ticket && storeSource(message(QStringLiteral("r1"), 10), *ticket));
    std::optional<AnimationMessage121> a = animation(QStringLiteral("r1"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->message, message(QStringLiteral("r1"), 10));
    EXPECT_EQ(a->owner, me);
    EXPECT_EQ(a->generation, generation);
    EXPECT_FALSE(a->hidden);
    EXPECT_FALSE(a->clearedAt);

    // Same id as the cached source but another text, so the answer tells which of the two it came
    // from: the chat's own row wins.
    ChatMessage row = message(QStringLiteral("r1"), 10);
    row.text = QStringLiteral("as stored in the chat");
    put(row);
    a = animation(QStringLiteral("r1"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->message, row);

    EXPECT_FALSE(animation(QStringLiteral("r1"), generation + 1));
    EXPECT_FALSE(animation(QStringLiteral("r1"), std::nullopt, QStringLiteral("someone")));
    // Owner, chat and id are left empty in turn. The helper fixes the chat, so these calls go to
    // the store directly.
    EXPECT_FALSE(runTask(store->replySources().animationMessage121(chat, QStringLiteral("r1"), QString(), std::nullopt)));
    EXPECT_FALSE(runTask(store->replySources().animationMessage121(QString(), QStringLiteral("r1"), me, std::nullopt)));
    EXPECT_FALSE(runTask(store->replySources().animationMessage121(chat, QString(), me, std::nullopt)));
    // A tombstone hides the message, even with its row stored.
    tombstone(QStringLiteral("r1"));
    EXPECT_FALSE(animation(QStringLiteral("r1")));
}

TEST_F(ReplySourcesTest, AFailingLeaseWritesNothingAndAHeldOneLastsTheTransaction)
{
    // The lambda has no return statement, so without the written type it would be deduced as void
    // and would not fit.
    const CapturedAuthCommit084 refused{[]() -> std::shared_ptr<AuthCommitLease084> { throw CancellationError(); }};
    // The exception leaves neither a scope nor a source row, so a reservation whose lease fails
    // can be tried again as if it had not been made.
    EXPECT_THROW(reserve(QStringLiteral("r1"), chat, refused), CancellationError);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replyScope122")), 0);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122")), 0);

    int released = 0;
    const CapturedAuthCommit084 held{[&] { return std::make_shared<AuthCommitLease084>([&released] { ++released; }); }};
    const std::optional<Ticket> ticket = reserve(QStringLiteral("r1"), chat, held);
    ASSERT_TRUE(ticket);
    // Released by the time the answer is here, and once: the lease does not stay held after its
    // own transaction.
    EXPECT_EQ(released, 1);
    // The ticket is current and the message fits it, so the lease is the one thing that stops this
    // store.
    EXPECT_THROW(storeSource(message(QStringLiteral("r1"), 10), *ticket, refused), CancellationError);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE data IS NOT NULL")), 0);
}

using ObservationTest = ReplySourcesTest;

// A write re-runs only the observations of the tables it wrote: the read state is in
// none of them, and message rows are not read by the reply-source state.
TEST_F(ObservationTest, AWriteRerunsOnlyTheObservationsOfTheTablesItWrote)
{
    // The callbacks are empty because the test looks at reads(), which counts how often the
    // observation's query ran.
    Observation windowC = store->inbox().observeWindowChanges120(chat, [](const WindowChange120&) {});
    Observation windowD = store->inbox().observeWindowChanges120(QStringLiteral("d"), [](const WindowChange120&) {});
    Observation sources = store->replySources().observeReplySources122(chat, [](const QStringList&) {});
    // Lets the first reads finish, so the counts start from a settled 1.
    store->queue().drain();
    ASSERT_EQ(windowC.reads(), 1u);
    ASSERT_EQ(windowD.reads(), 1u);
    ASSERT_EQ(sources.reads(), 1u);

    runTask(store->readStates().saveReadState(chat, ChatReadState{}));
    runTask(store->chatRows().setFavorite({chat}, true));
    // The observations read after a write's answer, before the worker's next access.
    store->queue().drain();
    EXPECT_EQ(windowC.reads(), 1u);
    EXPECT_EQ(windowD.reads(), 1u);
    EXPECT_EQ(sources.reads(), 1u);

    runTask(store->messageRows().saveMessages(QStringLiteral("d"), {message(QStringLiteral("d1"), 5, QStringLiteral("d"))}, {},
                                false, std::nullopt));
    store->queue().drain();
    EXPECT_EQ(windowC.reads(), 2u);
    // The message went to d, yet the window of c was read again as well: reruns are decided by
    // table and not by chat.
    EXPECT_EQ(windowD.reads(), 2u);
    EXPECT_EQ(sources.reads(), 1u);

    // The inbox row: both kinds read it.
    ASSERT_TRUE(runTask(store->inbox().beginInboxWindow120(chat, generation, me)));
    store->queue().drain();
    EXPECT_EQ(windowC.reads(), 3u);
    EXPECT_EQ(sources.reads(), 2u);
}
