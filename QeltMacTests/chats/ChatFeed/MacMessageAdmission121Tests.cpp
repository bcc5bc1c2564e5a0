/*
 * Runs the admission object against a real account store and checks that its answer tracks the
 * stored row. The tests put messages in through the fixture, build an admission for the shown
 * message and wait until an answer arrives or goes. Later writes go through the store's own queue,
 * so the answer has to move without being asked a second time.
 */
#include "ChatFeed/MacMessageAdmission121.h"

#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatStoreTestSupport.h"
#include "ChatStore/StoredMessageRow.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

namespace qelt::test {
namespace {

const QString chat = QStringLiteral("c");

ChatMessage animated(const QString& id, double time)
{
    ChatMessage m = textMessage(id, chat, time, QStringLiteral("other"));
    Attachment gif;
    gif.kind = QStringLiteral("image");
    gif.url = QStringLiteral("/uploads/a.gif");
    m.attachments = {gif};
    return m;
}

class MessageAdmissionView : public AccountStoreFixture {
public:
    // The flag chooses the subject: with true the answer is the message that shown.replyToId
    // names, with false it is shown itself.
    std::unique_ptr<MacMessageAdmission121> admit(const ChatMessage& shown, bool reply)
    {
        auto out = std::make_unique<MacMessageAdmission121>(
            ChatMessageAdmission121{store.get(), owner, generation, shown}, reply);
        // The connection has no context object and lasts as long as its sender, so an admission
        // must not outlive the fixture whose counter it bumps.
        QObject::connect(out.get(), &MacMessageAdmission121::changed, [this] { ++changes; });
        return out;
    }
    void write(std::function<void(Database&)> step) { runTask(store->queue().write(std::move(step))); }

    int changes = 0;
};

TEST_F(MessageAdmissionView, TheAnswerFollowsTheDatabaseWithoutTheViewAsking)
{
    const ChatMessage m1 = animated(u"m1"_qs, 100);
    put(m1);
    auto admission = admit(m1, false);
    EXPECT_FALSE(admission->admitted()); // unknown until the first read is back
    ASSERT_TRUE(waitUntil([&] { return admission->admitted().has_value(); }));
    EXPECT_EQ(admission->admitted(), m1);
    EXPECT_EQ(changes, 1);

    // Motion the system or the view stops stops the animation, not the admission.
    EXPECT_TRUE(admission->animates({}));
    EXPECT_FALSE(admission->animates({.reducedMotion = true}));
    EXPECT_FALSE(admission->animates({.lowPower = true}));
    EXPECT_FALSE(admission->animates({.visible = false}));

    // The chat cleared after the message: refused at once, no repaint asked for.
    write([](Database& db) { ChatInboxWindow120::invalidateInboxWindow120(db, chat, std::nullopt, at(200)); });
    ASSERT_TRUE(waitUntil([&] { return !admission->admitted().has_value(); }));
    // Two signals in all: one when the first read came back, one when the clear at 200 covered the
    // message of time 100.
    EXPECT_EQ(changes, 2);
}

TEST_F(MessageAdmissionView, AnotherCopyOrAGoneReplySourceIsNoLongerAdmitted)
{
    const ChatMessage m1 = animated(u"m1"_qs, 100);
    ChatMessage reply = animated(u"m2"_qs, 200);
    reply.replyToId = u"m1"_qs;
    put({m1, reply});

    auto quoted = admit(reply, true);
    ASSERT_TRUE(waitUntil([&] { return quoted->admitted().has_value(); }));
    EXPECT_EQ(quoted->admitted()->id, u"m1"_qs);
    write([](Database& db) { db.execute(QStringLiteral("DELETE FROM message WHERE id = 'm1'")); });
    ASSERT_TRUE(waitUntil([&] { return !quoted->admitted().has_value(); }));

    auto shown = admit(reply, false);
    ASSERT_TRUE(waitUntil([&] { return shown->admitted().has_value(); }));
    // The view shows another copy: the old answer goes at once; the shown copy is asked anew.
    ChatMessage edited = reply;
    edited.attachments.front().url = u"/uploads/b.gif"_qs;
    shown->setMessage(edited);
    // Checked with no wait in between, so setMessage itself has to drop the answer that belonged
    // to a.gif.
    EXPECT_FALSE(shown->admitted());
    write([edited](Database& db) { StoredMessageRow::writeMessageRow(db, edited, chat); });
    ASSERT_TRUE(waitUntil([&] { return shown->admitted().has_value(); }));
    EXPECT_EQ(shown->admitted()->attachments, edited.attachments);
}

} // namespace
} // namespace qelt::test
