/*
 * Checks the entries of a family's hub: the sections, the tree, up to two subgroups and a final
 * "more" entry. FamilyHub::items gets the family's id and title, the chats and the server's
 * section counts, and gives each entry an unread count and a destination. The subgroup search and
 * the equality and hash of destinations are checked separately, since a set relies on both.
 */
#include "ChatListSync/ChatListRoutes.h"
#include "ChatListSync/FamilyHub.h"

#include "ChatRowFixture.h"
#include "Chats/ChatsTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QSet>

using namespace qelt;

namespace {

using D = FamilyHubDestination;
using Icon = FamilyHubItem::Icon;

using test::ids;

// The family id and title used throughout; chats with familyId "A" are this family's.
const QString fam = QStringLiteral("A");
const QString name = QStringLiteral("Ивановы");

} // namespace

TEST(FamilySection, Cases)
{
    EXPECT_EQ(rawValue(FamilySection::events), u"events");
    EXPECT_EQ(title(FamilySection::events), u"Мероприятия");
    EXPECT_EQ(title(FamilySection::announcements), u"Объявления");
    EXPECT_EQ(title(FamilySection::voting), u"Голосования");
    EXPECT_EQ(fromRawValue<FamilySection>(u"voting"), FamilySection::voting);
    EXPECT_EQ(fromRawValue<FamilySection>(u"Voting"), std::nullopt);
    // The tree is an entry of the hub but not a section, so its name doesn't parse as one.
    EXPECT_EQ(fromRawValue<FamilySection>(u"tree"), std::nullopt);
}

TEST(FamilyHub, WithoutSubgroups)
{
    const std::vector<ChatSummary> chats{
        test::Row("e").type("group").systemKey("events").familyId("A").unread(4),
        // Section counts sum over every chat passed in, whatever its family.
        test::Row("v").type("group").systemKey("voting").familyId("B").unread(1),
    };
    // Counts for events, announcements and voting. They are added to the chats' own: 4 + 2 = 6, 0
    // + 3 = 3 and 1 + 0 = 1.
    const SectionUnread server{2, 3, 0};
    const auto items = FamilyHub::items(fam, name, chats, server);
    // The order is part of the expectation. "More" appears even without subgroups, with a count of
    // 0.
    const std::vector<FamilyHubItem> expected{
        {"events", Icon::events, "Мероприятия", 6, D{D::Section{FamilySection::events, fam}}},
        {"announcements", Icon::announcements, "Объявления", 3, D{D::Section{FamilySection::announcements, fam}}},
        {"voting", Icon::voting, "Голосования", 1, D{D::Section{FamilySection::voting, fam}}},
        {"tree", Icon::tree, "Древо", 0, D{D::Tree{fam, name}}},
        {"more", Icon::more, "Ещё", 0, D{D::Subgroups{fam, name}}},
    };
    EXPECT_EQ(items, expected);
}

TEST(FamilyHub, TwoSubgroupsShownTheRestUnderMore)
{
    const std::vector<ChatSummary> chats{
        test::Row("s1").type("group").title("Рыбалка").familyId("A").unread(1),
        test::Row("other").type("group").familyId("B").unread(50),
        test::Row("s2").type("group").familyId("A").unread(2),
        test::Row("sec").type("group").systemKey("announcements").familyId("A").unread(7),
        test::Row("s3").type("group").title("Дача").familyId("A").unread(3),
        test::Row("s4").type("group").familyId("A").unread(4),
    };
    const auto items = FamilyHub::items(fam, name, chats, SectionUnread{});
    // Three sections, the tree, two subgroups and "more" make seven; the fixed positions below
    // rely on it.
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[1].unread, 7);
    EXPECT_EQ(
        items[4],
        (FamilyHubItem{"sub-s1", Icon::subgroup, "Рыбалка", 1, D{D::Chat{ChatListRoutes::subgroup(chats[0], fam)}}}));
    // Entry ids are the chat id after "sub-". This chat has no title and gets the default one.
    EXPECT_EQ(items[5].id, u"sub-s2");
    EXPECT_EQ(items[5].title, u"Подгруппа");
    EXPECT_EQ(items[6].id, u"more");
    // Only s3 and s4 count here. The two subgroups already shown, the section chat and the other
    // family's 50 stay out.
    EXPECT_EQ(items[6].unread, 3 + 4);

    EXPECT_EQ(ids(FamilyHub::subgroups(fam, chats)), (std::vector<QString>{"s1", "s2", "s3", "s4"}));
    // The search text is trimmed first, so blanks alone list every subgroup.
    EXPECT_EQ(ids(FamilyHub::subgroups(fam, chats, QStringLiteral("  "))), ids(FamilyHub::subgroups(fam, chats)));
    // Matching ignores case and accepts part of a title, so " ДАЧ " finds "Дача".
    EXPECT_EQ(ids(FamilyHub::subgroups(fam, chats, QStringLiteral(" ДАЧ "))), std::vector<QString>{"s3"});
    // An absent title matches nothing but the empty search.
    EXPECT_TRUE(FamilyHub::subgroups(fam, chats, QStringLiteral("подгруппа")).empty());
}

// Case is folded, so "ёл" finds "Ёлка", but ё and е remain different letters and "ел" finds
// nothing.
TEST(FamilyHub, SubgroupSearchKeepsYoApart)
{
    const std::vector<ChatSummary> chats{test::Row("s").type("group").title("Ёлка").familyId("A")};
    EXPECT_EQ(ids(FamilyHub::subgroups(fam, chats, QStringLiteral("ёл"))), std::vector<QString>{"s"});
    EXPECT_TRUE(FamilyHub::subgroups(fam, chats, QStringLiteral("ел")).empty());
}

TEST(FamilyHubDestination, EqualityAndHash)
{
    const D a{D::Tree{fam, name}};
    const D b{D::Tree{fam, name}};
    // Holds the same two strings as a, so only the kind of destination tells them apart.
    const D c{D::Subgroups{fam, name}};
    EXPECT_EQ(a, b);
    // Equal destinations must hash alike, or the set below could keep both.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    const ChatSummary s = test::Row("s").type("group").familyId("A");
    const QSet<D> set{a,
                      b,
                      c,
                      D{D::Chat{ChatListRoutes::subgroup(s, fam)}},
                      D{D::Chat{ChatListRoutes::subgroup(s, fam)}},
                      D{D::Section{FamilySection::events, fam}}};
    // Of the six values, b repeats a and the second chat repeats the first, which leaves four.
    EXPECT_EQ(set.size(), 4);
}
