/*
 * Checks how a chat's inbox window is opened, filled, closed, read back and observed. A ticket is
 * taken first, the newest page is saved under it, older pages follow with the ticket that save
 * returned, and a completion then records the stamp and the time of verification. The tests look
 * at both the returned values and the rows left in the tables, because a refused call must also
 * leave the store as it was. The later tests subscribe to the window, write to the store and
 * compare what was delivered with a new read of the same chat.
 */
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/MessageSQL.h"
#include "ChatStore/StoredMessageRow.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtCore/QtNumeric>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;
using Ticket = Inbox120Ticket;
using Window = CachedWindow120;

// The SQL in the helpers and tests spells this id as the literal 'c', so changing the value here
// means changing those statements too.
const QString chat = QStringLiteral("c");
const QString me = QStringLiteral("me");

// The sender differs from the account's owner, so these stand for received messages unless a test
// passes a pending or failed status.
ChatMessage message(const QString& id, double time, const QString& chatId = chat, Status status = Status::sent)
{
    return textMessage(id, chatId, time, QStringLiteral("other"), status);
}

// Ids are the prefix plus an index from 0 and times go up by one second: pageOf(3, 15) gives p0 at
// 15, p1 at 16 and p2 at 17. Tests rely on this when they expect a visible range, as the last time
// is from + n - 1.
std::vector<ChatMessage> pageOf(int n, double from, const QString& prefix = QStringLiteral("p"))
{
    return textPage(n, from, prefix, chat, QStringLiteral("other"));
}

// One inbox row as the tests compare it. A NULL real becomes NaN, which equals no number, so a
// plain comparison with an expected time fails on NULL, and a test that expects NULL has to ask
// qIsNaN.
struct InboxRow {
    QString revision;
    qint64 needsWindow = -1;
    double anchor = qQNaN();
    std::optional<QString> stamp;
    double verifiedAt = qQNaN();
    qint64 hidden = -1;
    double cleared = qQNaN();
};

// Binds the store's inbox calls to the one test chat, the fixture's generation and the owner, and
// turns plain seconds into dates, so that a test shows just the arguments it varies.
class InboxTest : public AccountStoreFixture {
public:
    std::optional<InboxRow> row()
    {
        return runTask(store->queue().read([](Database& db) -> std::optional<InboxRow> {
            Statement s = db.statement(QStringLiteral("SELECT revision, needsWindow, anchor, stamp, verifiedAt, hidden, "
                                                      "cleared FROM historyInbox120 WHERE chatId = 'c'"));
            // A missing row gives nullopt, which keeps "no row was created" apart from "a row with
            // NULL columns".
            if (!s.step())
                return std::nullopt;
            return InboxRow{s.text(0),
                            s.int64(1),
                            s.optionalReal(2).value_or(qQNaN()),
                            s.optionalText(3),
                            s.optionalReal(4).value_or(qQNaN()),
                            s.int64(5),
                            s.optionalReal(6).value_or(qQNaN())};
        }));
    }

    // (floor, ceiling); (-1, -1) without a row, NaN for NULL.
    std::pair<double, double> visible()
    {
        // Three outcomes must stay distinct here: no row, a row whose range is unset, and a row
        // with a range. Tests of an empty window expect NaN, so a missing row would fail them with
        // -1.
        return runTask(store->queue().read([](Database& db) {
            Statement s = db.statement(QStringLiteral("SELECT floor, ceiling FROM historyVisible076 WHERE chatId = 'c'"));
            if (!s.step())
                return std::make_pair(-1.0, -1.0);
            return std::make_pair(s.optionalReal(0).value_or(qQNaN()), s.optionalReal(1).value_or(qQNaN()));
        }));
    }

    // Tests that need a wrong owner or generation call the store directly, since this helper
    // passes the matching ones.
    std::optional<Ticket> begin() { return runTask(store->inbox().beginInboxWindow120(chat, generation, me)); }
    // With older false the page is taken as the newest one, which may replace stored rows or open
    // a gap; with older true it continues below the newest page. The returned ticket is the one to
    // use next, as it can differ from the one passed in.
    std::optional<Ticket> save(const std::vector<ChatMessage>& page, const Ticket& ticket, bool older = false)
    {
        return runTask(store->inbox().saveInboxPage120(page, chat, ticket, older));
    }
    bool complete(const Ticket& ticket, bool closed, std::optional<QString> stamp, double verifiedAt)
    {
        return runTask(store->inbox().completeInboxWindow120(chat, ticket, closed, std::move(stamp), at(verifiedAt)));
    }
    // The default of 60 seconds sets the edge the freshness test checks: verified at 1000, still
    // fresh at 1060, stale at 1061.
    bool fresh(double now, std::optional<QString> stamp, double freshness = 60)
    {
        return runTask(store->inbox().isInboxWindowFresh120(chat, at(now), std::move(stamp), freshness));
    }
    void setGap(double boundary) { runTask(store->history().setHistoryBoundary(chat, at(boundary))); }
    // Converts back to seconds since 1970, the same unit setGap takes, so a boundary can be
    // compared with the time that was set.
    std::optional<double> gapBoundary()
    {
        const std::optional<Date> date = runTask(store->history().historyBoundary(chat));
        return date ? std::optional<double>(StoredTime::seconds1970(*date)) : std::nullopt;
    }
};

} // namespace

// --- tickets ---

TEST_F(InboxTest, ATicketCreatesTheRowAndTakesTheAnchorOrTheGapAsItsBoundary)
{
    put(message(QStringLiteral("s1"), 10));
    put(message(QStringLiteral("s2"), 20));
    // The pending message is the latest by time, so an anchor that took it into account would come
    // out as 30 and not as 20.
    put(message(QStringLiteral("local_1"), 30, chat, Status::sending));
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    const std::optional<InboxRow> r = row();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->needsWindow, 1);
    EXPECT_EQ(r->hidden, 0);
    EXPECT_EQ(r->anchor, 20); // the newest non-pending row
    EXPECT_EQ(ticket->revision, r->revision);
    EXPECT_EQ(ticket->boundary, at(20));
    EXPECT_FALSE(ticket->gap);
    EXPECT_EQ(ticket->owner, me);
    EXPECT_EQ(ticket->generation, generation);
    EXPECT_EQ(ticket->capturedRows.size(), 2);

    // A stored gap takes precedence over the anchor: the boundary falls from 20 to 5. Both server
    // rows are later than 5, and none of them is captured this time.
    setGap(5);
    const std::optional<Ticket> withGap = begin();
    ASSERT_TRUE(withGap);
    EXPECT_EQ(withGap->boundary, at(5));
    EXPECT_EQ(withGap->gap, runTask(store->history().historyBoundaryTicket076(chat)));
    EXPECT_TRUE(withGap->capturedRows.isEmpty());
}

TEST_F(InboxTest, ATicketReopensACompletedWindow)
{
    put(message(QStringLiteral("s1"), 10));
    const std::optional<Ticket> first = begin();
    ASSERT_TRUE(first);
    ASSERT_TRUE(save({message(QStringLiteral("s1"), 10)}, *first));
    // Closed is false here, yet the window completes, because no gap is open. That gives the
    // second ticket a finished row to reopen.
    ASSERT_TRUE(complete(*first, false, QStringLiteral("stamp"), 1000));
    ASSERT_EQ(row()->needsWindow, 0);
    put(message(QStringLiteral("s2"), 20));

    const std::optional<Ticket> second = begin();
    ASSERT_TRUE(second);
    const InboxRow r = *row();
    // A new revision is what makes the first ticket stale. The stamp and the time of verification
    // must go with it, or the reopened window could still pass as fresh.
    EXPECT_NE(r.revision, first->revision);
    EXPECT_EQ(r.revision, second->revision);
    EXPECT_EQ(r.needsWindow, 1);
    EXPECT_EQ(r.anchor, 20);
    EXPECT_FALSE(r.stamp);
    EXPECT_TRUE(qIsNaN(r.verifiedAt));
}

TEST_F(InboxTest, ATicketIsRefusedForAHiddenChatOrAnotherAccountAndCreatesNothing)
{
    // Each case breaks one condition for a ticket. The generation is given as a shift from the
    // fixture's own, so the request after the clear names the next generation and the last case
    // names the one before.
    struct Case {
        const char* name;
        std::function<void(InboxTest&)> arrange;
        qint64 generationShift;
        QString owner;
    };
    const Case cases[] = {
        {"hidden chat",
         [](InboxTest& t) { runTask(t.store->messageRows().deleteMessages(chat)); },
         0, me},
        {"no owner stored", [](InboxTest& t) { ASSERT_TRUE(runTask(t.store->clear())); }, 1, me},
        {"another owner", [](InboxTest&) {}, 0, QStringLiteral("someone")},
        {"old generation", [](InboxTest&) {}, -1, me},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting up again gives each case an empty store, so nothing a former case arranged can
        // decide this one.
        SetUp();
        c.arrange(*this);
        // Hiding the chat already leaves an inbox row behind, so the check that the refusal
        // created no row applies just to the cases that start without one.
        const bool hiddenCase = row().has_value();
        EXPECT_FALSE(runTask(store->inbox().beginInboxWindow120(chat, generation + c.generationShift, c.owner)));
        if (!hiddenCase) {
            EXPECT_FALSE(row());
        }
        // Counts the rows of all chats, since a refused ticket must not leave a visible range
        // either.
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM historyVisible076")), 0);
    }
}

TEST_F(InboxTest, EveryLaterWriteOfTheChatMakesAnOlderTicketStale)
{
    // The changes come from different writers: the inbox itself, the open chat's history window, a
    // direct invalidation, the gap and a wipe. Each must outdate a ticket taken before it.
    struct Case {
        const char* name;
        std::function<void(InboxTest&)> change;
    };
    const Case cases[] = {
        {"a second ticket", [](InboxTest& t) { ASSERT_TRUE(t.begin()); }},
        {"the open chat claims its newest page",
         [](InboxTest& t) { ASSERT_TRUE(runTask(t.store->history().beginVisibleWindow076(chat, t.generation))); }},
        {"an invalidation", [](InboxTest& t) {
             runTask(t.store->queue().write([](Database& db) {
                 ChatInboxWindow120::invalidateInboxWindow120(db, chat, std::nullopt, std::nullopt);
             }));
         }},
        {"another gap writer", [](InboxTest& t) { t.setGap(3); }},
        {"a wipe", [](InboxTest& t) { ASSERT_TRUE(runTask(t.store->clear())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        put(message(QStringLiteral("s1"), 10));
        const std::optional<Ticket> ticket = begin();
        ASSERT_TRUE(ticket);
        c.change(*this);
        // Taken after the change and not before it, because the wipe itself removes rows. The
        // comparison below is about what the refused calls wrote.
        const QStringList before = ids();
        EXPECT_FALSE(save(pageOf(3, 100), *ticket));
        // The same stale ticket is tried as a newest page, as an older page and as a completion,
        // since each of these entry points has to check it on its own.
        EXPECT_FALSE(save(pageOf(3, 100), *ticket, true));
        EXPECT_FALSE(complete(*ticket, true, std::nullopt, 1000));
        EXPECT_EQ(ids(), before);
    }
}

TEST_F(InboxTest, APageWithAForeignLocalOrUnsentMessageWritesNothing)
{
    // One fault per message: another chat's id, a local id although the status is sent, and a
    // failed status although the id looks like a server's.
    const std::vector<ChatMessage> odd = {message(QStringLiteral("x"), 101, QStringLiteral("other-chat")),
                                          message(QStringLiteral("local_1"), 101),
                                          message(QStringLiteral("y"), 101, chat, Status::failed)};
    for (const ChatMessage& m : odd) {
        SCOPED_TRACE(m.id.toStdString());
        SetUp();
        put(message(QStringLiteral("s1"), 10));
        const std::optional<Ticket> ticket = begin();
        ASSERT_TRUE(ticket);
        std::vector<ChatMessage> page = pageOf(2, 100);
        // The odd message goes last, behind two good ones. A save that wrote row by row until it
        // met the bad one would leave p0 and p1 behind, and the check of the ids would show it.
        page.push_back(m);
        EXPECT_FALSE(save(page, *ticket));
        EXPECT_EQ(ids(), QStringList{"s1"});
        // A refused page does not use up the ticket: the same one still saves a proper page.
        EXPECT_TRUE(save(pageOf(2, 100), *ticket)); // still current
    }
}

// --- pages ---

TEST_F(InboxTest, AFullNewestPageReplacesTheStoredRowsFromItsFirstMessageOn)
{
    // Gives old0 to old4 at the times 10 to 14. The page starts at 12.5, so old0 to old2 lie
    // before it and old3 and old4 lie in the range it replaces.
    for (int i = 0; i < 5; ++i)
        put(message(QStringLiteral("old%1").arg(i), 10 + i));     // before the page
    put(message(QStringLiteral("gone"), 200));                     // inside it, no longer on the server
    put(message(QStringLiteral("local_9"), 150, chat, Status::failed));
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    // The boundary is the time of "gone", not of the failed local message, which is no anchor
    // whatever its time.
    ASSERT_EQ(ticket->boundary, at(200));
    const std::vector<ChatMessage> page = pageOf(40, 12.5); // first message at or before the boundary
    const std::optional<Ticket> next = save(page, *ticket);
    ASSERT_TRUE(next);
    // The page reached the stored history, so no gap was opened and the ticket comes back
    // unchanged.
    EXPECT_EQ(*next, *ticket);
    const QStringList stored = ids();
    EXPECT_FALSE(stored.contains(QStringLiteral("gone")));
    EXPECT_TRUE(stored.contains(QStringLiteral("old0")));
    EXPECT_TRUE(stored.contains(QStringLiteral("old2")));
    EXPECT_FALSE(stored.contains(QStringLiteral("old3"))); // at 13, after the page's first message
    EXPECT_TRUE(stored.contains(QStringLiteral("local_9")));
    // 40 messages one second apart from 12.5 end at 12.5 + 39 = 51.5. The kept older rows do not
    // widen the range.
    EXPECT_EQ(visible(), std::make_pair(12.5, 51.5));
}

TEST_F(InboxTest, AShortNewestPageReplacesEveryStoredServerRowAndKeepsLocalOnes)
{
    // s1 at 10 is earlier than the page's first message at 15, and a full page would have kept it.
    // A short page stands for the whole server history, so s1 has to go as well.
    put(message(QStringLiteral("s1"), 10));
    put(message(QStringLiteral("s2"), 20));
    put(message(QStringLiteral("local_1"), 5, chat, Status::sending));
    put(message(QStringLiteral("local_2"), 6)); // answered but still a local id
    put(message(QStringLiteral("d1"), 20, QStringLiteral("d")));
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(save(pageOf(3, 15), *ticket));
    EXPECT_EQ(ids(), (QStringList{"local_1", "local_2", "p0", "p1", "p2"}));
    // The replacement is bound to its chat: d1 has the same time as s2 and stays.
    EXPECT_EQ(ids(QStringLiteral("d")), QStringList{"d1"});
    EXPECT_EQ(visible(), std::make_pair(15.0, 17.0));
}

TEST_F(InboxTest, AnEmptyNewestPageWithoutAGapEmptiesTheChatAndTheWindowRange)
{
    put(message(QStringLiteral("s1"), 10));
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(save({}, *ticket));
    EXPECT_TRUE(ids().isEmpty());
    // NaN and not -1 shows that the range was reset to NULL while its row stayed in the table.
    const auto [floor, ceiling] = visible();
    EXPECT_TRUE(qIsNaN(floor));
    EXPECT_TRUE(qIsNaN(ceiling));
}

// The newest page of a chat that a plain save (the persistence queue, a notifier's
// upsert) wrote meanwhile must not drop what that save stored: those rows are newer
// than the fetch, and the inbox revision does not move for plain saves.
TEST_F(InboxTest, AShortNewestPageKeepsRowsThatAPlainSaveWroteAfterTheTicket)
{
    put(message(QStringLiteral("s1"), 10));
    put(message(QStringLiteral("s2"), 20));
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    // These two writes come after the ticket captured its rows. "arrived" was not among them and
    // s2 no longer matches its captured state, so the save must spare both.
    runTask(store->messageRows().upsert(message(QStringLiteral("arrived"), 30)));
    ChatMessage changed = message(QStringLiteral("s2"), 20);
    changed.text = QStringLiteral("edited meanwhile");
    runTask(store->messageRows().upsert(changed));

    ASSERT_TRUE(save(pageOf(3, 15), *ticket));
    // s1 is gone because it was captured, is unchanged and is not in the page. The ids are listed
    // in id order, not by time, which is why "arrived" at 30 comes first.
    EXPECT_EQ(ids(), (QStringList{"arrived", "p0", "p1", "p2", "s2"}));
}

// A page fetched before a live change that was stored after the ticket is older than
// that change: the stored copy stays, unchanged rows take the page's copy.
TEST_F(InboxTest, ANewestPageKeepsTheStoredCopyOfRowsWrittenAfterTheTicket)
{
    put(message(QStringLiteral("p0"), 15));
    put(message(QStringLiteral("p1"), 16));
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    // p1 was captured and then changed, while p2 below did not exist when the ticket was taken.
    // Both ways of being newer than the ticket must protect the stored copy.
    ChatMessage reacted = message(QStringLiteral("p1"), 16);
    reacted.reactions = {{QStringLiteral("x"), {QStringLiteral("me")}}};
    runTask(store->messageRows().upsert(reacted));
    ChatMessage arrived = message(QStringLiteral("p2"), 17);
    arrived.text = QStringLiteral("arrived live");
    runTask(store->messageRows().upsert(arrived));

    std::vector<ChatMessage> page = pageOf(3, 15);
    // p0 is left alone in the store, so its new text has to come in with the page. This shows that
    // the protection goes row by row and does not block the whole page.
    page[0].text = QStringLiteral("edited on the server");
    ASSERT_TRUE(save(page, *ticket));
    EXPECT_EQ(ids(), (QStringList{"p0", "p1", "p2"}));
    EXPECT_EQ(stored(QStringLiteral("p0"))->text, QStringLiteral("edited on the server"));
    EXPECT_EQ(stored(QStringLiteral("p1"))->reactions, reacted.reactions);
    EXPECT_EQ(stored(QStringLiteral("p2"))->text, QStringLiteral("arrived live"));
}

// The same under a gap at taking and for the older pages of the ticket: a reaction stored
// while the pages were on their way is not taken back by their copies.
TEST_F(InboxTest, RowsWrittenAfterTheTicketKeepTheirStoredCopyUnderAGapAndOnOlderPages)
{
    for (const bool gap : {false, true}) {
        SCOPED_TRACE(gap ? "a gap at taking" : "no gap");
        // Clears the tables in place, so both rounds run on the same store and start without rows,
        // gap or inbox state.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyGap; DELETE FROM historyInbox120;"));
        put(message(QStringLiteral("p0"), 15));
        put(message(QStringLiteral("p1"), 16));
        put(message(QStringLiteral("p2"), 17));
        if (gap)
            setGap(16.5);
        // Without a gap the boundary is 17, the time of p2. With the gap at 16.5, p2 lies past the
        // boundary and p0 and p1 before it, so the round covers changed rows on both sides.
        const std::optional<Ticket> ticket = begin();
        ASSERT_TRUE(ticket);
        ChatMessage::Reactions reactions{{QStringLiteral("x"), {QStringLiteral("me")}}};
        // p0 and p2 get a reaction after the ticket, and p1 is left unchanged so that there is a
        // row which must take the page's text.
        for (const QString& id : {QStringLiteral("p0"), QStringLiteral("p2")}) {
            ChatMessage reacted = *stored(id);
            reacted.reactions = reactions;
            runTask(store->messageRows().upsert(reacted));
        }

        std::vector<ChatMessage> newest = pageOf(3, 15);
        // Splits the page in two: p0 goes into an older page and p1 and p2 form the newest. The
        // copy has to be made before the erase below removes p0.
        std::vector<ChatMessage> older{newest[0]};
        newest.erase(newest.begin());
        for (ChatMessage& m : newest)
            m.text = QStringLiteral("from the page");
        older[0].text = QStringLiteral("from the page");
        const std::optional<Ticket> next = save(newest, *ticket);
        ASSERT_TRUE(next);
        // Uses the ticket the newest save returned. The protection has to carry over to it, or the
        // older copy of p0 would take the reaction back.
        ASSERT_TRUE(save(older, *next, true));
        EXPECT_EQ(stored(QStringLiteral("p1"))->text, QStringLiteral("from the page"));
        EXPECT_EQ(stored(QStringLiteral("p2"))->reactions, reactions);
        EXPECT_NE(stored(QStringLiteral("p2"))->text, QStringLiteral("from the page"));
        EXPECT_EQ(stored(QStringLiteral("p0"))->reactions, reactions);
        EXPECT_NE(stored(QStringLiteral("p0"))->text, QStringLiteral("from the page"));
    }
}

TEST_F(InboxTest, ANewestPageThatDoesNotReachTheStoredHistoryOpensAGap)
{
    put(message(QStringLiteral("s1"), 10));
    put(message(QStringLiteral("s2"), 20));
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    // The page runs from 100 to 139 and its first message is later than the boundary at 20. What
    // lies between 20 and 100 is unknown, so the save records a gap at 20 and leaves the stored
    // rows alone.
    const std::optional<Ticket> next = save(pageOf(40, 100), *ticket);
    ASSERT_TRUE(next);
    ASSERT_TRUE(next->gap);
    EXPECT_EQ(next->gap, runTask(store->history().historyBoundaryTicket076(chat)));
    EXPECT_EQ(gapBoundary(), 20);
    // The 2 rows stored before plus the 40 of the page.
    EXPECT_EQ(ids().size(), 42); // nothing deleted
    EXPECT_EQ(visible(), std::make_pair(100.0, 139.0));
    // The old ticket no longer matches the gap; the returned one does.
    EXPECT_FALSE(save(pageOf(2, 60, QStringLiteral("o")), *ticket, true));
    ASSERT_TRUE(save(pageOf(2, 60, QStringLiteral("o")), *next, true));
    // An older page lowers the floor to its first message at 60 and leaves the ceiling at 139,
    // which belongs to the newest page.
    EXPECT_EQ(visible(), std::make_pair(60.0, 139.0));
    // The gap goes because the caller says the window is closed. The oldest page saved here starts
    // at 60, still above the boundary of 20, so it is the flag and not the rows that decides.
    ASSERT_TRUE(complete(*next, true, QStringLiteral("st"), 1000));
    EXPECT_FALSE(gapBoundary());
    EXPECT_EQ(row()->needsWindow, 0);
}

TEST_F(InboxTest, ClearedMessagesAreNotStoredAgain)
{
    put(message(QStringLiteral("s1"), 10));
    runTask(store->messageRows().deleteMessages(chat, at(50)));
    setGap(5);
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    // Plants a range that no page here could produce, so that an untouched window can be told from
    // one written again.
    runTask(store->queue().write([](Database& db) {
        db.execute(QStringLiteral("UPDATE historyVisible076 SET floor = 1, ceiling = 2 WHERE chatId = 'c'"));
    }));
    // Only cleared messages (the clear's instant included), with a gap: the window stays.
    ASSERT_TRUE(save(pageOf(3, 48), *ticket));
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(visible(), std::make_pair(1.0, 2.0));
    // Later ones are stored.
    ASSERT_TRUE(save(pageOf(3, 49.5), *ticket));
    EXPECT_EQ(ids(), (QStringList{"p1", "p2"}));
    EXPECT_EQ(visible(), std::make_pair(50.5, 51.5));
}

TEST_F(InboxTest, AnOlderPageKeepsANullFloor)
{
    // With no newest page saved, the range in the row is still NULL. An older page stores its
    // messages but has no range to extend, so floor and ceiling stay unset.
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(ticket);
    ASSERT_TRUE(save(pageOf(2, 10), *ticket, true));
    EXPECT_EQ(ids(), (QStringList{"p0", "p1"}));
    const auto [floor, ceiling] = visible();
    EXPECT_TRUE(qIsNaN(floor));
    EXPECT_TRUE(qIsNaN(ceiling));
}

// --- completion and freshness ---

TEST_F(InboxTest, ACompletionThatLeavesTheGapOpenKeepsTheWindowOpen)
{
    put(message(QStringLiteral("s1"), 10));
    const std::optional<Ticket> ticket = begin();
    const std::optional<Ticket> next = save(pageOf(40, 100), *ticket);
    ASSERT_TRUE(next && next->gap);
    // The stamp is stored even though the window stays open. The anchor stays too, and there is no
    // time of verification, so the window cannot count as fresh even at the moment of its
    // completion.
    ASSERT_TRUE(complete(*next, false, QStringLiteral("st"), 1000));
    const InboxRow r = *row();
    EXPECT_EQ(r.needsWindow, 1);
    EXPECT_TRUE(qIsNaN(r.verifiedAt));
    EXPECT_EQ(r.anchor, 10);
    EXPECT_EQ(r.stamp, QStringLiteral("st"));
    EXPECT_TRUE(gapBoundary());
    EXPECT_FALSE(fresh(1000, std::nullopt));
}

TEST_F(InboxTest, ACompletionWithoutAGapClosesTheWindowEvenWhenNotClosed)
{
    put(message(QStringLiteral("s1"), 10));
    const std::optional<Ticket> ticket = begin();
    // A short page without an open gap, so the completion has nothing left to close. It clears the
    // anchor and sets the time of verification although the flag passed is false.
    ASSERT_TRUE(save(pageOf(3, 5), *ticket));
    ASSERT_TRUE(complete(*ticket, false, std::nullopt, 1000));
    const InboxRow r = *row();
    EXPECT_EQ(r.needsWindow, 0);
    EXPECT_TRUE(qIsNaN(r.anchor));
    EXPECT_EQ(r.verifiedAt, 1000);
}

TEST_F(InboxTest, AWindowIsFreshForItsFreshnessUnderItsStamp)
{
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(save(pageOf(3, 5), *ticket));
    ASSERT_TRUE(complete(*ticket, true, QStringLiteral("st"), 1000));
    struct Case {
        double now;
        std::optional<QString> stamp;
        bool fresh;
    };
    const Case cases[] = {
        {1060, std::nullopt, true},              // exactly the freshness
        {1061, std::nullopt, false},             // a second more
        {1030, QStringLiteral("st"), true},
        {1030, QStringLiteral("other"), false},  // another stamp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(fresh(c.now, c.stamp), c.fresh);
    }
    // An open gap outweighs age and stamp: the same question at 1030 was answered with true above.
    setGap(1);
    EXPECT_FALSE(fresh(1030, std::nullopt));
}

// --- the cached window ---

TEST_F(InboxTest, TheCachedWindowHoldsTheNewestRowsAndTheBookkeeping)
{
    for (int i = 0; i < 5; ++i)
        put(message(QStringLiteral("s%1").arg(i), 10 + i));
    put(message(QStringLiteral("local_1"), 30, chat, Status::sending));
    // Written by SQL so that the stored bytes can be ones that do not decode. Its time of 29 puts
    // it among the newest four rows.
    exec(*store, QStringLiteral("INSERT INTO message VALUES ('bad', 'c', 29, 0, x'7b7d')"));
    setGap(3);
    // Clears up to and including 10, which removes s0 and leaves the clear mark read below.
    runTask(store->messageRows().deleteMessages(chat, at(10)));
    const std::optional<Ticket> ticket = begin();
    ASSERT_TRUE(save(pageOf(2, 20, QStringLiteral("n")), *ticket));

    // The newest four rows are local_1 at 30, bad at 29, n1 at 21 and n0 at 20. The limit counts
    // rows before they are decoded, so three messages come back, oldest first.
    const std::optional<Window> w = runTask(store->inbox().cachedWindow120(chat, 4));
    ASSERT_TRUE(w);
    QStringList got;
    for (const ChatMessage& m : w->messages)
        got << m.id;
    EXPECT_EQ(got, (QStringList{"n0", "n1", "local_1"})); // the undecodable row is left out of its 4
    EXPECT_EQ(w->generation, generation);
    EXPECT_EQ(w->owner, me);
    EXPECT_EQ(w->boundary, at(3));
    EXPECT_EQ(w->floor, at(20));
    // The pending message at 30 is shown in the window but does not raise the ceiling, which marks
    // the server's newest message.
    EXPECT_EQ(w->ceiling, at(21));
    EXPECT_FALSE(w->hidden);
    ASSERT_TRUE(w->clearedAt);
    // The mark lies one millisecond past the instant that was cleared, which is how a message at
    // exactly 10 is covered. The tolerance allows for rounding in the conversion to seconds.
    EXPECT_NEAR(StoredTime::seconds1970(*w->clearedAt), 10.001, 1e-6);

    const std::optional<Window> none = runTask(store->inbox().cachedWindow120(QStringLiteral("nothing"), 60));
    // A chat with no rows gives an empty window and not nullopt.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->messages.empty());
    EXPECT_FALSE(none->boundary || none->floor || none->ceiling || none->clearedAt || none->hidden);
}

// The window's change lists: what came in, changed and left, against the value before;
// only changes of its own chat.
TEST_F(InboxTest, TheWindowChangesNameTheRowsThatCameChangedAndLeft)
{
    put(message(QStringLiteral("s1"), 10));
    put(message(QStringLiteral("s2"), 11));
    // Declared before the observation, so it is destroyed after it and the callback's reference
    // stays valid for as long as the subscription lasts.
    std::vector<WindowChange120> seen;
    Observation observation =
        store->inbox().observeWindowChanges120(chat, [&](const WindowChange120& c) { seen.push_back(c); });
    EXPECT_TRUE(seen.empty()); // never from within the subscribing call
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    // The first delivery has no value before it, so the rows present are named as inserted and the
    // bookkeeping counts as changed.
    EXPECT_EQ(seen[0].inserted, (QStringList{"s1", "s2"}));
    EXPECT_TRUE(seen[0].bookkeeping);

    // Another chat's write changes nothing here.
    runTask(store->messageRows().saveMessages(QStringLiteral("d"), {message(QStringLiteral("d1"), 5, QStringLiteral("d"))}, {},
                                false, std::nullopt));
    // Draining the queue and then running the event loop gives an unwanted delivery the chance to
    // arrive, so the count below can show that there was none.
    store->queue().drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.size(), 1u);

    ChatMessage edited = message(QStringLiteral("s1"), 10);
    edited.text = QStringLiteral("правка");
    // A save of the chat's window: one row edited, one new, one no longer named.
    runTask(store->messageRows().saveMessages(chat, {edited, message(QStringLiteral("s3"), 12)}, {}, false, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].inserted, QStringList{"s3"});
    EXPECT_EQ(seen[1].changed, QStringList{"s1"});
    EXPECT_EQ(seen[1].removed, QStringList{"s2"});
    EXPECT_FALSE(seen[1].bookkeeping);
    ASSERT_EQ(seen[1].window().messages.size(), 2u);
    EXPECT_EQ(seen[1].window().messages[0].text, u"правка");
    EXPECT_EQ(seen[1].window().messages[1].id, u"s3");

    // Clears up to 11: s1 at 10 goes and s3 at 12 stays. The clear mark moves in the same write,
    // so one delivery carries both the removed row and the bookkeeping.
    runTask(store->messageRows().deleteMessages(chat, at(11)));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2].removed, QStringList{"s1"});
    EXPECT_TRUE(seen[2].bookkeeping); // the clear moved the inbox row
    ASSERT_EQ(seen[2].window().messages.size(), 1u);
    EXPECT_EQ(seen[2].window().messages[0].id, u"s3");
}

// A row that does not decode stays out of the window, though its writes are named; what
// the window is kept with changes it on its own.
TEST_F(InboxTest, TheWindowChangesLeaveOutARowThatDoesNotDecodeAndFollowTheBookkeeping)
{
    put(message(QStringLiteral("s1"), 10));
    exec(*store, QStringLiteral("INSERT INTO message VALUES ('bad', 'c', 11, 0, x'7b7d')"));
    std::vector<WindowChange120> seen;
    Observation observation =
        store->inbox().observeWindowChanges120(chat, [&](const WindowChange120& c) { seen.push_back(c); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    ASSERT_EQ(seen[0].window().messages.size(), 1u);
    EXPECT_EQ(seen[0].window().messages[0].id, u"s1");

    // Other stored bytes that do not decode either: the row is named, the window the same.
    exec(*store, QStringLiteral("UPDATE message SET data = x'5b5d' WHERE id = 'bad'"));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].changed, QStringList{"bad"});
    EXPECT_FALSE(seen[1].bookkeeping);
    EXPECT_EQ(seen[1].window().messages, seen[0].window().messages);

    // The bookkeeping alone changes the window.
    runTask(store->messageRows().deleteMessages(chat, at(5)));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    EXPECT_TRUE(seen[2].bookkeeping);
    EXPECT_TRUE(seen[2].inserted.isEmpty() && seen[2].changed.isEmpty() && seen[2].removed.isEmpty());
    EXPECT_TRUE(seen[2].kept->clearedAt);
    // No message is as old as 5, so this clear removes nothing and just sets the mark. The lists
    // stay empty and the messages are the same.
    EXPECT_EQ(seen[2].window().messages, seen[0].window().messages);
    setGap(3);
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen[3].kept->boundary, at(3));
}

// The window follows the rows its writes journaled: after each write it is what a new
// read of the chat gives, and names what came, changed and left.
TEST_F(InboxTest, TheWindowTracksItsWritesAsAReadOfTheChatShowsThem)
{
    // Fills the window to its limit, so each further row in it has to push one out. The steps name
    // p500 to p800, so the limit must be above 800 for them to touch rows in the window.
    put(pageOf(ChatStore::keepPerChat, 1000));
    std::vector<WindowChange120> seen;
    Observation observation =
        store->inbox().observeWindowChanges120(chat, [&](const WindowChange120& c) { seen.push_back(c); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    const auto edited = [](ChatMessage m, const QString& text) {
        m.text = text;
        return m;
    };
    // Writes the row at its own time, as p600 is at 1000 + 600, but under another chat, so the
    // chat is the one thing that changes.
    const auto moved = [this](const QString& id, const QString& to) {
        runTask(store->queue().write([id, to](Database& db) {
            StoredMessageRow::writeMessageRow(db, message(id, 1600), to);
        }));
    };
    using Lists = std::optional<std::array<QStringList, 3>>; // inserted, changed, removed; none: not checked
    // The steps build on each other, so their order matters. n1 pushes out p0, m1 pushes out p1
    // and n2 pushes out p2, which leaves p3 at 1003 as the oldest row. That is why t1 at 1003 ties
    // with it. A step put in between would change these names and times.
    const struct {
        const char* name;
        std::function<void()> write;
        // Whether the step must cause a delivery. A write that leaves the window as it was, such
        // as an older row or an identical one, must cause none.
        bool delivers;
        Lists lists;
        // The rows named as come in and as left are those a read shows beside the window before.
        bool namesAsARead = false;
    } steps[] = {
        {"a newer row pushes the oldest out", [&] { put(message("n1", 3000)); }, true,
         std::array{QStringList{"n1"}, QStringList{}, QStringList{"p0"}}},
        {"a row older than the full window stays out", [&] { put(message("o1", 5)); }, false, std::nullopt},
        {"a row edited in place", [&] { put(edited(message("p500", 1500), "правка")); }, true,
         std::array{QStringList{}, QStringList{"p500"}, QStringList{}}},
        {"the same row written again", [&] { put(edited(message("p500", 1500), "правка")); }, false, std::nullopt},
        {"a row between the others", [&] { put(message("m1", 1500.5)); }, true,
         std::array{QStringList{"m1"}, QStringList{}, QStringList{"p1"}}},
        {"one commit writing a row twice",
         [&] { put(std::vector{message("n2", 4000), edited(message("n2", 4000), "вторая")}); }, true,
         std::array{QStringList{"n2"}, QStringList{}, QStringList{"p2"}}},
        {"a row tied with the oldest", [&] { put(message("t1", 1003)); }, true, std::nullopt},
        {"a row moved to another chat", [&] { moved("p600", "d"); }, true, std::nullopt},
        {"a row moved in time", [&] { put(message("p700", 3500)); }, true, std::nullopt},
        {"a row deleted", [&] { runTask(store->messageRows().deleteMessage("p800")); }, true, std::nullopt},
        {"one commit of rows newer than the window, between its rows and older than it",
         [&] {
             // Written in the order b1, b2, o2, b3, b4, but the names must follow the window's
             // order by time: b2 at 1501.25, then b3 at 3800, b4 at 3850 and b1 at 3900.
             put(std::vector{message("b1", 3900), message("b2", 1501.25), message("o2", 6), message("b3", 3800),
                             message("b4", 3850)});
         },
         true, std::nullopt, true},
        {"one commit of rows that tie where the full window is cut",
         [&] {
             // The oldest time is read when the step runs, since the steps before have moved the
             // lower edge. c1 takes a place in the window while c2 ties at the edge, and the tie
             // must be settled the same way a read settles it.
             const double oldest = seen.back().window().messages.front().createdAt.microsecondsSinceEpoch / 1e6;
             put(std::vector{message("c1", 3950), message("c2", oldest)});
         },
         true, std::nullopt},
        // The message a write hands on beside its row stands for the row only while it is
        // what the row decodes to.
        {"a text the stored form cannot hold as it is",
         [&] { put(edited(message("s1", 2500), QStringLiteral("x") + QChar(0xD800))); }, true, std::nullopt},
        {"a row rewritten in the same commit by a write that hands on no message",
         [&] {
             // The first write hands on a message with its row; the UPDATE then replaces the
             // stored bytes without one. The window must end up with the later text, so it may not
             // keep the message from the first write.
             runTask(store->queue().write([edited](Database& db) {
                 StoredMessageRow::writeMessageRow(db, edited(message("s2", 2600), "первая"), chat);
                 const QByteArray later = StoredMessageRow::encodedMessage(edited(message("s2", 2600), "вторая"));
                 db.execute(QStringLiteral("UPDATE message SET data = ? WHERE id = 's2'"), later);
                 // Journals the row with the same id, chat, time and bytes that the UPDATE left,
                 // so the journal's last entry for s2 agrees with the table.
                 StoredMessageRow::journalMessageRow(db, "s2", chat, 2600, later);
                 db.journaledStatement(MessageSQL::table);
             }));
         },
         true, std::nullopt},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = seen.size();
        // A copy taken before the write, because the last element of the list is another one once
        // the step has delivered.
        const Window previous = seen.back().window();
        step.write();
        store->queue().drain();
        if (step.delivers) {
            ASSERT_TRUE(waitUntil([&] { return seen.size() == before + 1; }));
        }
        // Lets surplus deliveries arrive before the count is checked, so a step that delivers
        // twice fails as well as one that should deliver nothing.
        QCoreApplication::processEvents();
        EXPECT_EQ(seen.size(), before + (step.delivers ? 1 : 0));
        // Reads with the same limit the observed window is held to. The comparison after it covers
        // messages, order and bookkeeping, which also tests the steps that give no lists.
        const std::optional<Window> read = runTask(store->inbox().cachedWindow120(chat, ChatStore::keepPerChat));
        ASSERT_TRUE(read);
        ASSERT_EQ(seen.back().window().messages.size(), read->messages.size());
        EXPECT_TRUE(seen.back().window() == *read);
        if (step.lists) {
            EXPECT_EQ(seen.back().inserted, (*step.lists)[0]);
            EXPECT_EQ(seen.back().changed, (*step.lists)[1]);
            EXPECT_EQ(seen.back().removed, (*step.lists)[2]);
        }
        if (step.namesAsARead) {
            // Works out the expected names from ids alone, by comparing the window before the step
            // with the new read. The first loop also fills the set of present ids that the second
            // one needs.
            QSet<QString> was, is;
            for (const ChatMessage& m : previous.messages)
                was.insert(m.id);
            QStringList came, left;
            for (const ChatMessage& m : read->messages) {
                is.insert(m.id);
                if (!was.contains(m.id))
                    came << m.id;
            }
            for (const ChatMessage& m : previous.messages)
                if (!is.contains(m.id))
                    left << m.id;
            EXPECT_EQ(seen.back().inserted, came);
            EXPECT_EQ(seen.back().removed, left);
        }
    }
    // n2 at 4000 stays the newest through the later steps, and its text is the second of the two
    // written in one commit.
    EXPECT_EQ(seen.back().window().messages.back().id, u"n2");
    EXPECT_EQ(seen.back().window().messages.back().text, u"вторая");
    // A missing message gives "(none)" and one without text gives an empty string, so a failure
    // tells the two apart.
    const auto shown = [&](const char* id) {
        for (const ChatMessage& m : seen.back().window().messages)
            if (m.id == QLatin1String(id))
                return m.text.value_or(QString());
        return QStringLiteral("(none)");
    };
    // A lone surrogate has no UTF-8 form, so the stored row holds a question mark in its place.
    // The window must show what the row decodes to and not the message as it was handed in.
    EXPECT_EQ(shown("s1"), u"x?");
    EXPECT_EQ(shown("s2"), u"вторая");
}

// A chat is followed from the call that observes its window until every observation of
// it has gone: the live writes copy the messages beside their rows for these chats only.
TEST_F(InboxTest, AChatIsFollowedWhileAnObservationOfItsWindowLasts)
{
    const auto followed = [this] {
        std::vector<QString> chats = store->inbox().followedChats();
        // Sorted, so the comparisons do not depend on the order in which the chats are returned.
        std::sort(chats.begin(), chats.end());
        return chats;
    };
    EXPECT_TRUE(followed().empty());
    const auto ignore = [](const WindowChange120&) {};
    // Held by pointers so that each observation can be ended by itself with reset().
    auto first = std::make_unique<Observation>(store->inbox().observeWindowChanges120(QStringLiteral("a"), ignore));
    auto second = std::make_unique<Observation>(store->inbox().observeWindowChanges120(QStringLiteral("a"), ignore));
    auto other = std::make_unique<Observation>(store->inbox().observeWindowChanges120(QStringLiteral("b"), ignore));
    // No event loop has run since the subscriptions, so following starts within the call. The two
    // observations of "a" give one entry.
    EXPECT_EQ(followed(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    first.reset();
    // Gives a mistaken release the time to happen: "a" must still be followed, as its second
    // observation lasts.
    store->queue().drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(followed(), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    second.reset();
    other.reset();
    // Ending an observation may take effect later than the reset, so the empty list is waited for.
    EXPECT_TRUE(waitUntil([&] { return followed().empty(); }));
}

// After each write of what the window is kept with, the observed window is kept with what
// a read of the chat gives, and a write of a message alone leaves that as it was.
TEST_F(InboxTest, TheObservedWindowIsKeptWithWhatEachWriteOfItsBookkeepingLeft)
{
    put(message(QStringLiteral("s1"), 10));
    std::vector<WindowChange120> seen;
    Observation observation =
        store->inbox().observeWindowChanges120(chat, [&](const WindowChange120& c) { seen.push_back(c); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }));
    // The statements run in order on one store, and the two that update a single column need the
    // row inserted just before them. Each is plain SQL, so the observation has to notice writes
    // that do not go through the inbox or history calls.
    const struct {
        const char* name;
        QString sql;
        bool bookkeeping;
    } cases[] = {
        {"the gap", QStringLiteral("INSERT INTO historyGap VALUES ('c', 4.0, 'g')"), true},
        {"the visible range",
         QStringLiteral("INSERT INTO historyVisible076 (chatId, admission, floor, ceiling) VALUES ('c', 'a', 5.0, 15.0)"),
         true},
        {"the ceiling alone", QStringLiteral("UPDATE historyVisible076 SET ceiling = 16.0"), true},
        {"the inbox flags",
         QStringLiteral("INSERT INTO historyInbox120 (chatId, revision, needsWindow, hidden, cleared) "
                        "VALUES ('c', 'r', 0, 1, 7.0)"),
         true},
        {"the clear mark alone", QStringLiteral("UPDATE historyInbox120 SET cleared = 8.0"), true},
        {"a message", QStringLiteral("INSERT INTO message VALUES ('bad', 'c', 11, 0, x'7b7d')"), false},
        {"the generation", QStringLiteral("UPDATE chatSession SET generation = generation + 1"), true},
        {"the owner", QStringLiteral("UPDATE chatSession SET owner = 'someone else'"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = seen.size();
        exec(*store, c.sql);
        // Each statement must give exactly one more delivery, including the message that does not
        // decode: its row is new to the chat even if the window cannot show it.
        ASSERT_TRUE(waitUntil([&] { return seen.size() == before + 1; }));
        const WindowChange120& change = seen.back();
        EXPECT_EQ(change.bookkeeping, c.bookkeeping);
        std::optional<Window> read = runTask(store->inbox().cachedWindow120(chat, 1));
        ASSERT_TRUE(read && change.kept);
        // The kept part holds the bookkeeping without messages, so they are dropped from the read
        // before comparing. The limit of 1 in the read therefore has no effect on the result.
        read->messages.clear();
        EXPECT_EQ(*change.kept, *read);
    }
}
