/*
 * Checks when history pages may be written to the chat store and what each write changes. A
 * capture, beginVisibleWindow076, stores a new admission for the chat and returns a ticket; the
 * later save compares that ticket with the store and writes nothing if the session, the admission
 * or the gap has changed. Older pages and the closing of a gap are guarded by the gap's own ticket
 * as well, which is renewed when the gap is written. The tests share the fixture's store and
 * generation, so case loops empty the tables they use, and a test that clears the store must read
 * the generation again.
 */
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QtNumeric>

#include <cmath>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;
using Ticket = HistoryLatestTicket076;
using Page = LatestPage076;

// The helpers' SQL spells this id out as 'c', so the two have to change together.
const QString chat = QStringLiteral("c");

// The defaults give a sent message from the account's own user in the chat under test, so a case
// names only what makes its message different.
ChatMessage message(const QString& id, double time, const QString& chatId = chat, Status status = Status::sent,
                    const QString& sender = QStringLiteral("me"))
{
    return textMessage(id, chatId, time, sender, status);
}

// Messages p0..p(n-1) at the times from, from + 1, ...
std::vector<ChatMessage> pageOf(int n, double from, const QString& prefix = QStringLiteral("p"))
{
    return textPage(n, from, prefix, chat, QStringLiteral("me"));
}

// Runs each store call to its end and reads the tables directly, so the checks see what was really
// stored and not just what a call returned.
class HistoryTest : public AccountStoreFixture {
public: // the case tables' steps reach the helpers
    // A missing ticket is recorded as a failure and an empty one is handed on, because a gtest
    // ASSERT cannot be used in a function that returns a value.
    Ticket begin()
    {
        auto beginning = store->history().beginVisibleWindow076(chat, generation);
        std::optional<Ticket> ticket = runTask(std::move(beginning));
        EXPECT_TRUE(ticket.has_value());
        return ticket.value_or(Ticket());
    }

    bool saveLatest(const Ticket& ticket, const Page& page)
    {
        return runTask(store->history().saveLatestPage076(chat, ticket, page));
    }

    // Gives nothing both for a chat without a row and for a row whose admission is NULL.
    std::optional<QString> admission()
    {
        return runTask(store->queue().read([](Database& db) {
            Statement s = db.statement(QStringLiteral("SELECT admission FROM historyVisible076 WHERE chatId = 'c'"));
            return s.step() ? s.optionalText(0) : std::nullopt;
        }));
    }

    // (floor, ceiling); (-1, -1) without a row, NaN for NULL.
    std::pair<double, double> window()
    {
        return runTask(store->queue().read([](Database& db) {
            Statement s = db.statement(QStringLiteral("SELECT floor, ceiling FROM historyVisible076 WHERE chatId = 'c'"));
            if (!s.step())
                return std::make_pair(-1.0, -1.0);
            return std::make_pair(s.optionalReal(0).value_or(qQNaN()), s.optionalReal(1).value_or(qQNaN()));
        }));
    }

    // Counts the marks left for deleted messages: 0 means none, while -1 would mean that the query
    // gave no value at all.
    qint64 tombstones(const QString& id)
    {
        return runTask(store->queue().read([id](Database& db) {
            return db.scalarInt64(QStringLiteral("SELECT count(*) FROM replySource122 WHERE chatId = 'c' AND id = ? AND deleted = 1"), id)
                .value_or(-1);
        }));
    }

    // The boundary is in seconds since 1970 and must be a time that from1970 can convert, since
    // its result is dereferenced at once.
    void setGap(double boundary) { runTask(store->history().setHistoryBoundary(chat, *StoredTime::from1970(boundary))); }
    std::optional<QString> gapTicket() { return runTask(store->history().historyBoundaryTicket076(chat)); }
    // Converts back to seconds, so that tests can compare the boundary with plain numbers.
    std::optional<double> gapBoundary()
    {
        const std::optional<Date> date = runTask(store->history().historyBoundary(chat));
        return date ? std::optional<double>(StoredTime::seconds1970(*date)) : std::nullopt;
    }
};

// --- the newest page's compare-and-set ---

TEST_F(HistoryTest, ANewestPageIsSavedOnlyWhileNothingChangedSinceItsCapture)
{
    struct Case {
        const char* name;
        std::function<void(HistoryTest&)> between;
        bool saved;
    };
    // Each step runs after the capture and before the save. No step but the first may leave the
    // ticket usable, even though none of them touches a message of the page.
    const std::vector<Case> cases = {
        {"nothing in between", [](HistoryTest&) {}, true},
        {"a newer claim of the window", [](HistoryTest& t) { t.begin(); }, false},
        {"a gap written (a live message newer than everything)", [](HistoryTest& t) { t.setGap(50); }, false},
        {"the gap closed", [](HistoryTest& t) { runTask(t.store->history().setHistoryBoundary(chat, std::nullopt)); }, false},
        {"a sign-out", [](HistoryTest& t) { ASSERT_TRUE(runTask(t.store->clear())); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runTask(store->clear()));
        ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("me"))));
        // A capture is given only under the current generation, so it is read after the store has
        // been cleared and the account prepared, not carried over from the previous case.
        generation = runTask(store->sessionGeneration());
        // The gap has to exist before the capture; otherwise closing it would change nothing that
        // the ticket has seen.
        if (std::string(c.name) == "the gap closed")
            setGap(1);
        const Ticket ticket = begin();
        c.between(*this);
        EXPECT_EQ(saveLatest(ticket, Page(pageOf(3, 10))), c.saved);
        // A refused save must leave no message behind, not just return false.
        EXPECT_EQ(ids(), c.saved ? QStringList({"p0", "p1", "p2"}) : QStringList());
        if (c.saved) {
            // Three messages from 10 on lie at 10, 11 and 12, so the window runs from 10 to 12.
            EXPECT_EQ(window(), std::make_pair(10.0, 12.0));
        }
    }
}

TEST_F(HistoryTest, OnlyTheNewestOfTwoCapturesSaves)
{
    const Ticket first = begin();
    // This stores a new admission over the first one. The first ticket is stale from here on,
    // although no message and no gap has changed.
    const Ticket second = begin();
    EXPECT_FALSE(saveLatest(first, Page(pageOf(2, 10))));
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_TRUE(saveLatest(second, Page(pageOf(2, 10))));
    EXPECT_EQ(ids(), QStringList({"p0", "p1"}));
}

TEST_F(HistoryTest, BeginUnderAnotherGenerationGivesNoTicketAndClaimsNothing)
{
    // The generation is one too high, so the call is refused before it writes: the chat does not
    // even get a row.
    std::optional<Ticket> ticket = runTask(store->history().beginVisibleWindow076(chat, generation + 1));
    EXPECT_FALSE(ticket.has_value());
    EXPECT_FALSE(admission().has_value());
}

TEST_F(HistoryTest, ANewClaimKeepsTheWindowRange)
{
    const Ticket ticket = begin();
    ASSERT_TRUE(saveLatest(ticket, Page(pageOf(2, 10))));
    // Claiming again replaces the admission only. The range from 10 to 11 belongs to the rows
    // already saved and must outlive the claim.
    const Ticket again = begin();
    EXPECT_EQ(admission(), again.admission);
    EXPECT_NE(again.admission, ticket.admission);
    EXPECT_EQ(window(), std::make_pair(10.0, 11.0));
}

TEST_F(HistoryTest, ARowThatIsNotJSONFailsTheCaptureAndLeavesTheAdmission)
{
    const Ticket ticket = begin();
    // The capture takes a digest of each server row it records, so one row that cannot be parsed
    // makes the whole call throw. The admission must then still be the first ticket's, as a claim
    // without a ticket would shut out the earlier one for nothing.
    exec(*store, QStringLiteral("INSERT INTO message VALUES ('bad', 'c', 1.0, 0, x'6e6f74206a736f6e')"));
    EXPECT_ANY_THROW(runTask(store->history().beginVisibleWindow076(chat, generation)));
    EXPECT_EQ(admission(), ticket.admission);
}

TEST_F(HistoryTest, DigestsAreOfTheCanonicalForm)
{
    // Key order and spaces do not count, so a row written again with the same content still
    // matches its captured digest, while a changed value does not.
    EXPECT_EQ(ChatHistoryWindow076::rowDigest076(R"({"b":1,"a":[1, 2]})"), ChatHistoryWindow076::rowDigest076(R"({ "a":[1,2], "b":1 })"));
    EXPECT_NE(ChatHistoryWindow076::rowDigest076(R"({"a":1})"), ChatHistoryWindow076::rowDigest076(R"({"a":2})"));
    EXPECT_EQ(ChatHistoryWindow076::rowDigest076("{}").size(), 32);
    EXPECT_ANY_THROW(ChatHistoryWindow076::rowDigest076("not json"));
}

// --- the stale-row sweep ---

TEST_F(HistoryTest, TheSweepRemovesOnlyCapturedUnchangedServerRowsOfItsRange)
{
    struct Case {
        const char* name;
        // A local id is told by its exact prefix. SQL's LIKE would ignore case and read the
        // underscore as any character, so LOCAL_1 and the id with the percent sign would pass for
        // local ones; both are server ids and have to be swept.
        ChatMessage stored;
        // Changes between capture and save.
        std::function<void(HistoryTest&)> between;
        int pageSize;
        std::optional<double> scanFrom;
        bool swept;
    };
    const auto none = [](HistoryTest&) {};
    // The page starts at 10 and the stored row lies at 5. A page of 3 is short and stands for the
    // whole history, so a row it lacks is gone. A page of 40 is full, and the row may simply
    // belong to an older page. A scan start sets the lower limit itself: 4.0 brings the row into
    // range, 6.0 keeps it out even under a short page.
    const std::vector<Case> cases = {
        {"inside a short page's whole history", message(QStringLiteral("old"), 5), none, 3, {}, true},
        {"older than a full page, no scan start", message(QStringLiteral("old"), 5), none, 40, {}, false},
        {"older than a full page, inside the scan", message(QStringLiteral("old"), 5), none, 40, 4.0, true},
        {"below the scan start", message(QStringLiteral("old"), 5), none, 3, 6.0, false},
        {"edited after the capture", message(QStringLiteral("old"), 5),
         [](HistoryTest& t) {
             // Same id and time but another text: the digest no longer matches the captured one,
             // so the sweep has to leave the row alone.
             ChatMessage edited = message(QStringLiteral("old"), 5);
             edited.text = QStringLiteral("edited");
             t.put(edited);
         },
         3, {}, false},
        {"a local id that is not pending", message(QStringLiteral("local_1"), 5), none, 3, {}, false},
        {"a server id in capitals", message(QStringLiteral("LOCAL_1"), 5), none, 3, {}, true},
        {"a server id with pattern characters", message(QStringLiteral("local%_\\'ё"), 5), none, 3, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marks go too, because several cases use the same id and an earlier one would be
        // counted again.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM replySource122;"));
        put(c.stored);
        const Ticket ticket = begin();
        c.between(*this);
        Page page(pageOf(c.pageSize, 10));
        if (c.scanFrom)
            page.scanFrom = StoredTime::from1970(*c.scanFrom);
        ASSERT_TRUE(saveLatest(ticket, page));
        EXPECT_EQ(ids().contains(c.stored.id), !c.swept);
        // A swept row leaves exactly one mark of its deletion, and a row that stays leaves none.
        EXPECT_EQ(tombstones(c.stored.id), c.swept ? 1 : 0);
    }
}

TEST_F(HistoryTest, ARowStoredAfterTheCaptureStays)
{
    const Ticket ticket = begin();
    // The row lies inside the range of the short page, but the ticket holds no digest for it. Its
    // absence from the page proves nothing, as it may have arrived after the page was read.
    put(message(QStringLiteral("live"), 5));
    ASSERT_TRUE(saveLatest(ticket, Page(pageOf(3, 10))));
    EXPECT_TRUE(ids().contains(QStringLiteral("live")));
}

// A reaction or edit stored while the newest page was on its way is newer than the page:
// the page's copy of that row must not bring back the old one. Rows nobody touched since
// the capture take the page's copy, with a gap at the capture or without one.
TEST_F(HistoryTest, ARowWrittenAfterTheCaptureKeepsItsStoredCopyOverThePages)
{
    struct Case {
        const char* name;
        bool gapAtCapture;
        bool storedBefore;
        bool changedBetween;
        const char* text; // of p1 after the save
    };
    const std::vector<Case> cases = {
        {"unchanged since the capture", false, true, false, "from the page"},
        {"a reaction stored in between", false, true, true, "stored in between"},
        {"first stored in between", false, false, true, "stored in between"},
        {"unchanged since a capture under a gap", true, true, false, "from the page"},
        {"a reaction stored in between, under a gap", true, true, true, "stored in between"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A gap left from an earlier case would change what the next capture records, so the gap
        // and window rows are removed along with the messages.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyGap; DELETE FROM historyVisible076;"));
        ChatMessage before = message(QStringLiteral("p1"), 11);
        before.text = QStringLiteral("stored before");
        if (c.storedBefore)
            put(before);
        // Set before the capture, so that the ticket is taken under the gap. Such a ticket has no
        // captured rows, yet the save must still tell changed rows from unchanged ones.
        if (c.gapAtCapture)
            setGap(1);
        const Ticket ticket = begin();
        if (c.changedBetween) {
            // Starts from the earlier message and changes both text and reactions, so the checks
            // can tell which whole copy has won.
            ChatMessage between = before;
            between.text = QStringLiteral("stored in between");
            between.reactions[QStringLiteral("👍")] = QStringList{QStringLiteral("me")};
            put(between);
        }
        std::vector<ChatMessage> page = pageOf(3, 10);
        for (ChatMessage& m : page)
            m.text = QStringLiteral("from the page");
        ASSERT_TRUE(saveLatest(ticket, Page(page)));
        EXPECT_EQ(ids(), QStringList({"p0", "p1", "p2"}));
        const std::optional<ChatMessage> p1 = stored(QStringLiteral("p1"));
        ASSERT_TRUE(p1.has_value());
        EXPECT_EQ(p1->text, QString::fromUtf8(c.text));
        // The reactions must come from the same copy as the text: the page's copy has none, the
        // one stored in between has one. A mixture of the two would fail here.
        EXPECT_EQ(p1->reactions.empty(), QString::fromUtf8(c.text) == QStringLiteral("from the page"));
        // The choice is made row by row: p0 was not stored before, so it comes from the page even
        // when p1 keeps its stored copy.
        EXPECT_EQ(stored(QStringLiteral("p0"))->text, QStringLiteral("from the page"));
    }
}

TEST_F(HistoryTest, AnEmptyNewestPageRemovesEveryCapturedServerRowButTheKeptOnesAndKeepsTheRange)
{
    // Gives the window a range of 10 to 11 first, so that the last check has something to lose.
    ASSERT_TRUE(saveLatest(begin(), Page(pageOf(2, 10))));
    const auto range = window();
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("kept")})
        put(message(id, 5));
    put(message(QStringLiteral("local_9"), 6, chat, Status::sending));
    put(message(QStringLiteral("elsewhere"), 5, QStringLiteral("other")));
    // An empty page says that the server has no messages, so p0, p1, a and b all go. What stays is
    // the id listed in keepIds and the pending local message; the other chat is not touched.
    Page empty;
    empty.keepIds = {QStringLiteral("kept")};
    ASSERT_TRUE(saveLatest(begin(), empty));
    EXPECT_EQ(ids(), QStringList({"kept", "local_9"}));
    EXPECT_EQ(ids(QStringLiteral("other")), QStringList({"elsewhere"}));
    // The empty page has no times from which a new range could be set.
    EXPECT_EQ(window(), range);
}

TEST_F(HistoryTest, NoSweepWithAGapAtCaptureOrWhenTheWindowIsKeptOrAGapOpens)
{
    struct Case {
        const char* name;
        bool gapAtCapture;
        bool keepWindow;
        bool openGap;
    };
    for (const Case& c : {Case{"gap at capture", true, false, false}, Case{"keep window", false, true, false},
                          Case{"open gap", false, false, true}}) {
        SCOPED_TRACE(c.name);
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyGap; DELETE FROM historyVisible076;"));
        put(message(QStringLiteral("old"), 5));
        if (c.gapAtCapture)
            setGap(1);
        const Ticket ticket = begin();
        // Under a gap no rows are captured, which leaves the sweep nothing to compare and so
        // nothing to remove.
        EXPECT_EQ(ticket.capturedRows.isEmpty(), c.gapAtCapture);
        // A short page, which would sweep the row at 5 if none of the three conditions held.
        Page page(pageOf(3, 10));
        page.keepWindow = c.keepWindow;
        page.openGap = c.openGap;
        page.boundaryDate = StoredTime::from1970(9);
        ASSERT_TRUE(saveLatest(ticket, page));
        EXPECT_TRUE(ids().contains(QStringLiteral("old")));
        // The claim made a row without a range. Keeping the window leaves its floor NULL; the
        // other two saves set it from the page.
        EXPECT_EQ(std::isnan(window().first), c.keepWindow);
    }
}

TEST_F(HistoryTest, OpeningAGapKeepsTheEarlierBoundaryAndRenewsTheTicket)
{
    setGap(5);
    const std::optional<QString> before = gapTicket();
    Page page(pageOf(1, 10));
    page.openGap = true;
    page.boundaryDate = StoredTime::from1970(8);
    ASSERT_TRUE(saveLatest(begin(), page));
    // The page offers 8, but the stored 5 is earlier and stays: raising it would forget that
    // messages between 5 and 8 may be missing. The ticket changes all the same, so work begun
    // under the old one is refused.
    EXPECT_EQ(gapBoundary(), 5.0);
    ASSERT_TRUE(gapTicket().has_value());
    EXPECT_NE(gapTicket(), before);

    page.boundaryDate = StoredTime::from1970(2);
    // Captures again, since the first save renewed the gap's ticket and the earlier capture no
    // longer fits. This time 2 is below 5 and replaces it.
    ASSERT_TRUE(saveLatest(begin(), page));
    EXPECT_EQ(gapBoundary(), 2.0);
}

// A failure half way through a save rolls back the sweep, the gap and the page alike.
TEST_F(HistoryTest, AFailedNewestPageSaveLeavesNothingBehind)
{
    struct Case {
        const char* name;
        bool refusingCapture;
    };
    for (const Case& c : {Case{"a captured row that is no longer JSON", false}, Case{"a refusing auth capture", true}}) {
        SCOPED_TRACE(c.name);
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM historyGap; DELETE FROM replySource122;"));
        // The short page would sweep this row, so finding it afterwards without a mark shows that
        // the sweep was undone.
        put(message(QStringLiteral("gone"), 5));
        put(message(QStringLiteral("odd"), 6));
        const Ticket ticket = begin();
        if (!c.refusingCapture) // its digest now fails inside the sweep
            exec(*store, QStringLiteral("UPDATE message SET data = x'6e6f74206a736f6e' WHERE id = 'odd'"));
        std::optional<CapturedAuthCommit084> commit;
        // This callback throws when the save asks for its lease, as it would once the user has
        // signed out. The error has to reach the caller and not turn into a plain refusal.
        if (c.refusingCapture) {
            commit = CapturedAuthCommit084{[]() -> std::shared_ptr<AuthCommitLease084> {
                throw std::runtime_error("signed out");
            }};
        }
        EXPECT_ANY_THROW(runTask(store->history().saveLatestPage076(chat, ticket, Page(pageOf(2, 10)), commit)));
        EXPECT_EQ(ids(), QStringList({"gone", "odd"}));
        EXPECT_EQ(tombstones(QStringLiteral("gone")), 0);
        // The capture was committed on its own and leaves a row without a range, so a NULL floor
        // shows that the save's range did not stay.
        EXPECT_TRUE(std::isnan(window().first));
    }
}

TEST_F(HistoryTest, TheLeaseIsTakenForEveryGuardedWrite)
{
    // Counts the leases: one for each of the five guarded calls below, all made with the same
    // commit.
    int taken = 0;
    const CapturedAuthCommit084 commit{[&taken] {
        ++taken;
        return std::make_shared<AuthCommitLease084>([] {});
    }};
    std::optional<Ticket> ticket = runTask(store->history().beginVisibleWindow076(chat, generation, commit));
    ASSERT_TRUE(ticket.has_value());
    ASSERT_TRUE(runTask(store->history().saveLatestPage076(chat, *ticket, Page(pageOf(1, 10)), commit)));
    // Also opens the gap, with its boundary at 1, whose ticket the next two calls need. The order
    // of these calls therefore matters.
    ASSERT_TRUE(runTask(store->history().savePushTargetPage076(pageOf(1, 5, QStringLiteral("t")), chat, StoredTime::from1970(1),
                                                     generation, QStringLiteral("me"), commit)));
    // The admission from the capture is still good here, because neither save in between claimed
    // the window again.
    ASSERT_TRUE(runTask(store->history().savePage076(pageOf(1, 3, QStringLiteral("o")), chat, ticket->admission, *gapTicket(),
                                           generation, commit)));
    ASSERT_TRUE(runTask(store->history().closeHistoryGap076(chat, *gapTicket(), ticket->admission, generation, commit)));
    EXPECT_EQ(taken, 5);
}

// --- older pages and closing the gap ---

TEST_F(HistoryTest, AnOlderPageIsSavedOnlyUnderItsGapTicketAndAdmission)
{
    // An older page is accepted only while a gap exists, so the gap comes first and the capture is
    // made under it.
    setGap(5);
    const Ticket ticket = begin();
    const QString gap = *gapTicket();
    struct Case {
        const char* name;
        std::optional<QString> admission;
        QString gapTicket;
        qint64 generationOffset;
        bool saved;
    };
    // Each refused case has one wrong value and the rest current, so no check can hide behind
    // another. The accepted case comes last because its two rows stay and would upset a count of
    // 0.
    const std::vector<Case> cases = {
        {"stale gap ticket", ticket.admission, QStringLiteral("other"), 0, false},
        {"no admission given while one is stored", std::nullopt, gap, 0, false},
        {"another admission", QStringLiteral("other"), gap, 0, false},
        {"another generation", ticket.admission, gap, 1, false},
        {"all current", ticket.admission, gap, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(store->history().savePage076(pageOf(2, 3, QStringLiteral("o")), chat, c.admission, c.gapTicket,
                                             generation + c.generationOffset)),
                  c.saved);
        EXPECT_EQ(ids().size(), c.saved ? 2 : 0);
    }
    EXPECT_EQ(gapTicket(), gap); // the gap row is not changed
}

TEST_F(HistoryTest, AnOlderPageWithoutAGapIsNotSaved)
{
    const Ticket ticket = begin();
    // There is no gap row to match, and a current admission and generation do not make up for
    // that.
    EXPECT_FALSE(runTask(store->history().savePage076(pageOf(2, 3), chat, ticket.admission, QString(), generation)));
    EXPECT_TRUE(ids().isEmpty());
}

TEST_F(HistoryTest, AnOlderPageLowersTheFloorOnlyOfARangedWindow)
{
    setGap(1);
    Ticket ticket = begin();
    std::optional<QString> gap = gapTicket();
    // The window has no range yet, so the rows at 3 and 4 are stored but set no floor: an older
    // page alone does not say where the newest messages end.
    ASSERT_TRUE(runTask(store->history().savePage076(pageOf(2, 3), chat, ticket.admission, *gap, generation)));
    EXPECT_TRUE(std::isnan(window().first));
    EXPECT_EQ(ids().size(), 2);

    // The same ticket still works, since saving an older page changes neither the admission nor
    // the gap's ticket. The range becomes 10 to 11.
    ASSERT_TRUE(saveLatest(ticket, Page(pageOf(2, 10, QStringLiteral("n")))));
    // The message at 4 lies below the floor of 10 and lowers it; the ceiling of 11 stays.
    ASSERT_TRUE(runTask(store->history().savePage076(pageOf(1, 4, QStringLiteral("q")), chat, ticket.admission, *gap, generation)));
    EXPECT_EQ(window(), std::make_pair(4.0, 11.0));
}

TEST_F(HistoryTest, ClosingTheGapTakesItsCurrentTicket)
{
    setGap(5);
    const Ticket ticket = begin();
    const QString gap = *gapTicket();
    struct Case {
        const char* name;
        QString ticket;
        std::optional<QString> admission;
        std::optional<qint64> generation;
        bool closed;
    };
    // The one call that may succeed comes last, because it removes the gap that the refused ones
    // must leave in place.
    const std::vector<Case> cases = {
        {"stale ticket", QStringLiteral("stale"), ticket.admission, generation, false},
        {"stale ticket without a generation", QStringLiteral("stale"), std::nullopt, std::nullopt, false},
        {"another admission", gap, QStringLiteral("other"), generation, false},
        {"another generation", gap, ticket.admission, generation + 1, false},
        {"current", gap, ticket.admission, generation, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(store->history().closeHistoryGap076(chat, c.ticket, c.admission, c.generation)), c.closed);
        EXPECT_EQ(gapTicket().has_value(), !c.closed);
    }
}

TEST_F(HistoryTest, ClosingWithoutAGenerationComparesOnlyTheTicket)
{
    setGap(5);
    // Stores an admission different from the one passed below, so the call would fail if it
    // compared them.
    begin();
    EXPECT_TRUE(runTask(store->history().completeHistoryBoundary076(chat, *gapTicket(), QStringLiteral("other"), std::nullopt)));
    EXPECT_FALSE(gapBoundary().has_value());
}

// --- push-target pages ---

TEST_F(HistoryTest, APushTargetPageOfForeignLocalOrUnsentMessagesIsRefused)
{
    struct Case {
        const char* name;
        ChatMessage odd;
    };
    const std::vector<Case> cases = {
        {"another chat", message(QStringLiteral("x"), 4, QStringLiteral("other"))},
        {"a local id", message(QStringLiteral("local_x"), 4)},
        {"still sending", message(QStringLiteral("x"), 4, chat, Status::sending)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two good messages and one that does not belong: the page is refused as a whole, so the
        // good ones must not be stored either, nor the boundary at 1.
        std::vector<ChatMessage> page = pageOf(2, 10);
        page.push_back(c.odd);
        EXPECT_FALSE(runTask(store->history().savePushTargetPage076(page, chat, StoredTime::from1970(1), generation,
                                                          QStringLiteral("me"))));
        EXPECT_TRUE(ids().isEmpty());
        EXPECT_TRUE(ids(QStringLiteral("other")).isEmpty());
        EXPECT_FALSE(gapBoundary().has_value());
    }
}

TEST_F(HistoryTest, APushTargetPageIsStoredUnderTheAccountAndLowersTheBoundary)
{
    struct Case {
        const char* name;
        std::optional<QString> storedOwner;
        std::optional<QString> expectedOwner;
        qint64 generationOffset;
        bool saved;
    };
    // The given owner must equal the stored one, and none given matches only when none is stored.
    // Leaving it out is no way past the check.
    const std::vector<Case> cases = {
        {"no owner stored", std::nullopt, std::nullopt, 0, true},
        {"the owner", QStringLiteral("me"), QStringLiteral("me"), 0, true},
        {"another owner", QStringLiteral("me"), QStringLiteral("you"), 0, false},
        {"no owner given", QStringLiteral("me"), std::nullopt, 0, false},
        {"another generation", QStringLiteral("me"), QStringLiteral("me"), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(runTask(store->clear()));
        if (c.storedOwner) {
            ASSERT_TRUE(runTask(store->prepareAccount(c.storedOwner)));
        }
        // Read after the store was cleared and the account prepared, so that the offset of 0
        // really means the current session.
        generation = runTask(store->sessionGeneration());
        setGap(7);
        const Ticket ticket = begin();
        // One message at 20 gives the window a range of 20 to 20.
        ASSERT_TRUE(saveLatest(ticket, Page(pageOf(1, 20, QStringLiteral("n")))));
        const auto range = window();
        EXPECT_EQ(runTask(store->history().savePushTargetPage076(pageOf(2, 10), chat, StoredTime::from1970(3),
                                                       generation + c.generationOffset, c.expectedOwner)),
                  c.saved);
        EXPECT_EQ(ids().contains(QStringLiteral("p1")), c.saved);
        // A saved page lowers the boundary from 7 to its own 3; a refused one leaves 7.
        EXPECT_EQ(gapBoundary(), c.saved ? 3.0 : 7.0);
        // The new rows at 10 and 11 lie below the floor but do not widen the window, since
        // messages may be missing between them and the newest page.
        EXPECT_EQ(window(), range);
    }
}

// A clientId answers only the local message it names: a server message that happens
// to have that id is another message and stays.
TEST_F(HistoryTest, APushTargetClientIdRemovesOnlyALocalMessageOfThatId)
{
    struct Case {
        const char* name;
        ChatMessage stored;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"the local message it answers", message(QStringLiteral("local_7"), 5, chat, Status::sending), true},
        {"a server message of the same sender", message(QStringLiteral("s7"), 5), false},
        {"a local message of another sender",
         message(QStringLiteral("local_8"), 5, chat, Status::sending, QStringLiteral("you")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The accepted table is emptied as well, so that nothing recorded for one case reaches the
        // next.
        exec(*store, QStringLiteral("DELETE FROM message; DELETE FROM accepted;"));
        put(c.stored);
        ChatMessage answer = message(QStringLiteral("s100"), 6);
        // Names the stored message in every case, so only that message's kind and sender decide
        // whether it goes. The answer is from the same user, which is why the local message of
        // another sender stays.
        answer.clientId = c.stored.id;
        // The page comes without a boundary date, and that alone is no reason to refuse it.
        ASSERT_TRUE(runTask(store->history().savePushTargetPage076({answer}, chat, std::nullopt, generation, QStringLiteral("me"))));
        EXPECT_EQ(ids().contains(c.stored.id), !c.removed);
        EXPECT_TRUE(ids().contains(QStringLiteral("s100")));
    }
}

// --- boundary reads and the plain writer ---

TEST_F(HistoryTest, TheBoundaryOnlyMovesDownAndEveryWriteRenewsTheTicket)
{
    EXPECT_FALSE(gapBoundary().has_value());
    EXPECT_FALSE(gapTicket().has_value());
    setGap(5);
    const std::optional<QString> first = gapTicket();
    // Later than the stored 5, so the boundary stays, but the write still renews the ticket.
    setGap(9);
    EXPECT_EQ(gapBoundary(), 5.0);
    EXPECT_NE(gapTicket(), first);
    setGap(2);
    EXPECT_EQ(gapBoundary(), 2.0);
    // Writing no boundary removes the gap altogether, so the rule that it only moves down holds
    // between two given times.
    runTask(store->history().setHistoryBoundary(chat, std::nullopt));
    EXPECT_FALSE(gapBoundary().has_value());
}

TEST_F(HistoryTest, TheCaptureHashesOnlyTheChatsServerRows)
{
    // Of these three rows only the first is captured: the second is a pending local message and
    // the third belongs to another chat. The sweep works from the captured rows, so it can reach
    // neither of them.
    put(message(QStringLiteral("mine"), 5));
    put(message(QStringLiteral("local_1"), 6, chat, Status::sending));
    put(message(QStringLiteral("theirs"), 5, QStringLiteral("other")));
    const Ticket ticket = begin();
    EXPECT_EQ(QSet<QString>(ticket.capturedRows.keyBegin(), ticket.capturedRows.keyEnd()),
              QSet<QString>({QStringLiteral("mine")}));
    EXPECT_EQ(ticket.generation, generation);
    EXPECT_FALSE(ticket.gap.has_value());
}

} // namespace
