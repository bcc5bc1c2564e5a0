#include "ChatStore/ChatConfirmedChanges.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/StoredTime.h"

#include "ChatStoreTestSupport.h"
#include "Harness/TestTask.h"
#include "Support/Error.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

using Status = ChatMessage::Status;
using Event = SocketProjection1851;
using Result = SocketProjectionResult1851;

const QString chat = QStringLiteral("c");
const QString me = QStringLiteral("me");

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

const ChatMessage::Reactions thumbs = {{QStringLiteral("👍"), QStringList{QStringLiteral("me")}}};

class ConfirmedTest : public AccountStoreFixture {
public:
    qint64 tombstones(const QString& id)
    {
        return scalar(*store, QStringLiteral("SELECT count(*) FROM replySource122 WHERE chatId = 'c' AND deleted = 1 "
                                             "AND id = '%1'")
                                  .arg(id));
    }

    std::optional<Result> live(const Event& event, std::optional<QString> owner = me)
    {
        return runTask(store->confirmed().storeServerMessage(event, chat, generation, std::move(owner)));
    }
};

} // namespace

// A live change of a message cleared or deleted here must not bring the cleared message
// back; with no stored row nothing is written at all.
TEST_F(ConfirmedTest, AChangeOfAMessageThatIsNotStoredBringsNothingBack)
{
    const ChatMessage m = message(QStringLiteral("s1"), 10);
    struct Case {
        const char* name;
        std::function<void(ConfirmedTest&)> before;
    };
    const Case cases[] = {
        {"never stored", [](ConfirmedTest&) {}},
        {"cleared locally", [&m](ConfirmedTest& t) {
             t.put(m);
             runTask(t.store->messageRows().deleteMessages(chat, *StoredTime::from1970(20)));
         }},
        {"chat deleted locally", [&m](ConfirmedTest& t) {
             t.put(m);
             runTask(t.store->messageRows().deleteMessages(chat));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.before(*this);
        EXPECT_FALSE(live(Event::reactionsChanged(m, QHash<QString, QStringList>{{QStringLiteral("👍"), QStringList{me}}})));
        EXPECT_FALSE(live(Event::edit(withText(m, QStringLiteral("edited")))));
        EXPECT_FALSE(live(Event::listened(m, {})));
        EXPECT_FALSE(stored(QStringLiteral("s1")));
    }
}

TEST_F(ConfirmedTest, ALiveEventFollowsTheAccountGuard)
{
    const ChatMessage m = message(QStringLiteral("s1"), 10);
    put(m);
    EXPECT_FALSE(live(Event::reactionsChanged(m, QHash<QString, QStringList>{{QStringLiteral("👍"), QStringList{me}}}),
                      QStringLiteral("someone")));
    EXPECT_FALSE(live(Event::deleted(QStringLiteral("s1")), std::nullopt));
    EXPECT_FALSE(runTask(store->confirmed().storeServerMessage(Event::deleted(QStringLiteral("s1")), chat, generation - 1, me)));
    EXPECT_EQ(stored(QStringLiteral("s1")), m);
    EXPECT_EQ(tombstones(QStringLiteral("s1")), 0);
}

TEST_F(ConfirmedTest, AStoredCopyThatDoesNotDecodeIsThrownAndNothingIsWritten)
{
    exec(*store, QStringLiteral("INSERT INTO message VALUES ('s1', 'c', 10, 0, x'7b7d')"));
    EXPECT_THROW(live(Event::edit(message(QStringLiteral("s1"), 10))), Error);
    EXPECT_EQ(scalar(*store, QStringLiteral("SELECT count(*) FROM message WHERE data = x'7b7d'")), 1);
}

// --- single live events ---

TEST_F(ConfirmedTest, ALiveDeleteRemovesOnlyThisChatsServerRow)
{
    put(message(QStringLiteral("s1"), 10));
    put(message(QStringLiteral("d1"), 10, QStringLiteral("d")));
    EXPECT_FALSE(live(Event::deleted(QStringLiteral("local_1"))));
    EXPECT_FALSE(live(Event::deleted(QString())));
    EXPECT_EQ(live(Event::deleted(QStringLiteral("s1"))), (Result{Result::Kind::deleted, {}}));
    EXPECT_EQ(live(Event::deleted(QStringLiteral("d1"))), (Result{Result::Kind::deleted, {}}));
    EXPECT_FALSE(stored(QStringLiteral("s1")));
    EXPECT_TRUE(stored(QStringLiteral("d1")));
    EXPECT_EQ(tombstones(QStringLiteral("d1")), 1); // a server id not stored in this chat
}

TEST_F(ConfirmedTest, ALiveEventOfAnotherChatOrSenderIsRefused)
{
    put(message(QStringLiteral("s1"), 10));
    EXPECT_FALSE(live(Event::edit(withText(message(QStringLiteral("s1"), 10, QStringLiteral("d")), QStringLiteral("x")))));
    EXPECT_FALSE(live(Event::edit(withText(message(QStringLiteral("s1"), 10, chat, QStringLiteral("y")), QStringLiteral("x")))));
    EXPECT_FALSE(live(Event::incoming(message(QStringLiteral("local_2"), 10))));
    EXPECT_EQ(stored(QStringLiteral("s1")), message(QStringLiteral("s1"), 10));
}

TEST_F(ConfirmedTest, ListenedReplacesOnlyTheAttachments)
{
    ChatMessage original = message(QStringLiteral("s1"), 10);
    original.reactions = thumbs;
    Attachment voice;
    voice.kind = QStringLiteral("audio");
    voice.url = QStringLiteral("https://example.invalid/v.m4a");
    original.attachments = {voice};
    put(original);
    Attachment heard = voice;
    heard.listenedBy = QStringList{me};
    // The event's message carries other fields; only the attachments are taken.
    const std::optional<Result> r = live(Event::listened(withText(original, QStringLiteral("other text")), {heard}));
    ASSERT_TRUE(r);
    ChatMessage expected = original;
    expected.attachments = {heard};
    EXPECT_EQ(r->kind, Result::Kind::message);
    EXPECT_EQ(r->message, expected);
    EXPECT_EQ(stored(QStringLiteral("s1")), expected);
}

TEST_F(ConfirmedTest, ALiveEditKeepsTheStoredReply)
{
    ChatMessage original = message(QStringLiteral("s1"), 10);
    original.replyToId = QStringLiteral("r1");
    original.replyToText = QStringLiteral("quoted");
    original.replyToSender = QStringLiteral("Anna");
    put(original);
    const std::optional<Result> r = live(Event::edit(withText(message(QStringLiteral("s1"), 10), QStringLiteral("edited"))));
    ASSERT_TRUE(r);
    ChatMessage expected = withText(original, QStringLiteral("edited"));
    EXPECT_EQ(r->message, expected);
    EXPECT_EQ(stored(QStringLiteral("s1")), expected);
}

TEST_F(ConfirmedTest, ALiveNewMessageIsStoredUnlessItWasCleared)
{
    runTask(store->messageRows().deleteMessages(chat, *StoredTime::from1970(20)));
    EXPECT_FALSE(live(Event::incoming(message(QStringLiteral("old"), 20))));
    const std::optional<Result> r = live(Event::incoming(message(QStringLiteral("new"), 21)));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->message, message(QStringLiteral("new"), 21));
    EXPECT_FALSE(stored(QStringLiteral("old")));
    EXPECT_EQ(stored(QStringLiteral("new")), message(QStringLiteral("new"), 21));
}
