/*
 * Feeds live socket events into the chat database and checks what the tables hold afterwards. A
 * test seeds rows, runs an event through project1851 or projectBurst1851, then reads back either
 * single columns or a text dump of the tables. The refusal tests lean on the dump: the same text
 * before and after means that the event left no trace. The later tests follow deletions, the
 * history gap, the visible window, reply sources and the inbox row, and end with rollback and the
 * auth lease. Tests that loop over cases keep one store, so a round must empty or restore what the
 * previous one left.
 */
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatLiveEvents.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;
using Event = SocketProjection1851;

// The raw SQL further down spells these values out as 'c' and 'me'. Changing one here without the
// queries would leave the seeded rows and the checks looking at a different chat or owner.
const QString chat = QStringLiteral("c");
const QString me = QStringLiteral("me");

// The defaults describe a delivered server message from somebody else in chat c. A pending row
// needs both a local id and the status `sending`, passed explicitly, since nothing here derives
// one from the other.
ChatMessage message(const QString& id, double time, const QString& chatId = chat, Status status = Status::sent,
                    const QString& sender = QStringLiteral("other"))
{
    return textMessage(id, chatId, time, sender, status);
}

// Works on its own copy and touches the text alone, so id, chat, sender and time still match the
// stored row and the text is the only reason for a write.
ChatMessage edited(ChatMessage m)
{
    m.text = QStringLiteral("edited");
    return m;
}

// Binds the events to one account and one chat, and adds readers for single values. The members
// are public because the set-up lambdas of the case tables call inboxRow through a ProjectionTest
// reference from inside a derived test class, where protected access would not compile.
class ProjectionTest : public AccountStoreFixture {
public:
    ChatLiveEvents& live() { return store->liveEvents(); }

    // The chat is passed beside the event, not taken from it, which lets a test send a message of
    // chat d to the projection of chat c. A true result does not prove a write: an already stored
    // message can return true with the tables unchanged, so tests pair the result with a dump or a
    // column read.
    bool project(const Event& event, std::optional<CapturedAuthCommit084> commit = std::nullopt,
                 std::function<void(Database&)> preCommit = {})
    {
        return runTask(live().project1851(event, chat, generation, me, std::move(commit), {}, std::move(preCommit)));
    }

    // Replaces the chat's whole inbox row. The fixed revision 'r0' is a marker: once an event has
    // run, any other value shows that the event gave the row a new revision.
    void inboxRow(int needsWindow, int hidden, std::optional<double> cleared = std::nullopt)
    {
        runTask(store->queue().write([=](Database& db) {
            db.execute(QStringLiteral("INSERT OR REPLACE INTO historyInbox120 (chatId, revision, needsWindow, hidden, "
                                      "cleared) VALUES ('c', 'r0', ?, ?, ?)"),
                       needsWindow, hidden, cleared);
        }));
    }

    // Every row the projection may touch, as text: equal dumps mean nothing was written.
    QStringList dump()
    {
        return runTask(store->queue().read([](Database& db) {
            QStringList out;
            // A table left out of this list is a blind spot, because a write to it would slip past
            // the tests that expect none. A table the projection starts to touch has to be added
            // here.
            for (const char* table : {"message", "historyInbox120", "historyGap", "historyVisible076", "replyScope122",
                                      "replySource122", "accepted", "uploads"}) {
                // Without a fixed order two dumps of the same rows could differ. Sorting by
                // position spares naming the key columns, but a table in the list must then have
                // at least two columns, or SQLite rejects the statement.
                Statement s = db.statement(QStringLiteral("SELECT * FROM ") + QLatin1String(table) + QStringLiteral(" ORDER BY 1, 2"));
                while (s.step()) {
                    // The table's name leads the row, so equal values in two tables still give
                    // different lines.
                    QStringList row{QLatin1String(table)};
                    for (int i = 0; i < s.columnCount(); ++i)
                        row << s.optionalText(i).value_or(QStringLiteral("NULL"));
                    out << row.join(u'|');
                }
            }
            return out;
        }));
    }

    qint64 count(const QString& sql) { return scalar(*store, sql); }
    // None stands for two things here, no matching row and a NULL in the first column. Tests that
    // must tell them apart count the rows as well.
    std::optional<QString> text(const QString& sql)
    {
        return runTask(store->queue().read([sql](Database& db) {
            Statement s = db.statement(sql);
            return s.step() ? s.optionalText(0) : std::nullopt;
        }));
    }
    std::optional<double> real(const QString& sql)
    {
        return runTask(store->queue().read([sql](Database& db) {
            Statement s = db.statement(sql);
            return s.step() ? s.optionalReal(0) : std::nullopt;
        }));
    }
    // The ticket changes even when the boundary does not, so the two are read separately:
    // comparing tickets tells whether an event renewed the gap, comparing boundaries whether it
    // moved it.
    std::optional<QString> gapTicket() { return text(QStringLiteral("SELECT ticket FROM historyGap WHERE chatId = 'c'")); }
    std::optional<double> gapBoundary() { return real(QStringLiteral("SELECT boundary FROM historyGap WHERE chatId = 'c'")); }
};

// --- refusals ---

TEST_F(ProjectionTest, EveryEventIsRefusedUnderAnotherAccount)
{
    // The offset is added to the fixture's current generation, so 1 means a generation that is not
    // the current one and 0 leaves the owner as the only thing wrong.
    struct Case {
        const char* name;
        qint64 generationOffset;
        QString owner;
        bool dropStoredOwner;
    };
    const std::vector<Case> cases = {
        {"another generation", 1, me, false},
        {"another owner", 0, QStringLiteral("someone"), false},
        {"no stored owner", 0, me, true},
    };
    const std::vector<std::pair<const char*, Event>> events = {
        {"incoming", Event::incoming(message(QStringLiteral("new"), 10))},
        {"edit", Event::edit(edited(message(QStringLiteral("old"), 5)))},
        {"delete", Event::deleted(QStringLiteral("old"))},
    };
    // The edit and the delete need a row they could really change. Without it they might be
    // refused for the missing message, and the account check would go untested.
    put(message(QStringLiteral("old"), 5));
    for (const Case& c : cases) {
        for (const auto& [eventName, event] : events) {
            SCOPED_TRACE(std::string(c.name) + ", " + eventName);
            if (c.dropStoredOwner)
                exec(*store, QStringLiteral("UPDATE chatSession SET owner = NULL"));
            const QStringList before = dump();
            // Calls the projection directly, since project() fixes the generation and the owner,
            // the two values this test varies.
            EXPECT_FALSE(runTask(live().project1851(event, chat, generation + c.generationOffset, c.owner)));
            EXPECT_EQ(dump(), before);
            // Puts the owner back after each event, so that the next one starts from a valid
            // account and is refused for its own case's reason. The dump does not cover
            // chatSession, so neither this update nor the one above disturbs the comparison.
            exec(*store, QStringLiteral("UPDATE chatSession SET owner = 'me'"));
        }
    }
}

// A wipe that failed half way leaves the rows of no known account: nothing is projected.
TEST_F(ProjectionTest, NothingIsProjectedWhileAFailedWipeLeavesTheAccountUncertain)
{
    // The inserted row is what makes the wipe fail: SQLite fires a delete trigger once per deleted
    // row, so with an empty chat table the trigger would never run and clear() would not meet the
    // error.
    exec(*store, QStringLiteral("INSERT INTO chat VALUES ('c', 0, x'7b7d');"
                                "CREATE TRIGGER keep BEFORE DELETE ON chat BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    ASSERT_FALSE(runTask(store->clear()));
    // Taken after the failed wipe, because the point is what the events do to the rows left
    // behind, not what clear() managed to remove.
    const QStringList before = dump();
    EXPECT_FALSE(project(Event::incoming(message(QStringLiteral("new"), 10))));
    EXPECT_FALSE(project(Event::deleted(QStringLiteral("new"))));
    EXPECT_EQ(dump(), before);
}

TEST_F(ProjectionTest, EventsThatDoNotApplyWriteNothing)
{
    struct Case {
        const char* name;
        std::function<void(ProjectionTest&)> setUp;
        Event event;
    };
    const auto none = [](ProjectionTest&) {};
    // Same id and time as the stored row, another sender. An incoming event must not take over a
    // stored id under a different author.
    ChatMessage otherSender = message(QStringLiteral("old"), 5);
    otherSender.senderId = QStringLiteral("intruder");
    // Every case runs with `old` stored at 5. The clear mark is inclusive: rows are deleted up to
    // 10, and a new message dated exactly 10 is refused. The last two cases show that project1851
    // turns down reactions and listens even when the message is stored; these two kinds take
    // effect through projectBurst1851, as the next test shows.
    const std::vector<Case> cases = {
        {"reactions of a message not stored", none,
         Event::reactionsChanged(message(QStringLiteral("missing"), 5), {{QStringLiteral("x"), {me}}})},
        {"a listen of a message not stored", none, Event::listened(message(QStringLiteral("missing"), 5), {})},
        {"reactions of a message stored under another chat",
         [](ProjectionTest& t) { t.put(message(QStringLiteral("elsewhere"), 10, QStringLiteral("d"))); },
         Event::reactionsChanged(message(QStringLiteral("elsewhere"), 10), {{QStringLiteral("x"), {me}}})},
        {"delete of an empty id", none, Event::deleted(QString())},
        {"delete of a local id", none, Event::deleted(QStringLiteral("local_1_2"))},
        {"a message of another chat", none, Event::incoming(message(QStringLiteral("new"), 10, QStringLiteral("d")))},
        {"a local id", none, Event::incoming(message(QStringLiteral("local_9_1"), 10))},
        {"an unsent message", none, Event::incoming(message(QStringLiteral("new"), 10, chat, Status::sending))},
        {"a new message at the clear mark",
         [](ProjectionTest& t) { runTask(t.store->messageRows().deleteMessages(chat, *StoredTime::from1970(10))); },
         Event::incoming(message(QStringLiteral("new"), 10))},
        {"an id stored under another chat", [](ProjectionTest& t) { t.put(message(QStringLiteral("new"), 10, QStringLiteral("d"))); },
         Event::incoming(message(QStringLiteral("new"), 10))},
        {"another sender of a stored id", none, Event::incoming(otherSender)},
        {"an undecodable stored row",
         [](ProjectionTest& t) { exec(*t.store, QStringLiteral("UPDATE message SET data = x'7b7d' WHERE id = 'old'")); },
         Event::incoming(message(QStringLiteral("old"), 5))},
        {"an edit of a message not stored", none, Event::edit(message(QStringLiteral("missing"), 6))},
        {"an edit in a hidden chat", [](ProjectionTest& t) { t.inboxRow(0, 1); },
         Event::edit(edited(message(QStringLiteral("old"), 5)))},
        {"an unchanged edit", none, Event::edit(message(QStringLiteral("old"), 5))},
        {"reactions of a stored message, taken singly", none,
         Event::reactionsChanged(message(QStringLiteral("old"), 5), {{QStringLiteral("x"), {me}}})},
        {"a listen of a stored message, taken singly", none, Event::listened(message(QStringLiteral("old"), 5), {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An inbox row, a clear mark or a stray message from the previous case could refuse the
        // next event for the wrong reason.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyInbox120; DELETE FROM replyScope122;"));
        put(message(QStringLiteral("old"), 5));
        // Runs after `old` is stored, because one case damages that very row, and before the dump,
        // so that what the set-up writes is not mistaken for a write by the event.
        c.setUp(*this);
        const QStringList before = dump();
        EXPECT_FALSE(project(c.event));
        EXPECT_EQ(dump(), before);
    }
}

// A change of reactions or a listen names the message alone: the stored row takes it,
// and the burst's outcome carries the row as it now stands, for the open chats.
TEST_F(ProjectionTest, ReactionsAndAListenRewriteTheStoredRow)
{
    Attachment heard;
    heard.kind = QStringLiteral("audio");
    heard.url = QStringLiteral("https://example.invalid/v.ogg");
    // Carries only the id and the chat. Whatever else the outcome shows, such as the text checked
    // below, must therefore have come from the stored row and not from the event.
    ChatMessage named;
    named.id = QStringLiteral("old");
    named.chatId = chat;
    // `took` is asked twice, of the message in the outcome and of the row read back, so the two
    // cannot drift apart unnoticed.
    const struct {
        const char* name;
        Event event;
        std::function<bool(const ChatMessage&)> took;
    } cases[] = {
        {"reactions", Event::reactionsChanged(named, {{QStringLiteral("x"), {me}}}),
         [](const ChatMessage& m) { return m.reactions == ChatMessage::Reactions{{QStringLiteral("x"), {me}}}; }},
        {"a listen", Event::listened(named, {heard}),
         [heard](const ChatMessage& m) { return m.attachments == std::vector<Attachment>{heard}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case has to start from a row without the reactions the first one stored.
        exec(*store, QStringLiteral("DELETE FROM message;"));
        put(message(QStringLiteral("old"), 5));
        std::vector<ChatLiveEvents::LiveEvent1851> events;
        events.push_back({c.event, chat});
        ChatLiveEvents::LiveBurst1851 burst = runTask(live().projectBurst1851(std::move(events), me));
        // An assertion that stops the test, since the lines below index the first outcome.
        ASSERT_EQ(burst.outcomes.size(), 1u);
        EXPECT_TRUE(burst.outcomes[0].applied);
        EXPECT_TRUE(burst.outcomes[0].wrote);
        ASSERT_TRUE(burst.outcomes[0].changed);
        EXPECT_TRUE(c.took(*burst.outcomes[0].changed));
        EXPECT_EQ(burst.outcomes[0].changed->text, QStringLiteral("text of old"));
        const std::optional<ChatMessage> row = stored(QStringLiteral("old"));
        ASSERT_TRUE(row);
        EXPECT_TRUE(c.took(*row));
        // The same change again writes nothing.
        std::vector<ChatLiveEvents::LiveEvent1851> again;
        // The first vector was moved into the burst, so the repeat needs one of its own.
        again.push_back({c.event, chat});
        burst = runTask(live().projectBurst1851(std::move(again), me));
        // `applied` and `wrote` part ways here: a repeated change still counts as applied, and
        // only `wrote` says whether the row was touched.
        EXPECT_TRUE(burst.outcomes[0].applied);
        EXPECT_FALSE(burst.outcomes[0].wrote);
    }
}

// --- deletions ---

TEST_F(ProjectionTest, ADeleteRemovesOnlyThisChatsServerRowAndLeavesATombstone)
{
    struct Case {
        const char* name;
        QString id;
        bool storedHere;
        bool deletedBefore = false;
    };
    const std::vector<Case> cases = {
        {"stored", QStringLiteral("gone"), true},
        {"not stored", QStringLiteral("gone"), false},
        {"a server id in capitals is not a local one", QStringLiteral("LOCAL_9"), true},
        // The echo of a deletion already applied still asks for a fresh inbox window.
        {"deleted here already", QStringLiteral("gone"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyInbox120; DELETE FROM replySource122;"));
        if (c.storedHere)
            put(message(c.id, 5));
        // Carries out a first deletion, so that the one under test finds the message gone and its
        // tombstone in place.
        if (c.deletedBefore) {
            EXPECT_TRUE(project(Event::deleted(c.id)));
        }
        // Comes after that first deletion on purpose. It sets needsWindow back to 0 and the
        // revision to 'r0', which leaves the second deletion as the only event that can turn them
        // into 1 and something new.
        inboxRow(0, 0);
        put(message(QStringLiteral("kept"), 6));
        EXPECT_TRUE(project(Event::deleted(c.id)));
        EXPECT_FALSE(stored(c.id).has_value());
        EXPECT_TRUE(stored(QStringLiteral("kept")).has_value());
        // The tombstone is a replySource122 row with deleted = 1. It is written even when the
        // message was never stored here, and a second deletion leaves one row, not two.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM replySource122 WHERE chatId = 'c' AND id = '") + c.id
                        + QStringLiteral("' AND deleted = 1")),
                  1);
        EXPECT_EQ(count(QStringLiteral("SELECT needsWindow FROM historyInbox120 WHERE chatId = 'c'")), 1);
        EXPECT_NE(text(QStringLiteral("SELECT revision FROM historyInbox120 WHERE chatId = 'c'")), QStringLiteral("r0"));
    }
}

TEST_F(ProjectionTest, ADeleteOfAnIdOfAnotherChatLeavesThatRow)
{
    put(message(QStringLiteral("m"), 5, QStringLiteral("d")));
    // Still true, as for any server id not stored in this chat; the row of chat d is matched by id
    // but must survive because its chat differs.
    EXPECT_TRUE(project(Event::deleted(QStringLiteral("m"))));
    EXPECT_TRUE(stored(QStringLiteral("m")).has_value());
}

// --- new messages, the gap and the visible window ---

TEST_F(ProjectionTest, ANewMessageNewerThanEveryStoredRowOpensTheGapBelowIt)
{
    // With rows at 5 and 6, a message at 10 opens a gap at 6, the newest server row before it. An
    // existing gap takes the lower of the two values: min(3, 6) stays 3, min(8, 6) becomes 6. With
    // no window yet, one is made over the old rows, 5 to 6, leaving 10 outside; a window that
    // already reached 6 grows to 10 instead.
    struct Case {
        const char* name;
        std::vector<ChatMessage> rows;
        std::optional<double> gapBefore;
        std::optional<std::pair<double, double>> windowBefore; // floor, ceiling
        double at;
        std::optional<double> boundary; // none: no gap
        std::pair<std::optional<double>, std::optional<double>> window; // floor, ceiling; none: no row
        // True when the ticket differs from the one before, which includes a gap opened where
        // there was none. A gap kept at 3 still gets a new ticket.
        bool ticketRenewed;
    };
    // Dated 20, later than the event at 10, to show that a pending row is not taken for the newest
    // stored message: the chat counts as empty and no gap opens.
    const ChatMessage pending = message(QStringLiteral("local_1_1"), 20, chat, Status::sending, me);
    // The comparison with the newest row is strict. A message at 6 beside a row at 6, or one at
    // 5.5, is stored but leaves gap, ticket and window as they were.
    const std::vector<Case> cases = {
        {"an empty chat", {}, std::nullopt, std::nullopt, 10, std::nullopt, {}, false},
        {"only pending rows", {pending}, std::nullopt, std::nullopt, 10, std::nullopt, {}, false},
        {"newer than every row", {message("a", 5), message("b", 6)}, std::nullopt, std::nullopt, 10, 6.0, {5.0, 6.0}, true},
        {"a lower gap stays", {message("a", 5), message("b", 6)}, 3.0, std::nullopt, 10, 3.0, {5.0, 6.0}, true},
        {"a higher gap is lowered", {message("a", 5), message("b", 6)}, 8.0, std::nullopt, 10, 6.0, {5.0, 6.0}, true},
        {"a window below the newest row is kept",
         {message("a", 5), message("b", 6)}, std::nullopt, std::pair(1.0, 2.0), 10, 6.0, {1.0, 2.0}, true},
        {"a window reaching the newest row grows over it",
         {message("a", 5), message("b", 6)}, std::nullopt, std::pair(5.0, 6.0), 10, 6.0, {5.0, 10.0}, true},
        {"a window with a lower gap grows too",
         {message("a", 5), message("b", 6)}, 3.0, std::pair(5.0, 6.0), 10, 3.0, {5.0, 10.0}, true},
        {"not newer than the newest row", {message("a", 5), message("b", 6)}, 3.0, std::nullopt, 5.5, 3.0, {}, false},
        {"at the newest row's time", {message("a", 5), message("b", 6)}, std::nullopt, std::nullopt, 6, std::nullopt, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The event's id is `new` in all rounds, so a leftover row would make the next event an
        // already stored message that writes nothing.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyGap; DELETE FROM historyVisible076;"));
        for (const ChatMessage& m : c.rows)
            put(m);
        if (c.gapBefore)
            runTask(store->history().setHistoryBoundary(chat, *StoredTime::from1970(*c.gapBefore)));
        if (c.windowBefore)
            runTask(store->queue().write([w = *c.windowBefore](Database& db) {
                db.execute(QStringLiteral("INSERT INTO historyVisible076 VALUES ('c', 'a0', ?, ?)"), w.first, w.second);
            }));
        // Read once the gap has been seeded, so that the ticket written by the set-up is not
        // counted as a renewal.
        const std::optional<QString> ticketBefore = gapTicket();
        EXPECT_TRUE(project(Event::incoming(message(QStringLiteral("new"), c.at))));
        EXPECT_TRUE(stored(QStringLiteral("new")).has_value());
        EXPECT_EQ(gapBoundary(), c.boundary);
        EXPECT_EQ(gapTicket() != ticketBefore, c.ticketRenewed);
        // The total is enough, with no filter by chat, since the table was emptied at the start of
        // the round.
        const bool windowRow = count(QStringLiteral("SELECT count(*) FROM historyVisible076")) == 1;
        EXPECT_EQ(windowRow, c.window.first.has_value());
        if (windowRow) {
            EXPECT_EQ(real(QStringLiteral("SELECT floor FROM historyVisible076")), c.window.first);
            EXPECT_EQ(real(QStringLiteral("SELECT ceiling FROM historyVisible076")), c.window.second);
        }
    }
}

TEST_F(ProjectionTest, ALiveMessageRefusesANewestPageCapturedBeforeIt)
{
    // This row decides the outcome. Because of it the live message opens a gap with a new ticket,
    // and the page asked for earlier is then refused whole, its row included. In a chat with no
    // rows the same page is accepted, as the next test shows.
    put(message(QStringLiteral("a"), 5));
    std::optional<HistoryLatestTicket076> ticket = runTask(store->history().beginVisibleWindow076(chat, generation));
    ASSERT_TRUE(ticket.has_value());
    ASSERT_TRUE(project(Event::incoming(message(QStringLiteral("new"), 10))));
    EXPECT_FALSE(runTask(store->history().saveLatestPage076(chat, *ticket, LatestPage076({message("p", 4)}))));
    EXPECT_FALSE(stored(QStringLiteral("p")).has_value());
}

// A chat with no stored message yet opens no gap for its first live one: the newest page
// asked before it came and saved after it still leaves the window reaching it, and the
// next live message raises the window again.
TEST_F(ProjectionTest, ANewestPageSavedAfterAChatsFirstLiveMessageLeavesTheWindowReachingIt)
{
    const auto ceiling = [this] { return real(QStringLiteral("SELECT ceiling FROM historyVisible076")); };
    std::optional<HistoryLatestTicket076> ticket = runTask(store->history().beginVisibleWindow076(chat, generation));
    ASSERT_TRUE(ticket.has_value());
    ASSERT_TRUE(project(Event::incoming(message(QStringLiteral("n1"), 30))));
    ASSERT_TRUE(runTask(store->history().saveLatestPage076(
        chat, *ticket, LatestPage076({message(QStringLiteral("p1"), 10), message(QStringLiteral("p2"), 20)}))));
    EXPECT_EQ(real(QStringLiteral("SELECT floor FROM historyVisible076")), 10.0);
    // The page itself ends at 20, but n1 is already stored at 30, so the window runs from 10 to
    // 30. Stopping at 20 would leave n1 outside it.
    EXPECT_EQ(ceiling(), 30.0);
    ASSERT_TRUE(project(Event::incoming(message(QStringLiteral("n2"), 40))));
    EXPECT_EQ(ceiling(), 40.0);
    // The newest row before n2 was n1 at 30, which becomes the boundary, while the window that
    // reached 30 grows to 40.
    EXPECT_EQ(gapBoundary(), 30.0);
}

// A new message shows the chat (a hidden one again) and drops its cached reply sources
// under a new scope, whatever the chat's inbox row said.
TEST_F(ProjectionTest, ANewMessageShowsTheChatAndDropsItsReplySources)
{
    struct Case {
        const char* name;
        std::optional<int> hidden; // none: no inbox row
        bool dropped;
    };
    const Case cases[] = {
        {"a hidden chat", 1, true},
        {"a shown chat", 0, true},
        {"a chat without an inbox row", std::nullopt, true},
    };
    int serial = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeds one cached reply source under scope 's0', so the event can be seen to remove the
        // source and replace the scope.
        exec(*store, QStringLiteral("DELETE FROM historyInbox120; DELETE FROM replyScope122; DELETE FROM replySource122;"
                                    "INSERT INTO replyScope122 VALUES ('c', 's0');"
                                    "INSERT INTO replySource122 (chatId, id, revision, scope, owner, generation) "
                                    "VALUES ('c', 'x', 'r', 's0', 'me', 0);"));
        if (c.hidden)
            inboxRow(0, *c.hidden);
        // Messages are not deleted between rounds here, so each round needs a fresh id, and a
        // later time (11, 12, 13) to stay the newest. A repeated id would count as already stored
        // and change nothing.
        ++serial;
        EXPECT_TRUE(project(Event::incoming(message(QStringLiteral("new%1").arg(serial), 10 + serial))));
        EXPECT_EQ(count(QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'c'")), 0);
        // In the case without an inbox row this 1 can only come from a row that the event itself
        // created.
        EXPECT_EQ(count(QStringLiteral("SELECT needsWindow FROM historyInbox120 WHERE chatId = 'c'")), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM replySource122")), c.dropped ? 0 : 1);
        EXPECT_EQ(text(QStringLiteral("SELECT revision FROM replyScope122 WHERE chatId = 'c'")) == QStringLiteral("s0"),
                  !c.dropped);
    }
}

TEST_F(ProjectionTest, AnEditRewritesTheRowAndLeavesHiddenGapAndWindowAlone)
{
    put(message(QStringLiteral("a"), 5));
    // Starts from needsWindow 0, so the 1 expected below must be the edit's doing, while hidden
    // has to keep its 0.
    inboxRow(0, 0);
    ChatMessage later = edited(message(QStringLiteral("a"), 5));
    EXPECT_TRUE(project(Event::edit(later)));
    EXPECT_EQ(stored(QStringLiteral("a"))->text, QStringLiteral("edited"));
    EXPECT_EQ(count(QStringLiteral("SELECT needsWindow FROM historyInbox120 WHERE chatId = 'c'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'c'")), 0);
    EXPECT_FALSE(gapTicket().has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM historyVisible076")), 0);
}

// For a stored message the result answers another question than whether something was written: it
// is true only when the inbox row asks for a window and the chat is not hidden, so needsWindow 1
// with hidden 1 gives false, and so does a missing row.
TEST_F(ProjectionTest, AnAlreadyStoredNewMessageWritesNothingAndTellsWhetherTheShownWindowNeedsALoad)
{
    struct Case {
        const char* name;
        std::optional<std::pair<int, int>> inbox; // needsWindow, hidden
        bool result;
    };
    const std::vector<Case> cases = {
        {"needs a load", std::make_pair(1, 0), true},
        {"loaded", std::make_pair(0, 0), false},
        {"hidden", std::make_pair(1, 1), false},
        {"no inbox row", std::nullopt, false},
    };
    const ChatMessage m = message(QStringLiteral("a"), 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyInbox120;"));
        put(m);
        if (c.inbox)
            inboxRow(c.inbox->first, c.inbox->second);
        const QStringList before = dump();
        // Counts runs of the pre-commit callback. It must stay at 0, since a caller's own writes
        // would otherwise be committed for an event that changed nothing.
        int commits = 0;
        EXPECT_EQ(project(Event::incoming(m), std::nullopt, [&commits](Database&) { ++commits; }), c.result);
        EXPECT_EQ(dump(), before);
        EXPECT_EQ(commits, 0);
    }
}

TEST_F(ProjectionTest, ANewMessageAnswersTheLocalCopyItsClientIdNames)
{
    const ChatMessage local = message(QStringLiteral("local_1_1"), 5, chat, Status::sending, QStringLiteral("other"));
    put(local);
    ChatMessage server = message(QStringLiteral("s1"), 6);
    // The client id is the link between the two: their ids (local_1_1 and s1) and times (5 and 6)
    // differ.
    server.clientId = local.id;
    EXPECT_TRUE(project(Event::incoming(server)));
    EXPECT_FALSE(stored(local.id).has_value());
    EXPECT_TRUE(stored(QStringLiteral("s1")).has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT pending FROM message WHERE id = 's1'")), 0);
    // The pending row is gone, yet its id lives on in `accepted`, in the same event that stored
    // s1.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM accepted WHERE clientId = 'local_1_1'")), 1);
}

// --- failures and the lease ---

TEST_F(ProjectionTest, AFailureRollsTheWholeEventBack)
{
    struct Case {
        const char* name;
        bool refusingCapture;
    };
    for (const Case& c : {Case{"a failing write before the commit", false}, Case{"a refusing auth capture", true}}) {
        SCOPED_TRACE(c.name);
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyGap; DELETE FROM historyVisible076; "
                                    "DELETE FROM historyInbox120;"));
        // With a row at 5 the event at 10 would also open a gap and a window, so the rollback has
        // several tables to undo and not just one message.
        put(message(QStringLiteral("a"), 5));
        const QStringList before = dump();
        std::optional<CapturedAuthCommit084> commit;
        std::function<void(Database&)> preCommit;
        if (c.refusingCapture)
            commit = CapturedAuthCommit084{[]() -> std::shared_ptr<AuthCommitLease084> {
                throw std::runtime_error("signed out");
            }};
        else
            preCommit = [](Database& db) { db.execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)")); };
        // Errors reach the caller as exceptions, unlike refusals, which return false. Both kinds
        // must leave the dump as it was.
        EXPECT_ANY_THROW(project(Event::incoming(message(QStringLiteral("new"), 10)), commit, preCommit));
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(ProjectionTest, TheLeaseIsHeldUntilTheTransactionEnds)
{
    int taken = 0;
    int released = 0;
    // The capture runs when the projection asks for the lease, not when it is built here, and the
    // function given to the lease counts its release.
    const CapturedAuthCommit084 commit{[&] {
        ++taken;
        return std::make_shared<AuthCommitLease084>([&released] { ++released; });
    }};
    // Starts at -1, a value the callback cannot record, so the 0 expected below proves both that
    // the callback ran and that the lease was still held at that moment.
    int releasedAtCommit = -1;
    EXPECT_TRUE(project(Event::incoming(message(QStringLiteral("new"), 10)), commit,
                        [&](Database&) { releasedAtCommit = released; }));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(releasedAtCommit, 0);
    EXPECT_EQ(released, 1);
}

} // namespace
