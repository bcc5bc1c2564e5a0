/*
 * Checks how a flat list of chats becomes the chats tab: family entries with summed unread counts
 * on one side and personal chats on the other. One shared fixture feeds both the layout and the
 * family menu model, which has to hold the same families. Badge labels and the splitting of a name
 * for an avatar are checked on their own with tables of cases.
 */
#include "ChatListSync/ChatListRoutes.h"
#include "ChatListSync/ChatsTabLayout.h"

#include "ChatRowFixture.h"
#include "Chats/ChatsTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

using test::ids;

// Mixes chats that belong in the list with ones that don't. Family A has two subgroups and a
// section chat, famB has no family id, and orphan names a family that has no entry here. It
// returns a fresh list on each call, so tests can't affect one another through it.
std::vector<ChatSummary> fixture()
{
    return {
        test::Row("famA").type("family").title("Ивановы").familyId("A").unread(1),
        test::Row("subA1").type("group").familyId("A").unread(2),
        test::Row("direct").type("direct").peerId("u2").unread(7),
        test::Row("subA2").type("group").familyId("A").unread(3),
        test::Row("events").type("group").systemKey("events").familyId("A").unread(4),
        // A section chat stays out of the list whatever its type.
        test::Row("sectionDirect").type("direct").systemKey("voting"),
        test::Row("famB").type("family").unread(5),
        test::Row("orphan").type("group").familyId("Z").unread(9),
        test::Row("group").type("group"),
    };
}

} // namespace

TEST(ChatsTabLayout, SplitsFamiliesFromPersonalChats)
{
    const ChatsTabLayout layout = ChatsTabLayout::fromChats(fixture());
    // Stops the test before families[0] and families[1] are read from a shorter list.
    ASSERT_EQ(layout.families.size(), 2u);
    EXPECT_EQ(layout.families[0].chat.id, u"famA");
    EXPECT_EQ(layout.families[0].title, u"Ивановы");
    EXPECT_EQ(layout.families[0].unread, 1 + 2 + 3); // the section chat's unread is not a subgroup's
    // No family id: only its own count; and the default title.
    EXPECT_EQ(layout.families[1].chat.id, u"famB");
    EXPECT_EQ(layout.families[1].title, u"Фамилия");
    EXPECT_EQ(layout.families[1].unread, 5);
    EXPECT_EQ(layout.families[0].route(), ChatListRoutes::family(layout.families[0].chat));
    // Subgroups, section chats and the orphan are left out, and the rest keep their order. The
    // orphan's 9 unread messages are not added to either family.
    EXPECT_EQ(ids(layout.personal), (std::vector<QString>{"direct", "group"}));
}

// A missing chat list gives an empty model, where a lookup finds nothing.
TEST(ChatsFamilyMenuModel115, Items)
{
    EXPECT_TRUE(ChatsFamilyMenuModel115::fromChats(std::nullopt).items.empty());
    EXPECT_EQ(ChatsFamilyMenuModel115::fromChats(std::nullopt).item(QStringLiteral("famA")), std::nullopt);
    const auto model = ChatsFamilyMenuModel115::fromChats(fixture());
    EXPECT_EQ(model.items, ChatsTabLayout::fromChats(fixture()).families);
    EXPECT_EQ(model.item(QStringLiteral("famB"))->unread, 5);
    // Lookup is by the exact chat id, case included, and a personal chat is not found even though
    // it is in the fixture.
    EXPECT_EQ(model.item(QStringLiteral("FAMB")), std::nullopt);
    EXPECT_EQ(model.item(QStringLiteral("direct")), std::nullopt);
}

// The hub's badge reads 99 at 99 and "99+" from 100; the missed calls' one "99+" from 99.
TEST(ChatsBadge, CapsOfTheHubAndTheMissedCalls)
{
    // Around the limits, 99 splits the two labels and 100 caps both. Zero and negative counts are
    // printed as they are.
    const struct {
        qint64 count;
        const char* hub;
        const char* missed;
    } cases[] = {{0, "0", "0"},       {-3, "-3", "-3"},  {1, "1", "1"},          {98, "98", "98"},
                 {99, "99", "99+"},   {100, "99+", "99+"}, {100000, "99+", "99+"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ChatsBadge::hubLabel(c.count), QString::fromUtf8(c.hub)) << c.count;
        EXPECT_EQ(ChatsBadge::missedCallsLabel(c.count), QString::fromUtf8(c.missed)) << c.count;
    }
}

// The first word is taken as the surname and the second as the first name; further words are
// dropped. Words are split on Unicode white space, including no-break and thin spaces, and a name
// of nothing but such characters gives neither part.
TEST(AvatarNames, SurnameFirst)
{
    struct Case {
        const char* name;
        std::optional<QString> lastName;
        std::optional<QString> firstName;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {" \t\n\u3000\uFEFF", std::nullopt, std::nullopt},
        {"Иванов", "Иванов", std::nullopt},
        {"Рабочий чат", "Рабочий", "чат"},
        {"  Иванов   Пётр  Сергеевич ", "Иванов", "Пётр"},
        {"Иванов\u00A0Пётр", "Иванов", "Пётр"},
        {"Иванов\u2009\u2028Пётр", "Иванов", "Пётр"},
        // A zero-width space is not white space.
        {"Иванов\u200BПётр", "Иванов\u200BПётр", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvatarNames::from(QString::fromUtf8(c.name)), (AvatarNames{c.lastName, c.firstName})) << c.name;
}
