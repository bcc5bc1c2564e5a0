/*
 * Checks the read side of the message store: newest ids, sender names, the chats of a sender and a
 * user's own activity, along with the read tail that tells whether a chat still stands as its
 * reader left it. Store tests fill the message table through put, or by raw SQL for rows in bulk
 * or of an odd shape, and compare a lookup with an answer worked out by hand. The read window and
 * stillHolds tests use plain values and no database. Pending messages matter throughout: newest
 * ids and tails pass them over, while chatsWithSender and myActivity count them.
 */
#include "ChatStore/ChatMessageLookups.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;

ChatMessage message(const QString& id, const QString& chatId, double time, const QString& sender = QStringLiteral("u"),
                    const QString& name = QString())
{
    ChatMessage m;
    m.id = id;
    m.chatId = chatId;
    m.senderId = sender;
    m.senderName = name;
    m.createdAt = at(time);
    // The status follows from the id, so a test gets a pending row just by choosing an id such as
    // local_1.
    if (m.isLocal())
        m.status = Status::sending;
    return m;
}

class LookupsTest : public StoreFixture {
protected:
    // Asks about chat c with a tail that holds only known ids and an optional boundary; its
    // summary stays at the defaults. With no boundary the whole chat is in range.
    bool covers(const QSet<QString>& known, std::optional<double> boundary)
    {
        ChatReadTail121 tail;
        tail.knownIDs = known;
        if (boundary)
            tail.localBoundary = at(*boundary);
        return runTask(store->lookups().readTailCovers121(QStringLiteral("c"), tail));
    }
};

} // namespace

TEST_F(LookupsTest, TheNewestIdsAreTheNewestServerRowsOfTheChat)
{
    // A chat with nothing but a pending row still gets an answer, one with no ids and no newest
    // time, not a missing result.
    put({message("local_1", "p", 5)});
    auto pendingOnly = runTask(store->lookups().latestMessageIds(QStringLiteral("p")));
    ASSERT_TRUE(pendingOnly);
    EXPECT_TRUE(pendingOnly->ids.isEmpty());
    EXPECT_EQ(pendingOnly->newest, std::nullopt);

    // Makes 1200 server rows, m0 to m1199, at times 100 to 1299. That is 200 more than the lookup
    // returns, so the cut falls between m199 and m200.
    exec(*store, QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < 1200) "
                                "INSERT INTO message SELECT 'm' || i, 'c', 100 + i, 0, x'7b7d' FROM k"));
    // Later than all server rows. It must neither take one of the 1000 places nor become the
    // newest time, which stays 100 + 1199 = 1299.
    put({message("local_9", "c", 5000.5)});
    const auto latest = runTask(store->lookups().latestMessageIds(QStringLiteral("c")));
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->ids.size(), 1000);
    EXPECT_TRUE(latest->ids.contains(QStringLiteral("m1199")));
    EXPECT_TRUE(latest->ids.contains(QStringLiteral("m200")));
    EXPECT_FALSE(latest->ids.contains(QStringLiteral("m199")));
    EXPECT_EQ(latest->newest, at(1299));
}

// What a tail keeps of the reader's window: its server messages' ids and the newest time
// among them, wherever in the window that one stands; a message being sent counts for neither.
TEST(ChatReadWindow, KeepsTheServerMessagesIdsAndTheNewestTimeAmongThem)
{
    // Out of time order on purpose: the newest server message, at 9, stands second, and the
    // pending one at 12 is later still. Taking the last element, or the largest time of all, would
    // give 5 or 12.
    const std::vector<ChatMessage> window{message("s1", "c", 1), message("s9", "c", 9), message("local_12", "c", 12),
                                          message("s5", "c", 5)};
    const ChatReadWindow121 kept = ChatReadWindow121::of(window);
    EXPECT_EQ(kept.ids, (QSet<QString>{QStringLiteral("s1"), QStringLiteral("s9"), QStringLiteral("s5")}));
    EXPECT_EQ(kept.newest, at(9));
    // A view of the third element alone, the pending message.
    const ChatReadWindow121 pendingOnly = ChatReadWindow121::of(std::span(window).subspan(2, 1));
    EXPECT_TRUE(pendingOnly.ids.isEmpty());
    EXPECT_EQ(pendingOnly.newest, std::nullopt);
}

TEST_F(LookupsTest, AReadTailCoversTheChatWhileItKnowsEveryStoredServerMessageInRange)
{
    // The pending row at 7 and the other chat's row at 8 lie within the ranges tried below.
    // Neither id is ever listed as known, so counting either would turn the covered cases false.
    put({message("s1", "c", 1), message("s5", "c", 5), message("s9", "c", 9), message("local_7", "c", 7),
         message("x", "other", 8)});
    struct Case {
        const char* name;
        QSet<QString> known;
        std::optional<double> boundary;
        bool covers;
    };
    // With the boundary at 5, s1 is out of range and may be unknown, but s5, dated exactly 5, may
    // not. Raising the boundary to 6 leaves s9 as the only server row to know.
    const Case cases[] = {
        {"every server message known", {"s1", "s5", "s9"}, std::nullopt, true},
        {"one unknown", {"s1", "s9"}, std::nullopt, false},
        {"the unknown one older than the boundary", {"s5", "s9"}, 5.0, true},
        {"the boundary is inclusive", {"s9"}, 5.0, false},
        {"nothing stored in range", {}, 10.0, true},
        {"a pending row never counts", {"s9"}, 6.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(covers(c.known, c.boundary), c.covers);
    }
}

TEST_F(LookupsTest, TheSenderNameIsTheNewestNonEmptyOneWithinTheScan)
{
    std::vector<ChatMessage> rows = {message("a", "c", 1, "ann", "Аня старая"), message("b", "c", 2, "ann", "Аня"),
                                     message("c3", "c", 3, "ann", ""), message("d", "c", 4, "bob", "Боб")};
    // These fill the newest 60 places, at 10 to 69. With the four rows above and `old` the chat
    // holds 65 messages.
    for (int i = 0; i < 60; ++i)
        rows.push_back(message(QStringLiteral("f%1").arg(i), "c", 10 + i, "bob", "Боб"));
    // Added last but dated 0.5, so it is the 65th newest: the scan goes by time, not by insertion.
    rows.push_back(message("old", "c", 0.5, "eve", "Ева"));
    put(rows);
    struct Case {
        const char* sender;
        int scan;
        std::optional<QString> name;
    };
    // A scan of 50 sees only the fillers and misses ann; 200 reaches her, passes over the empty
    // name at 3 and takes the one at 2. A scan of 64 stops one row short of eve.
    const Case cases[] = {
        {"ann", 200, QStringLiteral("Аня")}, {"ann", 50, std::nullopt}, {"eve", 200, QStringLiteral("Ева")},
        {"eve", 64, std::nullopt},           {"nobody", 200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sender) + " " + std::to_string(c.scan));
        const QString sender = QString::fromLatin1(c.sender);
        EXPECT_EQ(runTask(store->lookups().senderName(sender, QStringLiteral("c"), c.scan)), c.name);
    }
}

// A name found before is not answered once the rows cannot be read.
TEST_F(LookupsTest, TheSenderNameIsNoneWhenTheRowsCannotBeRead)
{
    put({message("a", "c", 1, "ann", "Аня")});
    ASSERT_EQ(runTask(store->lookups().senderName(QStringLiteral("ann"), QStringLiteral("c"), 200)),
              std::optional<QString>(QStringLiteral("Аня")));
    // The failed read comes back as none and not as an exception, so a caller cannot tell it from
    // a sender who has no name.
    exec(*store, QStringLiteral("DROP TABLE message"));
    EXPECT_EQ(runTask(store->lookups().senderName(QStringLiteral("ann"), QStringLiteral("c"), 200)), std::nullopt);
}

// The list's read of many pairs at once: only chats that hold messages are read, each
// pair as the lookup of one sender reads it.
TEST_F(LookupsTest, SenderNamesOfManyChatsAreThoseOfEachChatAlone)
{
    // Ids that a list of texts must carry as they are.
    const QString quoted = QStringLiteral("q\"u\\o'te");
    const QString cyrillic = QStringLiteral("чат 🌿");
    std::vector<ChatMessage> rows = {message("a", "c", 1, "ann", "Аня"),      message("b", "c", 2, "bob", "Боб"),
                                     message("n", "c", 3, "ann", ""),         message("q", quoted, 1, "ann", "Аня в кавычках"),
                                     message("y", cyrillic, 1, "yan", "Ян"),  message("z", "deep", 1, "zoe", "Зоя")};
    // Five newer rows push zoe's only message to sixth place in `deep`: a scan of 200 finds her, a
    // scan of 5 does not.
    for (int i = 0; i < 5; ++i)
        rows.push_back(message(QStringLiteral("f%1").arg(i), "deep", 10 + i, "bob", "Боб"));
    put(rows);
    std::vector<std::pair<QString, QString>> pairs = {
        {QStringLiteral("c"), QStringLiteral("ann")},  {QStringLiteral("empty"), QStringLiteral("ann")},
        {QStringLiteral("c"), QStringLiteral("bob")},  {quoted, QStringLiteral("ann")},
        {cyrillic, QStringLiteral("yan")},             {QStringLiteral("deep"), QStringLiteral("zoe")},
        {QStringLiteral("c"), QStringLiteral("eve")},  {QStringLiteral("Q"), QStringLiteral("ann")},
    };
    // Two thousand chats without messages must neither break the read nor add entries to the
    // result.
    for (int i = 0; i < 2000; ++i)
        pairs.emplace_back(QStringLiteral("none%1").arg(i), QStringLiteral("ann"));
    // Both scan depths are compared with a reading of one pair at a time. Pairs without a name are
    // left out of the map, not stored with an empty one, and the keys are chat, bar, sender.
    for (const int scan : {200, 5}) {
        SCOPED_TRACE(scan);
        const QHash<QString, QString> names = runTask(store->lookups().senderNames(pairs, scan));
        QHash<QString, QString> alone;
        for (const auto& [chat, sender] : pairs)
            if (const std::optional<QString> name = senderNameInRows(*store, sender, chat, scan))
                alone.insert(chat + u'|' + sender, *name);
        EXPECT_EQ(names, alone);
    }
    // Written out by hand, because the comparison above would also pass if both ways of reading
    // went wrong alike.
    const QHash<QString, QString> expected = {{QStringLiteral("c|ann"), QStringLiteral("Аня")},
                                              {QStringLiteral("c|bob"), QStringLiteral("Боб")},
                                              {quoted + QStringLiteral("|ann"), QStringLiteral("Аня в кавычках")},
                                              {cyrillic + QStringLiteral("|yan"), QStringLiteral("Ян")},
                                              {QStringLiteral("deep|zoe"), QStringLiteral("Зоя")}};
    EXPECT_EQ(runTask(store->lookups().senderNames(pairs, 200)), expected);
    // Beyond the scan, the name is not found.
    EXPECT_FALSE(runTask(store->lookups().senderNames(pairs, 5)).contains(QStringLiteral("deep|zoe")));
    EXPECT_TRUE(runTask(store->lookups().senderNames({}, 200)).isEmpty());
}

// Rows without a name are passed over unread; what only looks like an empty name (in a
// text, in a nested record) is read, and its own name found.
TEST_F(LookupsTest, SenderNamesLookPastEmptyNamesButNotPastLookalikes)
{
    // The text contains the very characters of an empty name field. Passing this row over would
    // give the older name from time 1 instead of the one at 3.
    ChatMessage inText = message("t", "c", 3, "ann", "Аня");
    inText.text = QStringLiteral(R"(в тексте "senderName":"" стоит)");
    ChatMessage nested = message("r", "d", 3, "bob", "Боб");
    // Here the empty name belongs to the call record inside the message, while the message's own
    // sender name is filled in.
    nested.type = QStringLiteral("call");
    nested.call = JSONValue::fromData(R"({"senderName":""})");
    // In both chats the newest rows have no name, at 4 and 5 in c and at 4 in d, so the lookup has
    // to pass them before it meets the lookalike at 3.
    put({message("a", "c", 1, "ann", "Аня старая"), message("e1", "c", 4, "ann"), message("e2", "c", 5, "ann"), inText,
         message("b", "d", 1, "bob", "Боб старый"), message("e3", "d", 4, "bob"), nested});
    const std::vector<std::pair<QString, QString>> pairs = {{QStringLiteral("c"), QStringLiteral("ann")},
                                                            {QStringLiteral("d"), QStringLiteral("bob")}};
    const QHash<QString, QString> expected = {{QStringLiteral("c|ann"), QStringLiteral("Аня")},
                                              {QStringLiteral("d|bob"), QStringLiteral("Боб")}};
    EXPECT_EQ(runTask(store->lookups().senderNames(pairs, 200)), expected);
}

TEST_F(LookupsTest, ChatsWithASenderIncludeThoseWithOnlyAPendingMessage)
{
    put({message("a", "c1", 1, "ann"), message("b", "c1", 2, "ann"), message("local_1", "c2", 3, "ann"),
         message("c3", "c3", 4, "bob")});
    // Raw inserts, since put takes only well-formed messages. The row `odd` holds the sender id as
    // the number 5 and not as text.
    exec(*store, QStringLiteral("INSERT INTO message VALUES ('bad', 'c4', 5, 0, x'6e6f7420736f6e'),"
                                "('odd', 'c5', 6, 0, CAST('{\"senderId\":5}' AS BLOB))"));
    EXPECT_EQ(runTask(store->lookups().chatsWithSender(QStringLiteral("ann"))), (QSet<QString>{"c1", "c2"}));
    EXPECT_EQ(runTask(store->lookups().chatsWithSender(QStringLiteral("bob"))), QSet<QString>{"c3"});
    // A number is not matched as if it were the text "5", so c5 is not found.
    EXPECT_EQ(runTask(store->lookups().chatsWithSender(QStringLiteral("5"))), QSet<QString>());
}

TEST_F(LookupsTest, OwnActivityCountsTheUsersMessagesPerChatSinceTheDate)
{
    // The start date is inclusive: from 10 on, c1 has messages of `me` at 10, 20 (pending) and 30,
    // so 3 with 30 as the latest. The one at 1 is too early, and the other sender's at 40 does not
    // move the latest time.
    put({message("a", "c1", 10, "me"), message("b", "c1", 30, "me"), message("local_1", "c1", 20, "me"),
         message("old", "c1", 1, "me"), message("x", "c1", 40, "other"), message("y", "c2", 50, "other"),
         message("z", "c3", 15, "me")});
    const auto activity = runTask(store->lookups().myActivity(QStringLiteral("me"), at(10)));
    // Chat c2 is absent, not listed with a count of zero, because `me` wrote nothing there.
    const QHash<QString, MyChatActivity> expected = {
        {"c1", MyChatActivity{"c1", 3, at(30)}},
        {"c3", MyChatActivity{"c3", 1, at(15)}},
    };
    EXPECT_EQ(activity, expected);
}

TEST(ChatReadTailTest, ATailHoldsWhileNothingTheReaderDidNotSeeHappened)
{
    ChatSummary read;
    read.id = QStringLiteral("c");
    read.unread = 3;
    read.lastMessageId = QStringLiteral("m9");
    read.lastAt = at(9);
    read.lastText = QStringLiteral("hi");
    // Without a last message id the tail can only compare what the summary says of that message,
    // so a field such as the duration has to differ for a change to be noticed.
    ChatSummary withoutLast = read;
    withoutLast.lastMessageId.reset();
    withoutLast.lastDurationMs = 1200;

    struct Case {
        const char* name;
        ChatSummary recorded;
        std::function<void(ChatSummary&)> change;
        bool holds;
    };
    // With the same last id, unread may fall (3 to 1) but not rise (3 to 4), and title or mute do
    // not matter. Without an id the rule is stricter: even 3 to 2 ends the tail.
    const std::vector<Case> cases = {
        {"unchanged", read, [](ChatSummary&) {}, true},
        {"one more unread", read, [](ChatSummary& s) { s.unread = 4; }, false},
        {"fewer unread, same last message", read, [](ChatSummary& s) { s.unread = 1; }, true},
        {"another last message", read, [](ChatSummary& s) { s.lastMessageId = QStringLiteral("m10"); s.unread = 0; }, false},
        {"another chat", read, [](ChatSummary& s) { s.id = QStringLiteral("d"); }, false},
        {"cleared since", read, [](ChatSummary& s) { s.clearedAt = at(5); }, false},
        {"marked unread since", read, [](ChatSummary& s) { s.markedUnread = true; }, false},
        {"title changed", read, [](ChatSummary& s) { s.title = QStringLiteral("new"); s.muted = true; }, true},
        {"no last id: all equal", withoutLast, [](ChatSummary&) {}, true},
        {"no last id: duration gone", withoutLast, [](ChatSummary& s) { s.lastDurationMs.reset(); }, false},
        {"no last id: other duration", withoutLast, [](ChatSummary& s) { s.lastDurationMs = 1300; }, false},
        {"no last id: fewer unread", withoutLast, [](ChatSummary& s) { s.unread = 2; }, false},
        {"no last id now, one before", read, [](ChatSummary& s) { s.lastMessageId.reset(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tail knows no message ids, so a new last message cannot be excused as one the reader
        // already had; the next test covers that.
        ChatReadTail121 tail{c.recorded, 1, {}, std::nullopt};
        ChatSummary fresh = c.recorded;
        c.change(fresh);
        EXPECT_EQ(tail.stillHolds(fresh), c.holds);
    }
}

TEST(ChatReadTailTest, ASummaryThatLearnsLateOfAMessageTheReaderHadStillHolds)
{
    // The reader had m10 on screen while the summary still ended at m9.
    ChatSummary before;
    before.id = QStringLiteral("c");
    before.lastMessageId = QStringLiteral("m9");
    before.lastAt = at(9);
    const ChatReadTail121 tail{before, 1, {QStringLiteral("m9"), QStringLiteral("m10")}, at(10)};
    // Builds a change that names a new last message, its time and one unread. The id is kept as a
    // bare pointer, which holds because the callers pass string literals.
    const auto later = [](const char* id, int when) {
        return [id, when](ChatSummary& s) {
            s.lastMessageId = QString::fromLatin1(id);
            s.lastAt = at(when);
            s.unread = 1;
        };
    };
    struct Case {
        const char* name;
        std::function<void(ChatSummary&)> change;
        bool holds;
    };
    // A new last message is accepted only if its id is known and its time is not past the boundary
    // of 10: m10 at 10 passes, m11 is unknown, and m10 dated 11 is too late. A clear or an unread
    // mark still ends the tail, even when the message itself would pass.
    const std::vector<Case> cases = {
        {"the message the reader had", later("m10", 10), true},
        {"one the reader did not have", later("m11", 11), false},
        {"one it had, dated after its newest", later("m10", 11), false},
        {"the one it had, then marked unread", [&](ChatSummary& s) { later("m10", 10)(s); s.markedUnread = true; }, false},
        {"the one it had, in a cleared chat", [&](ChatSummary& s) { later("m10", 10)(s); s.clearedAt = at(5); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatSummary fresh = before;
        c.change(fresh);
        EXPECT_EQ(tail.stillHolds(fresh), c.holds);
    }
}
