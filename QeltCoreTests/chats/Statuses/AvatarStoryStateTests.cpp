/*
 * Table-driven checks of when a status counts as a running story, which ring state a user's avatar
 * gets from the seen set, and where the sparkle points around a frame fall. Story times are
 * offsets in microseconds from one fixed instant, which is also passed in as the current time, so
 * results do not depend on the machine's clock. The helpers build a plain status, whose end comes
 * from its creation time plus a lifetime in hours, or a protected one that carries its own end.
 */
#include "Statuses/AvatarStoryState115.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;

namespace {

constexpr qint64 hour = 3600LL * 1000000;
// 1767225600 seconds is midnight UTC on 1 January 2026; the factor turns seconds into the
// microseconds Date takes.
const Date now = Date::fromMicroseconds(1767225600LL * 1000000);

Date at(qint64 offset)
{
    return Date::fromMicroseconds(now.microsecondsSinceEpoch + offset);
}

StatusItem status(const QString& id, const QString& author, std::optional<Date> created)
{
    StatusItem item;
    item.id = id;
    item.author.id = author;
    item.videoUrl = "/uploads/" + id + ".mp4";
    item.createdAt = created;
    return item;
}

StatusItem story(const QString& id, const QString& author, std::optional<Date> expires)
{
    // Created an hour before now, so a 24-hour lifetime would end at 23 hours. The rows give other
    // ends, which shows that the creation time was not used.
    StatusItem item = status(id, author, at(-hour));
    item.protectedMedia114 = true;
    item.expiresAt114 = expires;
    return item;
}

TEST(AvatarStoryState, ExpiryAndAvailability)
{
    struct Case {
        const char* name;
        StatusItem item;
        qint64 ttl;
        std::optional<Date> expiry;
        bool available;
    };
    // Expiry is still worked out for this item, at 24 hours, so its row proves that the missing
    // address alone makes it unavailable.
    StatusItem blankUrl = status("b", "u", at(0));
    blankUrl.videoUrl.clear();
    // The end is exclusive: 24 hours after creation the status is already gone, one microsecond
    // earlier it still runs. 2^40 hours is about 4e21 microseconds, beyond a signed 64-bit count
    // (about 9.2e18), so such a lifetime must read as no end instead of wrapping round to a past
    // date.
    const std::vector<Case> cases = {
        {"ends exactly now", status("a", "u", at(-24 * hour)), 24, now, false},
        {"a microsecond before its end", status("a", "u", at(-24 * hour + 1)), 24, at(1), true},
        {"lifetime 0 never ends", status("a", "u", at(-1000 * hour)), 0, std::nullopt, true},
        {"negative lifetime never ends", status("a", "u", at(-1000 * hour)), -1, std::nullopt, true},
        {"no time never ends", status("a", "u", std::nullopt), 24, std::nullopt, true},
        {"protected story follows its own expiry", story("s", "u", at(-1)), 0, at(-1), false},
        {"protected story later", story("s", "u", at(hour)), 24, at(hour), true},
        {"protected without expiry", story("s", "u", std::nullopt), 24, std::nullopt, true},
        {"empty media never counts", blankUrl, 24, at(24 * hour), false},
        {"a lifetime past what a date holds never ends", status("a", "u", at(0)), qint64(1) << 40, std::nullopt, true},
        {"the largest lifetime", status("a", "u", at(0)), std::numeric_limits<qint64>::max(), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AvatarStory115::expiry(c.item, c.ttl), c.expiry);
        EXPECT_EQ(AvatarStory115::isAvailable(c.item, c.ttl, now), c.available);
    }
    StatusItem noAuthor = status("a", "", at(0));
    EXPECT_FALSE(AvatarStory115::isAvailable(noAuthor, 24, now));
    EXPECT_FALSE(AvatarStory115::isAvailable(status("", "u", at(0)), 24, now));
}

TEST(AvatarStoryState, RingsFollowSeenSetAndCompleteness)
{
    using S = AvatarStoryState115;
    // Neither "x" nor "old" is in any seen set below, so "viewed" can only come out if other
    // authors' items and expired ones are left out of the count.
    const std::vector<StatusItem> items = {status("a", "u", at(0)), status("b", "u", at(0)),
                                           status("x", "other", at(0)), status("old", "u", at(-48 * hour))};
    struct Case {
        const char* name;
        QString user;
        QSet<QString> seen;
        bool complete;
        S expected;
    };
    // "viewed" needs both a complete list and every running item seen; with an incomplete list the
    // same seen set gives "unseen".
    const std::vector<Case> cases = {
        {"others only", "nobody", {"a", "b"}, true, S::none},
        {"empty user", "", {"a", "b"}, true, S::none},
        {"incomplete though all seen", "u", {"a", "b"}, false, S::unseen},
        {"complete and all seen", "u", {"a", "b"}, true, S::viewed},
        {"the expired one needs no seeing", "u", {"a", "b"}, true, S::viewed},
        {"one missing", "u", {"a"}, true, S::unseen},
        {"empty seen set", "u", {}, true, S::unseen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AvatarStory115::resolve(items, c.user, "owner", c.seen, 24, now, c.complete), c.expected);
    }
    const std::vector<StatusItem> expired = {status("old", "u", at(-48 * hour))};
    EXPECT_EQ(AvatarStory115::resolve(expired, "u", "u", {}, 24, now, true), S::none);
}

TEST(AvatarStoryState, SparklesSitJustOutsideTheFrame)
{
    struct Case {
        const char* name;
        double width, height;
        bool square;
        double phase;
        std::vector<QPointF> expected;
    };
    // Points lie one unit beyond the half size. For the 100 by 100 circle that is radius 51 with
    // points 120 degrees apart, so the second is (51 * cos 120, 51 * sin 120) = (-25.5, 44.1673).
    // For the 100 by 60 square shape, each point has x at 51 or y at 31 or -31. A size that is not
    // positive or a phase that is not finite gives no points.
    const std::vector<Case> cases = {
        {"round", 100, 100, false, 0, {{51, 0}, {-25.5, 44.1673}, {-25.5, -44.1673}}},
        {"square", 100, 60, true, M_PI / 2, {{51, 4.8}, {-20.2, 31}, {29.8, -31}}},
        {"zero width", 0, 100, false, 0, {}},
        {"negative height", 100, -1, true, 0, {}},
        {"infinite phase", 100, 100, false, std::numeric_limits<double>::infinity(), {}},
        {"undefined phase", 100, 100, true, std::nan(""), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QPointF> points = AvatarStorySparkles115::offsets(c.width, c.height, c.square, c.phase);
        // Must be fatal: the loop indexes the expected points by the actual count.
        ASSERT_EQ(points.size(), c.expected.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), c.expected[i].x(), 1e-4);
            EXPECT_NEAR(points[i].y(), c.expected[i].y(), 1e-4);
        }
    }
}

} // namespace
