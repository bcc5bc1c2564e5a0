/*
 * Pins how a message's own status and the peer's read and delivered times combine into one
 * delivery state, and which Russian word each state shows. The times matter only for a sent
 * message; sending and failed win over them.
 */
#include "Chats/ChatDelivery.h"
#include "Chats/ChatMessage.h"

#include "ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

ChatMessage message(Date createdAt, ChatMessage::Status status)
{
    ChatMessage m;
    m.id = QStringLiteral("m");
    m.chatId = QStringLiteral("c1");
    m.senderId = QStringLiteral("u1");
    m.createdAt = createdAt;
    m.status = status;
    return m;
}

} // namespace

TEST(ChatDelivery, StateFromStatusAndPeerTimes)
{
    const Date at = Date::fromMilliseconds(1'714'564'800'000);
    // One microsecond either side of the message's time pins the boundary. A read time equal to
    // createdAt counts as read, but a message created at + 1 with a read time of at is still
    // merely sent.
    const Date later{at.microsecondsSinceEpoch + 1};
    const Date earlier{at.microsecondsSinceEpoch - 1};
    using S = ChatMessage::Status;
    struct Case {
        const char* name;
        S status;
        Date createdAt;
        std::optional<Date> readAt, deliveredAt;
        ChatDelivery expected;
    };
    const Case cases[] = {
        {"read at the very instant", S::sent, at, at, std::nullopt, ChatDelivery::read},
        {"a moment after the read and delivered times", S::sent, later, at, earlier, ChatDelivery::sent},
        {"delivered, not read", S::sent, at, earlier, at, ChatDelivery::delivered},
        {"nothing reported", S::sent, at, std::nullopt, std::nullopt, ChatDelivery::sent},
        {"pending despite a later read", S::sending, at, later, later, ChatDelivery::sending},
        {"failed despite a later read", S::failed, at, later, later, ChatDelivery::failed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chatDelivery(message(c.createdAt, c.status), c.readAt, c.deliveredAt), c.expected) << c.name;
    }
}

TEST(ChatDelivery, Words)
{
    // Entries follow the order of allCases. The loop is bounded by the enum and not by this array,
    // so a new state needs its word at the matching position, or the index runs past the end.
    const QString expected[] = {u"отправляется"_qs, u"не отправлено"_qs, u"отправлено"_qs,
                                u"доставлено"_qs, u"прочитано"_qs};
    for (size_t i = 0; i < allCases<ChatDelivery>.size(); ++i)
        EXPECT_EQ(word(allCases<ChatDelivery>[i]), expected[i]);
}
