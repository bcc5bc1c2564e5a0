/*
 * The tests cover how statuses become groups by author, how the book of seen ids is kept for each
 * user, and how the badge number follows from both. StatusGroups::make is a plain function of its
 * input, the book is switched between users, and the badge listens to the store and the book and
 * updates some time later, so its test waits for the value.
 */
#include "StatusesStore/StatusesFixture.h"

#include "Settings/UserDefaults.h"
#include "StatusesStore/StatusGroups.h"

using namespace qelt;
using namespace qelt::test;

namespace {

StatusItem item(const QString& id, const QString& author, std::optional<int> minute, bool mine = false)
{
    StatusItem s;
    s.id = id;
    s.author.id = author;
    s.videoUrl = "/u/" + id;
    s.mine = mine;
    if (minute)
        s.createdAt = Date::fromMicroseconds(qint64(*minute) * 60 * 1000000);
    return s;
}

QStringList idsOf(const std::vector<StatusGroup>& groups)
{
    QStringList out;
    for (const StatusGroup& g : groups)
        out << g.id();
    return out;
}

TEST(StatusGroups, PeopleAreSplitIntoOwnUnseenAndSeen)
{
    const std::vector<StatusItem> items = {
        item("a3", "anna", 30), item("a1", "anna", 10), item("a2", "anna", 20),
        item("b1", "boris", 40), item("m1", "someone", 5, true), item("c1", "cyril", 40),
        item("n1", "", 1), item("n2", "", 2), item("d1", "dora", std::nullopt),
    };
    // a1 and b1 are seen. Boris has nothing else and goes to viewed; Anna still has a2 and a3, so
    // she stays in recent with 2 unseen.
    const StatusGroups groups = StatusGroups::make(items, {"a1", "b1"}, std::nullopt);
    ASSERT_TRUE(groups.mine);
    EXPECT_EQ(groups.mine->id(), "someone"); // mine although not the given user
    // m1 is not among the seen ids, yet the own group reports nothing unseen.
    EXPECT_EQ(groups.mine->unseen, 0);
    // Equal latest times keep the order of first appearance; the undated come last.
    EXPECT_EQ(idsOf(groups.recent), (QStringList{"cyril", "anna", "", "", "dora"}));
    EXPECT_EQ(groups.recent[1].unseen, 2);
    QStringList annas;
    for (const StatusItem& s : groups.recent[1].items)
        annas << s.id;
    // Within a group the oldest comes first, whatever the input order, so the first unseen index
    // below is 1, which is a2.
    EXPECT_EQ(annas, (QStringList{"a1", "a2", "a3"}));
    EXPECT_EQ(groups.recent[1].firstUnseenIndex({"a1", "b1"}), 1);
    EXPECT_EQ(idsOf(groups.viewed), (QStringList{"boris"}));
    // One own group, five recent and one viewed.
    EXPECT_EQ(groups.all().size(), 7u);

    // The given user's group is the own one without any mine flag.
    const StatusGroups byId = StatusGroups::make({item("x", "me", 1)}, {}, QStringLiteral("me"));
    ASSERT_TRUE(byId.mine);
    EXPECT_TRUE(byId.recent.empty());
    EXPECT_TRUE(StatusGroups::make({}, {}, std::nullopt).all().empty());
}

TEST(StatusSeenBook, KeepsTheNewest600PerUser)
{
    UserDefaults defaults{UserDefaults::inMemory};
    StatusSeenBook book(defaults);
    book.markSeen("early"); // no user: memory only
    EXPECT_TRUE(book.ids().contains("early"));
    book.switchUser(QStringLiteral("u1"));
    EXPECT_TRUE(book.ids().isEmpty());
    // Ids s0 to s600 are 601, one over the limit, so the oldest, s0, drops out.
    for (int i = 0; i < 601; ++i)
        book.markSeen(QString("s%1").arg(i));
    // Marking a seen id again must not add an entry, or s1 would be pushed out and no longer stand
    // in front.
    book.markSeen("s600");
    EXPECT_EQ(book.ids().size(), 600);
    EXPECT_FALSE(book.ids().contains("s0"));
    EXPECT_EQ(book.order().front(), "s1");

    book.switchUser(QStringLiteral("u2"));
    EXPECT_TRUE(book.ids().isEmpty());
    book.switchUser(QStringLiteral("u1"));
    EXPECT_EQ(book.ids().size(), 600);
    EXPECT_TRUE(book.ids().contains("s600"));
    book.switchUser(std::nullopt);
    EXPECT_TRUE(book.ids().isEmpty());
}

class SocialBadgesTest : public StatusesTest {};

TEST_F(SocialBadgesTest, TheBadgeCountsOtherPeopleWithUnseenStatuses)
{
    UserDefaults defaults{UserDefaults::inMemory};
    StatusSeenBook seen(defaults);
    seen.switchUser(QStringLiteral("u1"));
    SocialBadges badges;
    std::vector<StatusItem> saved = {status("r1", "u2")};
    // The last function names the current user, whose statuses are left out of the count.
    badges.bind(store.get(), &seen, [&saved] { return std::optional(saved); },
                [] { return std::optional<QString>("u1"); });
    // Not loaded yet: the remembered page counts.
    EXPECT_TRUE(eventually([&] { return badges.statuses() == 1; }));
    StatusItem own = status("m", "u1");
    store->setState(StatusesStore::State::loaded({status("a", "u2"), status("b", "u3"), own}));
    EXPECT_TRUE(eventually([&] { return badges.statuses() == 2; }));
    int signals = 0;
    // Connected after the badge has settled at 2, so earlier changes are not counted. Marking m
    // leaves the number alone and marking a takes it to 1, which makes one signal.
    QObject::connect(&badges, &SocialBadges::statusesChanged, [&] { ++signals; });
    seen.markSeen("m"); // own statuses never count
    seen.markSeen("a");
    EXPECT_TRUE(eventually([&] { return badges.statuses() == 1; }));
    EXPECT_EQ(signals, 1);
}

} // namespace
