// The animation admission over a real message database: each row sets the database up,
// then asks for one shown message.

#include "ChatCompanions/ChatMessageAdmission121.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatReplySourceRows122.h"

#include "ChatStore/ChatStoreTestSupport.h"

#include <functional>

namespace qelt::test {
namespace {

using Status = ChatMessage::Status;

const QString chat = QStringLiteral("c");

// Only the url varies, so two of these differ in nothing else and swapping them tests order alone.
Attachment gif(const char* url)
{
    Attachment a;
    a.kind = QStringLiteral("image");
    a.url = QString::fromUtf8(url);
    a.name = QStringLiteral("a.gif");
    return a;
}

// Carries two attachments so that the rows can drop one, alter one or change their order.
ChatMessage shownMessage(const QString& id, double time, Status status = Status::sent)
{
    ChatMessage m = textMessage(id, chat, time, QStringLiteral("other"), status);
    m.attachments = {gif("/uploads/a.gif"), gif("/uploads/b.gif")};
    return m;
}

ChatMessage replyTo(ChatMessage m, const QString& repliedId)
{
    m.replyToId = repliedId;
    return m;
}

// Each helper runs its database work to completion before it returns, so a question asked
// afterwards sees the finished state.
class AdmissionTest : public AccountStoreFixture {
public:
    void clearAt(double seconds)
    {
        runTask(store->queue().write([seconds](Database& db) {
            ChatInboxWindow120::invalidateInboxWindow120(db, chat, std::nullopt, at(seconds));
        }));
    }
    // The stored clear mark itself, to the instant (a clear stores a millisecond past it).
    void markCleared(double seconds)
    {
        runTask(store->queue().write([seconds](Database& db) {
            // The row has to exist first, because an UPDATE for a chat without one would change
            // nothing and leave the chat uncleared.
            ChatInboxWindow120::ensureInboxRow120(db, chat);
            db.execute(QStringLiteral("UPDATE historyInbox120 SET cleared = ? WHERE chatId = ?"), seconds, chat);
        }));
    }
    // Sets only the hidden flag and passes no clear time, the reverse of clearAt.
    void hide()
    {
        runTask(store->queue().write(
            [](Database& db) { ChatInboxWindow120::invalidateInboxWindow120(db, chat, true, std::nullopt); }));
    }
    // The message only as the stored source of a reply (no row of its own).
    void putReplySource(const ChatMessage& m)
    {
        // A source can be stored only with a ticket reserved for the same chat and message. A
        // failed assertion leaves just this helper, so the row would still go on to its question.
        const auto ticket = runTask(store->replySources().reserveReplySource(chat, m.id, owner, generation));
        ASSERT_TRUE(ticket);
        ASSERT_TRUE(runTask(store->replySources().storeReplySource122(m, *ticket)));
    }
    std::optional<ChatMessage> ask(const ChatMessage& shown, bool reply)
    {
        const ChatMessageAdmission121 admission{store.get(), owner, generation, shown};
        return runTask(admission.shouldAnimate(reply));
    }
};

// The shown message is kept apart from what setUp stores, since most refusals come from a
// difference between the two. An empty admits means that nothing may be given back.
struct Row {
    const char* name;
    std::function<void(AdmissionTest&)> setUp;
    ChatMessage shown;
    bool reply;
    std::optional<QString> admits; // the id of the stored copy given back
};

// Works on its own copy, so a row can differ from a shared message in one field without disturbing
// the other rows.
ChatMessage with(ChatMessage m, const std::function<void(ChatMessage&)>& change)
{
    change(m);
    return m;
}

TEST_F(AdmissionTest, AdmitsOnlyTheStoredCurrentCopyOfTheShownMessage)
{
    const ChatMessage m1 = shownMessage(QStringLiteral("m1"), 100);
    const ChatMessage pending = shownMessage(QStringLiteral("local_1"), 100, Status::sending);
    const ChatMessage failed = shownMessage(QStringLiteral("local_2"), 100, Status::failed);
    // Has the same kind of id as the two echoes above but is already sent, which shows that the
    // status and not the id exempts a message from the clear.
    const ChatMessage sentLocal = shownMessage(QStringLiteral("local_3"), 100, Status::sent);
    const ChatMessage reply = replyTo(shownMessage(QStringLiteral("m2"), 300), QStringLiteral("m1"));
    // The messages are captured by value because the returned function runs long after this call's
    // parameter is gone.
    auto stores = [](std::vector<ChatMessage> messages) {
        return [messages](AdmissionTest& t) { t.put(messages); };
    };
    const std::vector<Row> rows = {
        {"a chat never cleared", stores({m1}), m1, false, u"m1"_qs},
        {"nothing stored", stores({}), m1, false, std::nullopt},
        {"a hidden chat",
         [&](AdmissionTest& t) {
             t.put(m1);
             t.hide();
         },
         m1, false, std::nullopt},
        {"a pending echo in a chat cleared after it",
         [&](AdmissionTest& t) {
             t.put(pending);
             // The clear at 200 is later than the echo's 100, yet a message still being sent is
             // admitted.
             t.clearAt(200);
         },
         pending, false, u"local_1"_qs},
        {"a failed echo in a chat cleared after it",
         [&](AdmissionTest& t) {
             t.put(failed);
             t.clearAt(200);
         },
         failed, false, u"local_2"_qs},
        {"a sent local message from before the clear",
         [&](AdmissionTest& t) {
             t.put(sentLocal);
             t.clearAt(200);
         },
         sentLocal, false, std::nullopt},
        {"created exactly at the clear mark",
         [&](AdmissionTest& t) {
             t.put(m1);
             // Mark and creation time are equal and the message is refused, so it must be strictly
             // newer than the mark. The next row moves the mark to 99.999 and the same message
             // passes.
             t.markCleared(100);
         },
         m1, false, std::nullopt},
        {"created just after the clear mark",
         [&](AdmissionTest& t) {
             t.put(m1);
             t.markCleared(99.999);
         },
         m1, false, u"m1"_qs},
        {"created at the instant the chat was cleared",
         [&](AdmissionTest& t) {
             t.put(m1);
             // Here the stored mark lies a millisecond past 100, so the message is older than the
             // mark and not merely level with it.
             t.clearAt(100);
         },
         m1, false, std::nullopt},
        {"another sender", stores({m1}), with(m1, [](ChatMessage& m) { m.senderId = u"someone"_qs; }), false,
         std::nullopt},
        {"another time", stores({m1}), with(m1, [](ChatMessage& m) { m.createdAt = at(101); }), false, std::nullopt},
        {"an attachment field differs", stores({m1}),
         with(m1, [](ChatMessage& m) { m.attachments[1].name = u"c.gif"_qs; }), false, std::nullopt},
        {"an attachment missing", stores({m1}), with(m1, [](ChatMessage& m) { m.attachments.pop_back(); }), false,
         std::nullopt},
        {"attachments in another order", stores({m1}),
         with(m1, [](ChatMessage& m) { std::swap(m.attachments[0], m.attachments[1]); }), false, std::nullopt},
        {"the stored text differs (only media count)", stores({m1}),
         with(m1, [](ChatMessage& m) { m.text = u"edited"_qs; }), false, u"m1"_qs},
        {"a reply gives the replied message", stores({m1, reply}), reply, true, u"m1"_qs},
        {"a reply compares no attachments", stores({m1, reply}),
         with(reply, [](ChatMessage& m) { m.attachments.clear(); }), true, u"m1"_qs},
        {"a reply whose stored copy has no reply id", stores({m1, shownMessage(u"m2"_qs, 300)}), reply, true,
         std::nullopt},
        {"a reply to another message than stored", stores({m1, reply}),
         replyTo(shownMessage(u"m2"_qs, 300), u"m9"_qs), true, std::nullopt},
        {"a reply whose source was deleted", stores({m1, with(reply, [](ChatMessage& m) { m.replyToDeleted = true; })}),
         reply, true, std::nullopt},
        {"a reply whose source is gone", stores({reply}), reply, true, std::nullopt},
        {"a reply whose source is only a stored reply source",
         [&](AdmissionTest& t) {
             t.put(reply);
             // Only the reply has a message row. The replied message is found through its stored
             // source, where the row before this one had neither and was refused.
             t.putReplySource(m1);
         },
         reply, true, u"m1"_qs},
        {"a reply whose source is from before the clear",
         [&](AdmissionTest& t) {
             // The reply at 300 is newer than the clear at 200, but its source at 100 is not. The
             // replied message must pass the clear too.
             t.put({shownMessage(u"m1"_qs, 100), reply});
             t.clearAt(200);
         },
         reply, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows reuse the same ids and chat, so a message, clear mark or reply source left from
        // one row would decide the next.
        runTask(store->queue().write([](Database& db) {
            db.execute(QStringLiteral("DELETE FROM message"));
            db.execute(QStringLiteral("DELETE FROM historyInbox120"));
            db.execute(QStringLiteral("DELETE FROM replySource122"));
        }));
        row.setUp(*this);
        const std::optional<ChatMessage> got = ask(row.shown, row.reply);
        // Compares ids only, which is enough to tell the reply from its source. The test below
        // compares a whole message.
        EXPECT_EQ(got ? std::optional<QString>(got->id) : std::nullopt, row.admits);
    }
}

TEST_F(AdmissionTest, TheStoredCopyIsGivenBackAndAnotherSignInGetsNothing)
{
    ChatMessage stored = shownMessage(u"m1"_qs, 100);
    // The shown message keeps its default text, so equality with this one proves that the answer
    // is the stored copy and not the shown message handed back.
    stored.text = u"as stored"_qs;
    put(stored);
    EXPECT_EQ(ask(shownMessage(u"m1"_qs, 100), false), stored);

    // Prepares the store for another account while the question still carries the fixture's owner
    // and generation, as one left over from an earlier sign-in would.
    ASSERT_TRUE(runTask(store->prepareAccount(u"someone"_qs)));
    EXPECT_FALSE(ask(shownMessage(u"m1"_qs, 100), false));
    // Without a database nothing is admitted.
    const ChatMessageAdmission121 detached{nullptr, owner, generation, stored};
    // A null store is a permitted state: the question completes with an empty answer and does not
    // throw.
    EXPECT_FALSE(runTask(detached.shouldAnimate(false)));
}

} // namespace
} // namespace qelt::test
