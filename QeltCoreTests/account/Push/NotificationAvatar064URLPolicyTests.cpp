/*
 * Checks which avatar references turn into a download address and which sizes, times and
 * dimensions the cache policy lets through. A URL policy is built from a base address and optional
 * extra origins; its url() then returns an absolute address, or nothing when any rule fails. Since
 * a refusal is an empty optional and not an exception, the tables pair each input with an address
 * or with none.
 */
#include "Push/NotificationAvatar064URLPolicy.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;
using Policy = NotificationAvatar064URLPolicy;

namespace {

TEST(NotificationAvatar064URLPolicyTests, AcceptsOnlyUploadsAtTheAllowedOrigins)
{
    // Neither extra origin is usable: one names port 8443 and "::" is no web address. They must
    // not spoil the base, which still accepts uploads below.
    const NotificationAvatar064URLPolicy policy(QStringLiteral("https://qelt.example.org"),
                                                {QStringLiteral("https://media.example.org:8443"), QStringLiteral("::")});
    // A path that starts with a slash is completed with the base origin, and a full address has
    // its host put in lower case. A path is refused for dot segments, empty segments, encoded
    // slashes or backslashes, and an encoded percent sign: "%252e" would become "%2e", a hidden
    // dot, if something decoded it twice. The last two rows have no leading slash and no host, so
    // neither is a path from the root nor a complete address.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("/uploads/a.jpg"), QStringLiteral("https://qelt.example.org/uploads/a.jpg")},
        {QStringLiteral("https://qelt.example.org/uploads/u/1.png"), QStringLiteral("https://qelt.example.org/uploads/u/1.png")},
        {QStringLiteral("https://QELT.example.org/uploads/a.jpg"), QStringLiteral("https://qelt.example.org/uploads/a.jpg")},
        // An origin on another port is never allowed, added or not.
        {QStringLiteral("https://media.example.org:8443/uploads/a.jpg"), std::nullopt},
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("https://media.example.org/uploads/a.jpg"), std::nullopt}, // another port
        {QStringLiteral("http://qelt.example.org/uploads/a.jpg"), std::nullopt},
        {QStringLiteral("https://evil.example.org/uploads/a.jpg"), std::nullopt},
        {QStringLiteral("https://user:pw@qelt.example.org/uploads/a.jpg"), std::nullopt},
        {QStringLiteral("/uploads/a.jpg?x=1"), std::nullopt},
        {QStringLiteral("/uploads/a.jpg#f"), std::nullopt},
        {QStringLiteral("/uploads/"), std::nullopt},
        {QStringLiteral("/avatars/a.jpg"), std::nullopt},
        {QStringLiteral("/uploads/../secret"), std::nullopt},
        {QStringLiteral("/uploads/./a.jpg"), std::nullopt},
        {QStringLiteral("/uploads//a.jpg"), std::nullopt},
        {QStringLiteral("/uploads/a%2Fb.jpg"), std::nullopt},
        {QStringLiteral("/uploads/a%5cb.jpg"), std::nullopt},
        {QStringLiteral("/uploads/a%252e.jpg"), std::nullopt},
        {QStringLiteral("/uploads/a b.jpg"), std::nullopt},
        {QStringLiteral("/uploads/a\\b.jpg"), std::nullopt},
        {QStringLiteral("/uploads/a\u0007.jpg"), std::nullopt},
        {QStringLiteral("/uploads/a\u00a0.jpg"), std::nullopt},
        {QStringLiteral("/uploads/") + QString(4096, u'a'), std::nullopt},
        {QStringLiteral("uploads/a.jpg"), std::nullopt},
        {QStringLiteral("https:/uploads/a.jpg"), std::nullopt},
    };
    for (const auto& [reference, expected] : cases) {
        const std::optional<QUrl> url = policy.url(reference);
        // Compares the fully encoded text, so nothing is prettified on the way. The message is cut
        // to 80 characters because one row is over 4,000 long.
        EXPECT_EQ(url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt, expected)
            << reference.value_or(QStringLiteral("<none>")).left(80).toStdString();
    }
}

TEST(NotificationAvatar064URLPolicyTests, APlainHttpBaseAllowsNothing)
{
    // A plain http base gives no origin, so a relative path has nothing to be completed with.
    const NotificationAvatar064URLPolicy policy(QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(policy.url(QStringLiteral("/uploads/a.jpg")), std::nullopt);
}

} // namespace

TEST(NotificationAvatar064URLPolicy, TheBaseOrigin)
{
    struct Row {
        const char* base;
        const char* origin; // nullptr: none
    };
    // The origin keeps only scheme and host: the path goes, and so does the default port 443.
    // Hosts with a single label, IP addresses, and the .local and .test names are refused, as are
    // user info, an underscore and a trailing dot.
    const std::vector<Row> rows{
        {"https://Media.Example.ORG/api/v1", "https://media.example.org/"},
        {"https://media.example.org:443/", "https://media.example.org/"},
        {"http://media.example.org", nullptr},
        {"https://media", nullptr},
        {"https://10.0.0.1", nullptr},
        {"https://cache.local", nullptr},
        {"https://localhost", nullptr},
        {"https://qelt.test", nullptr},
        {"https://media.example.org:8443", nullptr},
        {"https://user@media.example.org", nullptr},
        {"https://media_1.example.org", nullptr},
        {"https://media.example.org.", nullptr},
    };
    for (const Row& row : rows) {
        const Policy policy(QString::fromUtf8(row.base));
        if (row.origin) {
            // An assertion and not an expectation, because the next line dereferences the result.
            ASSERT_TRUE(policy.base()) << row.base;
            EXPECT_EQ(policy.base()->toString(), QString::fromUtf8(row.origin)) << row.base;
            EXPECT_EQ(policy.origins().size(), 1) << row.base;
        } else {
            EXPECT_FALSE(policy.base()) << row.base;
            EXPECT_TRUE(policy.origins().isEmpty()) << row.base;
        }
    }
    // Without an origin an upload path is not completed.
    EXPECT_FALSE(Policy(QStringLiteral("http://media.example.org")).url(QStringLiteral("/uploads/a.jpg")));
}

TEST(NotificationAvatar064URLPolicy, AcceptedAddresses)
{
    // Unlike the extra origins in the first test, this one is https without a port, so uploads
    // from it are accepted.
    const Policy policy(QStringLiteral("https://media.example.org/api"), {QStringLiteral("https://cdn.example.net")});
    struct Row {
        const char* text;
        const char* accepted; // nullptr: refused
    };
    // An explicit port 443 is accepted and stays in the returned address, although it is dropped
    // from the base origin. Encoded slashes are tried in both letter cases, since percent escapes
    // may be written either way.
    const std::vector<Row> rows{
        {"/uploads/a.jpg", "https://media.example.org/uploads/a.jpg"},
        {"/uploads/", nullptr},
        {"https://media.example.org/uploads/a.jpg", "https://media.example.org/uploads/a.jpg"},
        {"https://media.example.org:443/uploads/a.jpg", "https://media.example.org:443/uploads/a.jpg"},
        {"https://media.example.org:8443/uploads/a.jpg", nullptr},
        {"https://MEDIA.example.org/uploads/a.jpg", "https://media.example.org/uploads/a.jpg"},
        {"https://cdn.example.net/uploads/b.png", "https://cdn.example.net/uploads/b.png"},
        {"https://other.example.org/uploads/a.jpg", nullptr},
        {"https://media.example.org/uploads/a.jpg?x=1", nullptr},
        {"https://media.example.org/uploads/a.jpg#f", nullptr},
        {"https://u@media.example.org/uploads/a.jpg", nullptr},
        {"https://media.example.org/uploads/../secret", nullptr},
        {"https://media.example.org/uploads//a.jpg", nullptr},
        {"https://media.example.org/uploads/a%2Fb.jpg", nullptr},
        {"https://media.example.org/uploads/a%2fb.jpg", nullptr},
        {"https://media.example.org/uploads/a%25b.jpg", nullptr},
        {"https://media.example.org/avatars/a.jpg", nullptr},
        {"http://media.example.org/uploads/a.jpg", nullptr},
        {"https://media.example.org/uploads/a b.jpg", nullptr},
        {"https://media.example.org/uploads\\a.jpg", nullptr},
        {"https://media_x.example.org/uploads/a.jpg", nullptr},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        const std::optional<QUrl> url = policy.url(QString::fromUtf8(row.text));
        if (row.accepted) {
            ASSERT_TRUE(url) << row.text;
            // Both sides are lower-cased, so this table says nothing about letter case; the first
            // test pins that down with an exact comparison.
            EXPECT_EQ(url->toString(QUrl::FullyEncoded).toLower(), QString::fromUtf8(row.accepted).toLower()) << row.text;
        } else {
            EXPECT_FALSE(url) << row.text;
        }
    }
    EXPECT_FALSE(policy.url(std::nullopt));
    // The prefix has 9 characters, so this is 4,097 in all, one more than 4,096.
    EXPECT_FALSE(policy.url(QStringLiteral("/uploads/") + QString(4088, QLatin1Char('a'))));
}

TEST(NotificationAvatar064CachePolicy, Limits)
{
    const NotificationAvatar064CachePolicy policy;
    // The second number may reach 2,097,152 (2 * 1,024 * 1,024) but not pass it. The third must be
    // at least 0 and below 3, so 2.9 passes and 3.0 does not. The first may be absent, but if
    // given it may not be negative.
    EXPECT_TRUE(policy.permitsDownload(std::nullopt, 2'097'152, 2.9));
    EXPECT_FALSE(policy.permitsDownload(std::nullopt, 2'097'153, 1));
    EXPECT_FALSE(policy.permitsDownload(std::nullopt, 10, 3.0));
    EXPECT_FALSE(policy.permitsDownload(std::nullopt, 10, -0.1));
    // Every ordered comparison with NaN is false, so a check that only refused values below 0 or
    // from 3 up would let it pass.
    EXPECT_FALSE(policy.permitsDownload(std::nullopt, 10, std::nan("")));
    EXPECT_FALSE(policy.permitsDownload(-1, 10, 1));
    EXPECT_TRUE(policy.permitsDownload(2'097'152, 0, 0));

    // What counts is the gap between the last two numbers, which must stay below 86,400: 86,399.5
    // passes and the full value does not. In the last case the gap is 5 - 10 = -5, and a negative
    // one is refused too. An image of 0 bytes or with a side of 2,049 is also turned away.
    EXPECT_FALSE(policy.permitsCachedImage(100, 64, 64, 0, 86'400));
    EXPECT_TRUE(policy.permitsCachedImage(100, 64, 64, 0, 86'399.5));
    EXPECT_FALSE(policy.permitsCachedImage(100, 2'049, 64, 0, 1));
    EXPECT_FALSE(policy.permitsCachedImage(0, 64, 64, 0, 1));
    EXPECT_FALSE(policy.permitsCachedImage(100, 64, 64, 10, 5));
}
