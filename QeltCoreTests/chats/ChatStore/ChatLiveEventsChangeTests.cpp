// A change of one stored message as the list's ingest writes it: an echo of an edit,
// reactions, a listen or a deletion, or the server's answer to the owner's own change,
// each an event of a burst.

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
using Outcome = ChatLiveEvents::LiveOutcome1851;

const QString chat = QStringLiteral("c");
const QString me = QStringLiteral("me");

// The defaults put the message in chat "c" from sender "other", so a test names only the field it
// wants to differ. Two calls with the same arguments are expected to compare equal, which lets a
// test rebuild the stored message instead of keeping a copy.
ChatMessage message(const QString& id, double time, const QString& chatId = chat,
                    const QString& sender = QStringLiteral("other"), Status status = Status::sent)
{
    return textMessage(id, chatId, time, sender, status);
}

ChatMessage withText(ChatMessage m, const QString& text)
{
    m.text = text;
    return m;
}

// Maps an emoji to the ids of the users who reacted with it.
const ChatMessage::Reactions thumbs = {{QStringLiteral("👍"), QStringList{QStringLiteral("me")}}};

// An echo, or the owner's own change answered under a generation.
struct Writer {
    const char* name;
    // Empty for an echo. Otherwise the generation the answer belongs to, which live() passes on
    // with the event.
    std::optional<qint64> answersUnder;
};

class LiveChangeTest : public AccountStoreFixture {
public:
    // Counts rows marked deleted in chat "c" only, whichever chat the message itself is stored in.
    // The id is pasted into the SQL text, so it must not contain a quote.
    qint64 tombstones(const QString& id)
    {
        return scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE chatId = 'c' AND deleted = 1 "
                                             "AND id = '%1'")
                                  .arg(id));
    }

    // The event alone in a burst of the chat: its outcome.
    Outcome live(const Event& event, const QString& owner = me, std::optional<qint64> answersUnder = std::nullopt)
    {
        // The event is always filed under chat "c", even when the message inside it names another
        // chat. The refusal tests depend on that mismatch.
        std::vector<ChatLiveEvents::LiveEvent1851> events;
        events.push_back({event, chat, answersUnder});
        ChatLiveEvents::LiveBurst1851 burst = runTask(store->liveEvents().projectBurst1851(std::move(events), owner));
        // EXPECT does not stop the function, so the return below still has to cope with an empty
        // list; it then yields a default Outcome.
        EXPECT_EQ(burst.outcomes.size(), 1u);
        return burst.outcomes.empty() ? Outcome() : std::move(burst.outcomes.front());
    }

    // Reads the fixture's generation at the time of the call, so the list goes out of date once
    // SetUp() runs again.
    std::vector<Writer> writers() const { return {{"an echo", std::nullopt}, {"the own answer", generation}}; }
};

} // namespace

// A live change of a message cleared or deleted here must not bring the cleared message
// back; with no stored row nothing is written at all.
TEST_F(LiveChangeTest, AChangeOfAMessageThatIsNotStoredBringsNothingBack)
{
    const ChatMessage m = message(QStringLiteral("s1"), 10);
    struct Case {
        const char* name;
        // Takes the fixture as a parameter because the store it fills is replaced on each round.
        std::function<void(LiveChangeTest&)> before;
    };
    const Case cases[] = {
        {"never stored", [](LiveChangeTest&) {}},
        {"cleared locally", [&m](LiveChangeTest& t) {
             t.put(m);
             // The bound 20 lies after the message's time 10, so the clearing covers it.
             runTask(t.store->messageRows().deleteMessages(chat, *StoredTime::from1970(20)));
         }},
        {"chat deleted locally", [&m](LiveChangeTest& t) {
             t.put(m);
             runTask(t.store->messageRows().deleteMessages(chat));
         }},
    };
    for (const Case& c : cases) {
        for (const Writer& w : writers()) {
            SCOPED_TRACE(std::string(c.name) + ", " + w.name);
            // Each of the six rounds (three cases, two writers) needs a new store, or rows and
            // clearings of the previous round would carry over. The generation in w was read
            // before this call, so below only its presence counts: an outdated one would be
            // refused by the account guard, hiding what this test is about.
            SetUp();
            c.before(*this);
            // Under the generation of the store just made.
            const std::optional<qint64> under = w.answersUnder ? std::optional(generation) : std::nullopt;
            EXPECT_FALSE(live(Event::reactionsChanged(m, QHash<QString, QStringList>{{QStringLiteral("👍"), QStringList{me}}}),
                              me, under)
                             .applied);
            EXPECT_FALSE(live(Event::edit(withText(m, QStringLiteral("edited"))), me, under).applied);
            EXPECT_FALSE(live(Event::listened(m, {}), me, under).applied);
            // The events carry the whole message, so a write that inserts when no row is found
            // would show up here.
            EXPECT_FALSE(stored(QStringLiteral("s1")));
        }
    }
}

TEST_F(LiveChangeTest, ALiveEventFollowsTheAccountGuard)
{
    const ChatMessage m = message(QStringLiteral("s1"), 10);
    put(m);
    EXPECT_FALSE(live(Event::reactionsChanged(m, QHash<QString, QStringList>{{QStringLiteral("👍"), QStringList{me}}}),
                      QStringLiteral("someone"))
                     .applied);
    // Without a signed-in user.
    EXPECT_FALSE(live(Event::deleted(QStringLiteral("s1")), QString()).applied);
    // The owner's own deletion, answered under a generation that is no longer the stored one.
    EXPECT_FALSE(live(Event::deleted(QStringLiteral("s1")), me, generation - 1).applied);
    // Checked after all three refusals, so a change left by one of them is caught.
    EXPECT_EQ(stored(QStringLiteral("s1")), m);
    // A refused deletion must not leave a deleted mark either.
    EXPECT_EQ(tombstones(QStringLiteral("s1")), 0);
}

// Nothing is written over what cannot be judged.
TEST_F(LiveChangeTest, AStoredCopyThatDoesNotDecodeIsLeftAsItIs)
{
    // Written by SQL because put() takes a finished ChatMessage and could not produce such data.
    exec(*store, QStringLiteral("INSERT INTO message VALUES ('s1', 'c', 10, 0, x'7b7d')"));
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        // The event matches the row's id, chat and time, so the refusal does not come from a
        // mismatch there.
        const Outcome outcome = live(Event::edit(message(QStringLiteral("s1"), 10)), me, w.answersUnder);
        EXPECT_FALSE(outcome.applied);
        EXPECT_FALSE(outcome.wrote);
        // Selecting by the data itself makes the count fail both when the row is removed and when
        // it is rewritten.
        EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE data = x'7b7d'")), 1);
    }
}

// --- single live events ---

TEST_F(LiveChangeTest, ALiveDeleteRemovesOnlyThisChatsServerRow)
{
    put(message(QStringLiteral("s1"), 10));
    put(message(QStringLiteral("d1"), 10, QStringLiteral("d")));
    // Ids with the local_ prefix and empty ids are refused as deletions.
    EXPECT_FALSE(live(Event::deleted(QStringLiteral("local_1"))).applied);
    EXPECT_FALSE(live(Event::deleted(QString())).applied);
    const Outcome deleted = live(Event::deleted(QStringLiteral("s1")));
    EXPECT_TRUE(deleted.applied);
    EXPECT_TRUE(deleted.wrote);
    // After a deletion no message is left to hand back, so changed stays empty although wrote is
    // true.
    EXPECT_FALSE(deleted.changed);
    // The row d1 belongs to chat "d" but the event is filed under "c". It is applied: the row in
    // "d" stays and a deleted mark is kept for "c".
    EXPECT_TRUE(live(Event::deleted(QStringLiteral("d1"))).applied);
    EXPECT_FALSE(stored(QStringLiteral("s1")));
    EXPECT_TRUE(stored(QStringLiteral("d1")));
    EXPECT_EQ(tombstones(QStringLiteral("d1")), 1); // a server id not stored in this chat
}

TEST_F(LiveChangeTest, ALiveEventOfAnotherChatOrSenderIsRefused)
{
    put(message(QStringLiteral("s1"), 10));
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        // Same id and time, but the message names chat "d".
        EXPECT_FALSE(live(Event::edit(withText(message(QStringLiteral("s1"), 10, QStringLiteral("d")), QStringLiteral("x"))),
                          me, w.answersUnder)
                         .applied);
        // Here the chat matches and the sender differs from the stored "other".
        EXPECT_FALSE(live(Event::edit(withText(message(QStringLiteral("s1"), 10, chat, QStringLiteral("y")), QStringLiteral("x"))),
                          me, w.answersUnder)
                         .applied);
    }
    EXPECT_FALSE(live(Event::incoming(message(QStringLiteral("local_2"), 10))).applied);
    EXPECT_EQ(stored(QStringLiteral("s1")), message(QStringLiteral("s1"), 10));
    EXPECT_FALSE(stored(QStringLiteral("local_2")));
}

TEST_F(LiveChangeTest, ListenedReplacesOnlyTheAttachments)
{
    ChatMessage original = message(QStringLiteral("s1"), 10);
    // Set so that a listen which dropped the reactions would fail the comparison.
    original.reactions = thumbs;
    Attachment voice;
    voice.kind = QStringLiteral("audio");
    voice.url = QStringLiteral("https://example.invalid/v.m4a");
    original.attachments = {voice};
    put(original);
    Attachment heard = voice;
    heard.listenedBy = QStringList{me};
    // The event's message carries other fields; only the attachments are taken.
    const Outcome outcome = live(Event::listened(withText(original, QStringLiteral("other text")), {heard}));
    ChatMessage expected = original;
    expected.attachments = {heard};
    EXPECT_TRUE(outcome.applied);
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(*outcome.changed, expected);
    EXPECT_EQ(stored(QStringLiteral("s1")), expected);
}

TEST_F(LiveChangeTest, ALiveEditKeepsTheStoredReply)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        // Removes the row the previous writer edited, so each writer starts from the unedited
        // original.
        exec(*store, QStringLiteral("DELETE FROM message"));
        ChatMessage original = message(QStringLiteral("s1"), 10);
        original.replyToId = QStringLiteral("r1");
        original.replyToText = QStringLiteral("quoted");
        original.replyToSender = QStringLiteral("Anna");
        put(original);
        // The event's message has no reply fields, so overwriting the row with it would lose the
        // quoted reply.
        const Outcome outcome =
            live(Event::edit(withText(message(QStringLiteral("s1"), 10), QStringLiteral("edited"))), me, w.answersUnder);
        const ChatMessage expected = withText(original, QStringLiteral("edited"));
        EXPECT_TRUE(outcome.applied);
        ASSERT_TRUE(outcome.changed);
        EXPECT_EQ(*outcome.changed, expected);
        EXPECT_EQ(stored(QStringLiteral("s1")), expected);
    }
}

TEST_F(LiveChangeTest, ALiveNewMessageIsStoredUnlessItWasCleared)
{
    // Nothing is stored yet, so the refusal below can only come from the remembered clearing time.
    runTask(store->messageRows().deleteMessages(chat, *StoredTime::from1970(20)));
    // The bound is inclusive: with a clearing at 20, a message of time 20 is refused and one of
    // time 21 is stored.
    EXPECT_FALSE(live(Event::incoming(message(QStringLiteral("old"), 20))).applied);
    EXPECT_TRUE(live(Event::incoming(message(QStringLiteral("new"), 21))).applied);
    EXPECT_FALSE(stored(QStringLiteral("old")));
    EXPECT_EQ(stored(QStringLiteral("new")), message(QStringLiteral("new"), 21));
}
