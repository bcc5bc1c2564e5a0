/*
 * Checks how a chat row becomes a ChatRoute, for the row itself, its family chat and one of its
 * subgroups, and which routes allow a group call. The rows fill in more fields than a given route
 * should carry, so a field copied by mistake shows up.
 */
#include "ChatListSync/ChatListRoutes.h"

#include "ChatRowFixture.h"
#include "Chats/ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(ChatListRoutes, RowRoute)
{
    // The row has no title, hence the expected fallback "Чат"; a title that is present but empty
    // is kept, as checked below.
    const ChatSummary chat = test::Row("c").type("group").avatarURL("/a.png").systemKey("events").familyId("A");
    const ChatRoute route = ChatListRoutes::of(chat);
    EXPECT_EQ(route.chatId, u"c");
    EXPECT_EQ(route.title, u"Чат");
    EXPECT_EQ(route.type, u"group");
    EXPECT_EQ(route.systemKey, QStringLiteral("events"));
    EXPECT_EQ(route.familyId, QStringLiteral("A"));
    EXPECT_EQ(route.avatarURL, QStringLiteral("/a.png"));
    EXPECT_FALSE(route.readOnly);
    EXPECT_EQ(route.highlightMessageId, std::nullopt);

    // An empty title stays the title.
    EXPECT_EQ(ChatListRoutes::of(test::Row("c").title("")).title, u"");

    // For this peer id the route replaces the row's own title "x" and its avatar, and becomes
    // read-only. The id is compared whole: the same text with a "2" added is an ordinary chat.
    const ChatRoute system
        = ChatListRoutes::of(test::Row("s").type("direct").title("x").avatarURL("/x.png").peerId("vamo-system"));
    EXPECT_TRUE(system.readOnly);
    EXPECT_TRUE(system.isSystemAccount);
    EXPECT_EQ(system.title, u"Система");
    EXPECT_EQ(system.avatarURL, QStringLiteral("/uploads/avatars/vamo-system-v1.png"));
    EXPECT_FALSE(ChatListRoutes::of(test::Row("s").peerId("vamo-system2")).readOnly);
}

TEST(ChatListRoutes, FamilyAndSubgroup)
{
    const ChatSummary chat
        = test::Row("c").type("family").avatarURL("/a.png").readOnly(true).peerId("u2").systemKey("events").familyId(
            "A");
    const ChatRoute family = ChatListRoutes::family(chat);
    EXPECT_EQ(family.title, u"Фамилия");
    EXPECT_EQ(family.type, u"family");
    EXPECT_EQ(family.peerId, std::nullopt);
    EXPECT_EQ(family.systemKey, std::nullopt);
    EXPECT_EQ(family.avatarURL, QStringLiteral("/a.png"));
    EXPECT_EQ(family.familyId, QStringLiteral("A"));
    EXPECT_TRUE(family.readOnly);

    // The family id comes from the argument, "B" instead of the row's "A". The avatar is dropped,
    // while read-only is carried over.
    const ChatRoute sub = ChatListRoutes::subgroup(chat, QStringLiteral("B"));
    EXPECT_EQ(sub.title, u"Подгруппа");
    EXPECT_EQ(sub.type, u"group");
    EXPECT_EQ(sub.familyId, QStringLiteral("B"));
    EXPECT_EQ(sub.avatarURL, std::nullopt);
    EXPECT_EQ(sub.peerId, std::nullopt);
    EXPECT_EQ(sub.systemKey, std::nullopt);
    EXPECT_TRUE(sub.readOnly);
}

TEST(ChatListRoutes, CanGroupCall)
{
    // This route passes, and each case below changes one field of a fresh copy, so a refusal can
    // only come from that field.
    ChatRoute group;
    group.type = QStringLiteral("group");
    EXPECT_TRUE(ChatListRoutes::canGroupCall(group));
    ChatRoute r = group;
    r.type = QStringLiteral("family");
    EXPECT_TRUE(ChatListRoutes::canGroupCall(r));
    r = group;
    r.type = QStringLiteral("direct");
    EXPECT_FALSE(ChatListRoutes::canGroupCall(r));
    r = group;
    r.peerId = QStringLiteral("u");
    EXPECT_FALSE(ChatListRoutes::canGroupCall(r));
    r = group;
    r.systemKey = QStringLiteral("voting");
    EXPECT_FALSE(ChatListRoutes::canGroupCall(r));
    r = group;
    r.readOnly = true;
    EXPECT_FALSE(ChatListRoutes::canGroupCall(r));
}
