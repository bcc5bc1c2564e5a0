/*
 * Checks how a flat list of statuses becomes ordered groups per author, and how a group reports
 * what has been seen. Ordering and removal of repeated ids are tested first on a single list, then
 * through the grouping, where they decide each author's newest time and so the group's place. The
 * seen state is then tested on groups built by hand.
 */
#include "Statuses/StatusAuthorGroup075.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Counted from the epoch in microseconds, so only the order and equality of these times matter,
// not the day.
Date clock(int hour, int minute = 0)
{
    return Date::fromMicroseconds((qint64(hour) * 3600 + minute * 60) * 1000000);
}

StatusItem status(const QString& id, const QString& author, std::optional<Date> created, const QString& name = "Имя")
{
    StatusItem item;
    item.id = id;
    item.author.id = author;
    item.author.firstName = name;
    item.createdAt = created;
    return item;
}

QStringList idsOf(const std::vector<StatusItem>& items)
{
    QStringList ids;
    for (const StatusItem& item : items)
        ids << item.id;
    return ids;
}

TEST(StatusAuthorGroups, ChronologicalOrderDropsRepeatsAndBreaksTiesById)
{
    // Same id and time as the earlier "a" but another name, so the name shows which of the two
    // copies survived.
    StatusItem repeated = status("a", "u", clock(10), "Другое");
    const std::vector<StatusItem> items = {status("b", "u", clock(10)), status("a", "u", clock(10)),
                                           status("c", "u", clock(9)), repeated, status("n", "u", std::nullopt)};
    const std::vector<StatusItem> ordered = StatusAuthorGroup075::chronological(items);
    // "n" has no time and sorts before all dated items; "a" and "b" share 10:00 and fall back to
    // id order. The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(idsOf(ordered), (QStringList{"n", "c", "a", "b"}));
    EXPECT_EQ(ordered[2].author.firstName, "Имя"); // the first occurrence's content
}

TEST(StatusAuthorGroups, GroupsAreNewestFirstWithTheNewestNameAndSharedSeenSet)
{
    const QSet<QString> seen = {"a1"};
    // The second "s1" is dated 23:00 but repeats an id, so it is dropped and sergey stays at 9:00.
    // Were it counted, sergey would lead the list.
    const std::vector<StatusItem> items = {
        status("a1", "anna", clock(8), "Аня"),  status("s1", "sergey", clock(9)),
        status("a2", "anna", clock(11), "Анна"), status("z1", "zoya", clock(11)),
        status("d1", "dima", std::nullopt),      status("s1", "sergey", clock(23)),
    };
    const std::vector<StatusAuthorGroup075> groups = StatusAuthorGroup075::groups(items, seen);
    QStringList order;
    for (const auto& group : groups)
        order << group.id();
    EXPECT_EQ(order, (QStringList{"anna", "zoya", "sergey", "dima"}));
    // Taken from the 11:00 status, not from the 8:00 one that comes first in the input.
    EXPECT_EQ(groups[0].author.firstName, "Анна");
    EXPECT_EQ(idsOf(groups[0].statuses), (QStringList{"a1", "a2"}));
    EXPECT_EQ(groups[2].statuses.size(), 1u);
    EXPECT_EQ(groups[2].latest(), clock(9));
    // An author with only undated statuses has no latest time, and the group goes last.
    EXPECT_FALSE(groups[3].latest());
    // Every group carries the whole set, so "a1" is also present in groups that have no such
    // status.
    for (const auto& group : groups)
        EXPECT_EQ(group.seen, seen);
    EXPECT_TRUE(StatusAuthorGroup075::groups({}, seen).empty());
}

TEST(StatusAuthorGroups, SeenStateOfAGroup)
{
    struct Case {
        const char* name;
        std::vector<StatusItem> statuses;
        QSet<QString> seen;
        bool allViewed;
        int firstUnviewed;
    };
    const std::vector<StatusItem> three = {status("a", "u", clock(1)), status("b", "u", clock(2)),
                                           status("c", "u", clock(3))};
    // The first unviewed index is the earliest gap, not the number seen: with "a" and "c" seen it
    // is 1. When nothing is left unseen, or the group is empty, it is 0, so callers need allViewed
    // to tell that from an unseen first item.
    const std::vector<Case> cases = {
        {"empty", {}, {"a"}, true, 0},
        {"nothing seen", three, {}, false, 0},
        {"first two seen", three, {"a", "b"}, false, 2},
        {"middle unseen", three, {"a", "c"}, false, 1},
        {"all seen", three, {"a", "b", "c"}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusAuthorGroup075 group{StatusAuthor{}, c.statuses, c.seen};
        EXPECT_EQ(group.allViewed(), c.allViewed);
        EXPECT_EQ(group.firstUnviewed(), c.firstUnviewed);
    }
}

} // namespace
