/*
 * Drives the stored chat list through whole saves, saves by difference, single-row updates,
 * mark-read, clearing and starring. Writes that are given an Expected apply when its generation
 * and owner match what the store holds, and otherwise answer with a refusal and change nothing.
 * The ChangedChatRows tests run two stores side by side, one through the plain path and one
 * through the path that writes less, and compare dumps of their tables. Many case tables run on a
 * single store from top to bottom, so a case starts from what the one before it left and their
 * order matters.
 */
#include "ChatStore/ChatRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Expected = ChatStore::Expected;

// Fields other than id and unread keep their defaults, so two summaries built from the same
// arguments compare equal, which the list comparisons below rely on.
ChatSummary chat(const QString& id, qint64 unread = 0)
{
    ChatSummary c;
    c.id = id;
    c.unread = unread;
    return c;
}

QStringList idsOf(const std::vector<ChatSummary>& chats)
{
    QStringList out;
    for (const ChatSummary& c : chats)
        out << c.id;
    return out;
}

class ChatRowsTest : public AccountStoreFixture {
protected:
    // The owner name has to agree with the one in account(), or the guarded calls of these tests
    // would be refused.
    ChatRowsTest() : AccountStoreFixture(QStringLiteral("u")) {}

    // The guard that fits the fixture's store until it is cleared. Tests of a refusal build their
    // own with one half changed.
    Expected account() const { return Expected(0, QStringLiteral("u")); }

    // Inserts the row by SQL with a fixed blob as its data, so a test can set time and pending
    // freely without going through the store's own message saving.
    void putMessage(const QString& id, const QString& chatId, double time, bool pending = false)
    {
        exec(*store, QStringLiteral("INSERT INTO message VALUES ('%1', '%2', %3, %4, x'7b7d')")
                         .arg(id, chatId)
                         .arg(time)
                         .arg(pending ? 1 : 0));
    }
};

} // namespace

TEST_F(ChatRowsTest, TheListComesBackInOrderWithoutRowsThatDoNotDecode)
{
    runTask(store->chatRows().saveChats({chat("b"), chat("a"), chat("c")}));
    // The row that no longer decodes is left out, and the load still answers with the others in
    // their places.
    exec(*store, QStringLiteral("UPDATE chat SET data = x'00' WHERE id = 'a'"));
    EXPECT_EQ(idsOf(runTask(store->chatRows().loadChats())), (QStringList{"b", "c"}));

    // Two chats of one id fail the whole write: the old list stays.
    runTask(store->chatRows().saveChats({chat("x"), chat("x")}));
    // The save without an Expected raises nothing when it fails, so the unchanged list is the sign
    // that it was undone. Had the old rows been deleted first without a rollback, this would be
    // empty.
    EXPECT_EQ(idsOf(runTask(store->chatRows().loadChats())), (QStringList{"b", "c"}));
    // An empty list is a valid save and removes the rows, unlike the failed one above.
    runTask(store->chatRows().saveChats({}));
    EXPECT_TRUE(runTask(store->chatRows().loadChats()).empty());
}

// Read before the account's list has loaded: only an account's own rows are given back.
TEST_F(ChatRowsTest, TheOwnersListIsReadOnlyForItsOwner)
{
    runTask(store->chatRows().saveChats({chat("b"), chat("a")}));
    const std::optional<std::vector<ChatSummary>> mine = runTask(store->chatRows().loadChatsOf(QStringLiteral("u")));
    ASSERT_TRUE(mine);
    // The order is that of the save, b before a, and not that of the ids.
    EXPECT_EQ(idsOf(*mine), (QStringList{"b", "a"}));
    // A foreign or empty owner gets no list at all, which a caller can tell apart from the empty
    // list of an owner who has no chats yet.
    EXPECT_FALSE(runTask(store->chatRows().loadChatsOf(QStringLiteral("other"))));
    EXPECT_FALSE(runTask(store->chatRows().loadChatsOf(QString())));
    // Another account claims the database: the rows go, and the first owner reads nothing.
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("other"))));
    EXPECT_FALSE(runTask(store->chatRows().loadChatsOf(QStringLiteral("u"))));
    const std::optional<std::vector<ChatSummary>> theirs = runTask(store->chatRows().loadChatsOf(QStringLiteral("other")));
    // The new owner does get a list, though an empty one: the database is theirs and holds
    // nothing.
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(theirs->empty());
}

TEST_F(ChatRowsTest, TheGuardedListSaveShowsTheListedChatsInboxAgain)
{
    // Both chats start hidden, and a is in the saved list while z is not. That shows that a save
    // brings back the chats it lists and leaves other flags alone.
    exec(*store, QStringLiteral("INSERT INTO historyInbox120 (chatId, revision, hidden) VALUES ('a', 'r', 1), ('z', 'r', 1)"));
    struct Case {
        const char* name;
        Expected expected;
        bool applied;
    };
    // The refused cases come first on purpose: they expect an empty list and a still hidden, which
    // would no longer hold once the last case has been applied.
    const Case cases[] = {
        {"another generation", Expected(3, QStringLiteral("u")), false},
        {"no owner given while one is stored", Expected(0, std::nullopt), false},
        {"the account", Expected(0, QStringLiteral("u")), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTask(store->chatRows().saveChats({chat("a"), chat("b")}, c.expected)), c.applied);
        EXPECT_EQ(idsOf(runTask(store->chatRows().loadChats())), c.applied ? (QStringList{"a", "b"}) : QStringList());
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'a'")), !c.applied);
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'z'")), 1);
    }
    // Exact owner check: an unclaimed database refuses a given owner.
    runTask(store->clear());
    // Clearing has moved the generation from 0 to 1 and dropped the owner. Both calls give the
    // right generation, so the owner alone decides: a name is refused and no name is accepted.
    EXPECT_FALSE(runTask(store->chatRows().saveChats({chat("a")}, Expected(1, QStringLiteral("u")))));
    EXPECT_TRUE(runTask(store->chatRows().saveChats({chat("a")}, Expected(1, std::nullopt))));
}

namespace {

// The chat table's rows, for comparing two databases.
QStringList chatTable(ChatStore& store)
{
    return runTask(store.queue().read([](Database& db) {
        QStringList out;
        // hex turns the blob into text, so a row becomes one comparable string. Sorting by id
        // keeps the dump independent of the order in which rows were written, while position is
        // compared as a value of its own.
        Statement st = db.statement(QStringLiteral("SELECT id, position, hex(data) FROM chat ORDER BY id"));
        while (st.step())
            out << st.text(0) + u'|' + st.text(1) + u'|' + st.text(2);
        return out;
    }));
}

} // namespace

// The save that writes only changed rows leaves the table and the inbox flags as the
// full rewrite does, list after list.
TEST(ChangedChatRows, EachSaveLeavesWhatTheFullRewriteLeaves)
{
    // Declared before the stores, so the directory is removed after they are gone.
    QTemporaryDir dir;
    auto full = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("a"))));
    auto changed = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("b"))));
    // Both stores start from the same account and the same two hidden chats, so a later difference
    // comes from the saves.
    for (ChatStore* s : {full.get(), changed.get()}) {
        ASSERT_TRUE(runTask(s->prepareAccount(QStringLiteral("u"))));
        exec(*s, QStringLiteral("INSERT INTO historyInbox120 (chatId, revision, hidden) VALUES ('a', 'r', 1), ('z', 'r', 1)"));
    }
    // Takes in the inbox flags as well as the chat rows, since a save changes both. The second
    // query has two columns, so its third field is left empty.
    auto dump = [](ChatStore& s) {
        return runTask(s.queue().read([](Database& db) {
            QStringList out;
            for (const char* sql : {"SELECT id, position, hex(data) FROM chat ORDER BY id",
                                    "SELECT chatId, hidden FROM historyInbox120 ORDER BY chatId"}) {
                Statement st = db.statement(QString::fromLatin1(sql));
                while (st.step())
                    out << st.text(0) + u'|' + st.text(1) + u'|' + (st.columnCount() > 2 ? st.text(2) : QString());
            }
            return out;
        }));
    };
    // Takes the summary by value, so a change made for one list does not reach the same chat in
    // another.
    const auto with = [](ChatSummary c, const std::function<void(ChatSummary&)>& change) {
        change(c);
        return c;
    };
    const auto renamed = [&](ChatSummary c) { return with(std::move(c), [](ChatSummary& r) { r.title = QStringLiteral("Дача"); }); };
    const auto storied = [&](ChatSummary c) { return with(std::move(c), [](ChatSummary& r) { r.peerHasStory114 = true; }); };
    const auto pinned = [&](ChatSummary c) {
        return with(std::move(c), [](ChatSummary& r) { r.pinnedAt = Date::fromMilliseconds(1'700'000'000'000); });
    };
    // The lists are saved one after another on the same stores, so what counts is the step from
    // one to the next. From c, a, b to c, a (4), d, e for example, c can stay untouched, a changes
    // where it is, b goes, and d and e are new.
    const std::vector<std::vector<ChatSummary>> lists = {
        {chat("a"), chat("b", 1), chat("c")},
        {chat("a"), chat("b", 1), chat("c")},          // unchanged
        // the same chats at the same places: a count, a title (its counts as before),
        // a pin, and a field that is not stored changed; then back to an earlier row
        {chat("a"), chat("b", 2), chat("c")},
        {chat("a"), renamed(chat("b", 2)), chat("c")},
        {pinned(chat("a")), renamed(chat("b", 2)), storied(chat("c"))},
        {pinned(chat("a")), renamed(chat("b", 2)), chat("c")},
        {chat("a"), chat("b", 2), chat("c")},
        {chat("a"), chat("b", 2)},                     // the last one gone
        {chat("a"), chat("b", 2), chat("c", 3)},       // one added at the end
        {chat("c"), chat("a"), chat("b", 1)},          // reordered
        {chat("c"), chat("a", 4), chat("d"), chat("e")}, // changed, removed, added
        {chat("d"), chat("d")},                        // a chat twice: refused as a whole
        {},                                            // empty
        {chat("z"), chat("a")},
    };
    for (std::size_t i = 0; i < lists.size(); ++i) {
        SCOPED_TRACE(i);
        // An answer, or -1 when the save threw.
        auto outcome = [](QCoro::Task<bool> task) {
            try {
                return int(runTask(std::move(task)));
            } catch (const std::exception&) {
                return -1;
            }
        };
        // Gives 1 when the save applied, 0 when it was refused and -1 when it threw.
        const int a = outcome(full->chatRows().saveChats(lists[i], Expected(0, QStringLiteral("u"))));
        int b = -1;
        try {
            const auto kept = runTask(changed->chatRows().saveChangedChats(lists[i], Expected(0, QStringLiteral("u"))));
            // Puts the optional on the same scale as a: 1 for a list handed back, 0 for none. If
            // the call throws, b keeps its starting -1, so the list with a chat twice has to end
            // alike in both stores.
            b = int(kept.has_value());
            if (kept) {
                EXPECT_EQ(*kept, lists[i]); // the chats come back as they were given
            }
        } catch (const std::exception&) {
        }
        EXPECT_EQ(a, b);
        // Compared after a failed save too, so a half-written list in either store would show
        // here.
        EXPECT_EQ(dump(*full), dump(*changed));
    }
}

// A save writes the rows whose stored fields changed, at the same places or moved, and
// no statement for a row that differs only in what is not stored: a write would move the
// table's serial, and the live bursts would read their chats' states again.
TEST(ChangedChatRows, OnlyRowsWhoseStoredFieldsChangedAreWritten)
{
    QTemporaryDir dir;
    auto store = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("a"))));
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u"))));
    const Expected account(0, QStringLiteral("u"));
    const auto serial = [&] {
        return runTask(store->queue().read([](Database& db) { return db.writeSerial(QStringLiteral("chat")); }));
    };
    const auto with = [](ChatSummary c, const std::function<void(ChatSummary&)>& change) {
        change(c);
        return c;
    };
    const auto storied = [&](ChatSummary c) { return with(std::move(c), [](ChatSummary& r) { r.peerHasStory114 = true; }); };
    const auto named = [&](ChatSummary c) {
        return with(std::move(c), [](ChatSummary& r) { r.lastSenderName = QStringLiteral("Анна"); });
    };
    // writes says whether the save should touch the table given what the case before it left, so
    // the rows cannot be reordered freely.
    struct Case {
        const char* name;
        std::vector<ChatSummary> list;
        bool writes;
    };
    // The mixed case adds c and sets the story flag of a in one save. The case after it takes that
    // flag away again and must write nothing, so a flag that came along with a real change must
    // not count as stored.
    const Case cases[] = {
        {"the first save", {chat("a"), chat("b", 1)}, true},
        {"the same list", {chat("a"), chat("b", 1)}, false},
        {"the story flag alone", {chat("a"), storied(chat("b", 1))}, false},
        {"the story flag gone again", {chat("a"), chat("b", 1)}, false},
        {"a sender name", {chat("a"), named(chat("b", 1))}, true},
        {"a count", {chat("a"), named(chat("b", 2))}, true},
        {"a chat added, the story flag of another", {storied(chat("a")), named(chat("b", 2)), chat("c")}, true},
        {"after it, the story flag alone", {chat("a"), named(chat("b", 2)), chat("c")}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken right before the save, so the writes that prepared the account or served earlier
        // cases do not count.
        const auto before = serial();
        ASSERT_TRUE(runTask(store->chatRows().saveChangedChats(c.list, account)));
        EXPECT_EQ(serial() != before, c.writes);
        // The story flag is not stored, so it comes back false whatever was saved. The expected
        // list drops it before the comparison.
        std::vector<ChatSummary> stored = c.list;
        for (ChatSummary& row : stored)
            row.peerHasStory114 = false;
        EXPECT_EQ(runTask(store->chatRows().loadChats()), stored);
    }
}

// A save compares the list with what the last one left only while nothing else has
// written the table: after any other write (or one rolled back) it reads the table again.
TEST(ChangedChatRows, ASaveAfterAnotherWriteOfTheTableLeavesWhatTheFullRewriteLeaves)
{
    struct Case {
        const char* name;
        std::function<void(Database&)> write;
    };
    const Case cases[] = {
        {"a row changed in place", [](Database& db) { db.execute(QStringLiteral("UPDATE chat SET data = x'7b7d' WHERE id = 'b'")); }},
        {"a row moved", [](Database& db) { db.execute(QStringLiteral("UPDATE chat SET position = 7 WHERE id = 'a'")); }},
        {"a row added", [](Database& db) { db.execute(QStringLiteral("INSERT INTO chat VALUES ('x', 3, x'7b7d')")); }},
        {"every row deleted", [](Database& db) { db.execute(QStringLiteral("DELETE FROM chat")); }},
        {"a change rolled back to a savepoint", [](Database& db) {
             db.execute(QStringLiteral("SAVEPOINT s"));
             db.execute(QStringLiteral("UPDATE chat SET data = x'7b7d'"));
             // ROLLBACK TO undoes the update but leaves the savepoint open, so RELEASE has to
             // follow to close it. The table ends as it was, though it was written in between.
             db.execute(QStringLiteral("ROLLBACK TO s"));
             db.execute(QStringLiteral("RELEASE s"));
         }},
    };
    // The same list is saved before and after the outside write. A save that trusted its memory of
    // the first one would find nothing to do and leave the outside change in the table, for
    // example x as a fourth chat.
    const std::vector<ChatSummary> list = {chat("a"), chat("b", 1), chat("c")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New stores for each case, so one outside write does not carry over into the next.
        QTemporaryDir dir;
        auto full = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("a"))));
        auto changed = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("b"))));
        for (ChatStore* s : {full.get(), changed.get()})
            ASSERT_TRUE(runTask(s->prepareAccount(QStringLiteral("u"))));
        ASSERT_TRUE(runTask(full->chatRows().saveChats(list, Expected(0, QStringLiteral("u")))));
        ASSERT_TRUE(runTask(changed->chatRows().saveChangedChats(list, Expected(0, QStringLiteral("u")))));
        for (ChatStore* s : {full.get(), changed.get()})
            runTask(s->queue().write(c.write));
        ASSERT_TRUE(runTask(full->chatRows().saveChats(list, Expected(0, QStringLiteral("u")))));
        ASSERT_TRUE(runTask(changed->chatRows().saveChangedChats(list, Expected(0, QStringLiteral("u")))));
        EXPECT_EQ(chatTable(*full), chatTable(*changed));
        // Equal dumps could still both be wrong, so the loaded list is checked against the saved
        // one too.
        EXPECT_EQ(idsOf(runTask(changed->chatRows().loadChats())), (QStringList{"a", "b", "c"}));
    }
}

// The rows that took live messages, written between two saves, are what the next save
// compares the list with: it writes back a row they changed and leaves one they wrote
// as the list has it, as the full rewrite does.
TEST(ChangedChatRows, ASaveAfterUpdatedRowsLeavesWhatTheFullRewriteLeaves)
{
    // updated goes through updateChats between the two saves, and next is the list of the second
    // save.
    struct Case {
        const char* name;
        std::vector<ChatSummary> updated;
        std::vector<ChatSummary> next;
    };
    const std::vector<ChatSummary> list = {chat("a"), chat("b", 1), chat("c")};
    // In the first case the table holds 4 for b while the list still says 1, so b must be written
    // back even though the list equals the last saved one. In the third, a is given twice and ends
    // at 6; the next list wants 3, the value of the first entry, so remembering that entry instead
    // of the last would skip a needed write.
    const Case cases[] = {
        {"the list as saved before", {chat("b", 4), chat("gone", 2)}, list},
        {"the list as updated", {chat("b", 4), chat("c", 5)}, {chat("a"), chat("b", 4), chat("c", 5)}},
        {"updated twice, then moved", {chat("a", 3), chat("a", 6)}, {chat("c"), chat("a", 3), chat("b", 1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        auto full = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("a"))));
        auto changed = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("b"))));
        const Expected account(0, QStringLiteral("u"));
        for (ChatStore* s : {full.get(), changed.get()})
            ASSERT_TRUE(runTask(s->prepareAccount(QStringLiteral("u"))));
        ASSERT_TRUE(runTask(full->chatRows().saveChats(list, account)));
        ASSERT_TRUE(runTask(changed->chatRows().saveChangedChats(list, account)));
        for (ChatStore* s : {full.get(), changed.get()})
            ASSERT_TRUE(runTask(s->chatRows().updateChats(c.updated, account)));
        // Checked before the second save as well, so a difference made by the update itself is not
        // hidden by the save that follows.
        EXPECT_EQ(chatTable(*full), chatTable(*changed));
        ASSERT_TRUE(runTask(full->chatRows().saveChats(c.next, account)));
        ASSERT_TRUE(runTask(changed->chatRows().saveChangedChats(c.next, account)));
        EXPECT_EQ(chatTable(*full), chatTable(*changed));
        EXPECT_EQ(runTask(changed->chatRows().loadChats()), c.next);
    }
}

// Rows enough that their stored forms are encoded ahead of their writes, one chat twice
// and one not in the list, each through the last save's rowids and by id: the table is
// as the same rows written one call each leave it.
TEST(ChangedChatRows, ManyUpdatedRowsAreWrittenAsEachAlone)
{
    std::vector<ChatSummary> list;
    for (int i = 0; i < 40; ++i)
        list.push_back(chat(QStringLiteral("c%1").arg(i)));
    std::vector<ChatSummary> updated;
    // Runs backwards, from c39 with 40 unread down to c0 with 1, so the order of the updates is
    // not the order of the rows they belong to.
    for (int i = 39; i >= 0; --i) {
        ChatSummary c = chat(QStringLiteral("c%1").arg(i), i + 1);
        c.title = QStringLiteral("Чат %1").arg(i);
        updated.push_back(std::move(c));
    }
    // c7 is already in the batch with 8 unread. This entry comes later, so 70 has to win even if
    // the encoding is done ahead of the writes.
    updated.push_back(chat(QStringLiteral("c7"), 70));
    updated.push_back(chat(QStringLiteral("gone"), 1));
    for (const bool lastSaveHolds : {true, false}) {
        SCOPED_TRACE(lastSaveHolds ? "through the rowids" : "by id");
        QTemporaryDir dir;
        auto together = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("a"))));
        auto alone = runTask(ChatStore::openInMemory(dir.filePath(QStringLiteral("b"))));
        const Expected account(0, QStringLiteral("u"));
        for (ChatStore* s : {together.get(), alone.get()}) {
            ASSERT_TRUE(runTask(s->prepareAccount(QStringLiteral("u"))));
            ASSERT_TRUE(runTask(s->chatRows().saveChangedChats(list, account)));
            // Setting position to itself changes no value but is still a write of the table from
            // outside. What the last save remembered no longer holds, and the rows have to be
            // found by id.
            if (!lastSaveHolds)
                runTask(s->queue().write(
                    [](Database& db) { db.execute(QStringLiteral("UPDATE chat SET position = position")); }));
        }
        ASSERT_TRUE(runTask(together->chatRows().updateChats(updated, account)));
        // One call for each row in the same order as the batch, so a chat that occurs twice ends
        // with its later entry here too.
        for (const ChatSummary& c : updated)
            ASSERT_TRUE(runTask(alone->chatRows().updateChats({c}, account)));
        EXPECT_EQ(chatTable(*together), chatTable(*alone));
        const std::vector<ChatSummary> stored = runTask(together->chatRows().loadChats());
        // The size shows that the chat outside the list was not added. Updates keep places, so
        // index 7 is still c7 and index 8 is c8.
        ASSERT_EQ(stored.size(), list.size());
        EXPECT_EQ(stored[7].unread, 70);
        EXPECT_EQ(stored[8].title, QStringLiteral("Чат 8"));
    }
}

TEST_F(ChatRowsTest, MarkingAChatReadKeepsItsPlaceOrAppendsTheFallback)
{
    runTask(store->chatRows().saveChats({chat("a", 2), chat("b", 5)}));
    // No row and no fallback: the call answers true because the account matches, but there is
    // nothing to mark and no chat is added.
    EXPECT_TRUE(runTask(store->chatRows().saveChat(QStringLiteral("new"), std::nullopt, std::nullopt, account())));
    EXPECT_EQ(idsOf(runTask(store->chatRows().loadChats())), (QStringList{"a", "b"}));

    EXPECT_TRUE(runTask(store->chatRows().saveChat(QStringLiteral("b"), std::nullopt, std::nullopt, account())));
    // Given as unread in both ways, by count and by mark, so the row appended from it shows that
    // both are reset before it is stored.
    ChatSummary fallback = chat("new", 4);
    fallback.markedUnread = true;
    EXPECT_TRUE(runTask(store->chatRows().saveChat(QStringLiteral("new"), fallback, std::nullopt, account())));
    const auto chats = runTask(store->chatRows().loadChats());
    ASSERT_EQ(idsOf(chats), (QStringList{"a", "b", "new"}));
    EXPECT_EQ(chats[0].unread, 2);
    // b was stored, so its own row was marked read in place, and a beside it keeps its 2.
    EXPECT_EQ(chats[1].unread, 0);
    EXPECT_EQ(chats[2].unread, 0);
    EXPECT_FALSE(chats[2].markedUnread);
    EXPECT_FALSE(runTask(store->chatRows().saveChat(QStringLiteral("a"), std::nullopt, std::nullopt, Expected(9, QStringLiteral("u")))));
}

TEST_F(ChatRowsTest, UpdatedRowsKeepTheirPlacesAndAddNoChat)
{
    runTask(store->chatRows().saveChats({chat("a", 2), chat("b", 5)}));
    // The chat that is not stored is passed over without failing the call or holding back b.
    EXPECT_TRUE(runTask(store->chatRows().updateChats({chat("b", 7), chat("gone", 1)}, account())));
    auto chats = runTask(store->chatRows().loadChats());
    ASSERT_EQ(idsOf(chats), (QStringList{"a", "b"}));
    EXPECT_EQ(chats[0].unread, 2);
    EXPECT_EQ(chats[1].unread, 7);
    // Another account's database is not written.
    EXPECT_FALSE(runTask(store->chatRows().updateChats({chat("a", 9)}, Expected(9, QStringLiteral("u")))));
    EXPECT_EQ(runTask(store->chatRows().loadChats())[0].unread, 2);
}

TEST_F(ChatRowsTest, MarkingReadWithATailNeedsEveryServerMessageOfItsRangeKnown)
{
    runTask(store->chatRows().saveChats({chat("c", 3)}));
    // Two server messages and a pending local one. local_6 is in none of the known sets below, and
    // the case with s1 and s5 still applies, so a pending local message does not have to be known.
    putMessage(QStringLiteral("s1"), QStringLiteral("c"), 1);
    putMessage(QStringLiteral("s5"), QStringLiteral("c"), 5);
    putMessage(QStringLiteral("local_6"), QStringLiteral("c"), 6, true);
    struct Case {
        const char* name;
        QSet<QString> known;
        std::optional<double> boundary;
        qint64 unreadNow;
        bool applied;
    };
    // The stored messages are at 1 and 5. Knowing s5 alone is refused because of s1, but with a
    // boundary of 5 the message at 1 falls outside the range and the same set is enough. In the
    // last case both are known, yet the stored count is 4 where the tail was taken at 3, so it is
    // refused.
    const Case cases[] = {
        {"a stored message unknown", {"s5"}, std::nullopt, 3, false},
        {"the unknown one older than the boundary", {"s5"}, 5.0, 3, true},
        {"every one known", {"s1", "s5"}, std::nullopt, 3, true},
        {"the chat changed since", {"s1", "s5"}, std::nullopt, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the unread count back, since a case that applied has set it to 0.
        runTask(store->chatRows().saveChats({chat("c", c.unreadNow)}));
        ChatReadTail121 tail{chat("c", 3), 1, c.known, std::nullopt};
        if (c.boundary)
            tail.localBoundary = at(*c.boundary);
        EXPECT_EQ(runTask(store->chatRows().saveChat(QStringLiteral("c"), std::nullopt, tail, account())), c.applied);
        // A refused mark leaves the count as it was, including a count that has changed since the
        // tail was taken.
        EXPECT_EQ(runTask(store->chatRows().loadChats())[0].unread, c.applied ? 0 : c.unreadNow);
    }
}

TEST_F(ChatRowsTest, AListActionTakesEachChatOnceInOrder)
{
    runTask(store->chatRows().saveChats({chat("b"), chat("a")}));
    QStringList seen;
    auto muting = [&seen](ChatSummary& s) {
        // Written from inside the store's call and read after runTask has returned, so the two do
        // not overlap.
        seen << s.id;
        s.muted = true;
    };
    const auto changed =
        runTask(store->chatRows().setFavorites({"b", "a", "b", "none"}, std::nullopt, muting, account()));
    ASSERT_TRUE(changed);
    // Asked for as b, a, b, none and saved as b, a, but the action goes by id: a, then b once, and
    // none is left out because it has no row.
    EXPECT_EQ(seen, (QStringList{"a", "b"}));
    EXPECT_EQ(idsOf(changed->before), (QStringList{"a", "b"}));
    EXPECT_FALSE(changed->before[0].muted);
    EXPECT_TRUE(changed->after[0].muted);
    // No star was asked for, so the favourites were not touched and no set comes back.
    EXPECT_EQ(changed->favorites, std::nullopt);
    // Index 0 is b, the first in the saved order. The change was written to the row and not just
    // returned.
    EXPECT_TRUE(runTask(store->chatRows().loadChats())[0].muted);

    // With an empty action only the star changes. none has no row and so is missing from after,
    // but it is starred all the same.
    const auto starred = runTask(store->chatRows().setFavorites({"none", "a"}, true, {}, account()));
    ASSERT_TRUE(starred);
    EXPECT_EQ(idsOf(starred->after), QStringList{"a"});
    EXPECT_EQ(starred->favorites, (QSet<QString>{"a", "none"}));
    const auto unstarred = runTask(store->chatRows().setFavorites({"a"}, false, {}, account()));
    EXPECT_EQ(unstarred->favorites, QSet<QString>{"none"});
    // A refused call gives no result and leaves the favourites alone, which the load below
    // confirms.
    EXPECT_EQ(runTask(store->chatRows().setFavorites({"a"}, true, {}, Expected(5, QStringLiteral("u")))), std::nullopt);
    EXPECT_EQ(runTask(store->chatRows().loadFavorites()), QSet<QString>{"none"});
}

TEST_F(ChatRowsTest, ClearingKeepsPendingAndLocalMessagesAndDeletingTakesTheRow)
{
    ChatSummary c = chat("c", 4);
    // The last-message fields are filled in so that the clear can be seen to empty text and time
    // while keeping the id.
    c.lastText = QStringLiteral("hi");
    c.lastMessageId = QStringLiteral("s5");
    c.lastAt = at(5);
    runTask(store->chatRows().saveChats({c}));
    // Cleared at 5, this leaves s9, which is later, and the two local_ messages, one pending and
    // one not. s5b lies 0.0005 past the mark and still goes with it. LOCAL_3 goes as well, so the
    // prefix is matched by case.
    for (const auto& [id, time, pending] : std::vector<std::tuple<QString, double, bool>>{
             {"s5", 5, false}, {"s5b", 5.0005, false}, {"s9", 9, false}, {"local_1", 1, true},
             {"local_sent", 2, false}, {"LOCAL_3", 3, false}})
        putMessage(id, QStringLiteral("c"), time, pending);

    const auto cleared = runTask(store->chatRows().clearChat(QStringLiteral("c"), at(5), account()));
    EXPECT_TRUE(cleared.applied);
    ASSERT_TRUE(cleared.summary);
    EXPECT_EQ(cleared.summary->clearedAt, at(5));
    EXPECT_EQ(cleared.summary->unread, 0);
    EXPECT_EQ(cleared.summary->lastText, std::nullopt);
    EXPECT_EQ(cleared.summary->lastAt, std::nullopt);
    EXPECT_EQ(cleared.summary->lastMessageId, QStringLiteral("s5"));
    EXPECT_EQ(runTask(store->chatRows().loadChats())[0], *cleared.summary);
    EXPECT_EQ(ids(QStringLiteral("c")), (QStringList{"local_1", "local_sent", "s9"}));
    // A clear with a time leaves the chat shown; the delete below sets the flag to 1.
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'c'")), 0);

    // Without a time the whole chat is deleted: no summary comes back, its row is gone and s9 with
    // it. The local messages outlast even this.
    const auto deleted = runTask(store->chatRows().clearChat(QStringLiteral("c"), std::nullopt, account()));
    EXPECT_TRUE(deleted.applied);
    EXPECT_EQ(deleted.summary, std::nullopt);
    EXPECT_TRUE(runTask(store->chatRows().loadChats()).empty());
    EXPECT_EQ(ids(QStringLiteral("c")), (QStringList{"local_1", "local_sent"}));
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT hidden FROM historyInbox120 WHERE chatId = 'c'")), 1);

    // The generation does not match, so the call reports that it was not applied.
    EXPECT_FALSE(runTask(store->chatRows().clearChat(QStringLiteral("c"), at(5), Expected(2, QStringLiteral("u")))).applied);
}

TEST_F(ChatRowsTest, StarringMediaFlipsAndFavouritesAreKeptWithoutChatRows)
{
    // No chat row is saved in this test, so the stars have to stand on their own.
    EXPECT_EQ(runTask(store->chatRows().toggleMediaFavorite(QStringLiteral("m"))), MediaFavoriteToggle::added);
    EXPECT_EQ(runTask(store->chatRows().loadMediaFavorites()), QSet<QString>{"m"});
    EXPECT_EQ(runTask(store->chatRows().toggleMediaFavorite(QStringLiteral("m"))), MediaFavoriteToggle::removed);
    EXPECT_TRUE(runTask(store->chatRows().loadMediaFavorites()).isEmpty());
    // A write the database refuses is a failure, not an unstarring.
    exec(*store, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON mediaFavorite BEGIN SELECT RAISE(ABORT, 'full'); END"));
    // m is not starred at this point, so the toggle tries an insert and the trigger aborts it. The
    // answer has to differ from removed, or a caller would take the failure for a finished change.
    EXPECT_EQ(runTask(store->chatRows().toggleMediaFavorite(QStringLiteral("m"))), MediaFavoriteToggle::failed);
    exec(*store, QStringLiteral("DROP TRIGGER refuse"));

    runTask(store->chatRows().setFavorite({"x", "y"}, true));
    runTask(store->chatRows().setFavorite({"x"}, false));
    EXPECT_EQ(runTask(store->chatRows().loadFavorites()), QSet<QString>{"y"});
}
