/*
 * Checks which avatar references become an address to load: a path under /uploads/ on the base
 * origin, or a full address there or at an extra allowed origin. Each reference goes through
 * policy.url(), which answers the normalised address or nothing.
 */
#include "Push/NotificationAvatar064URLPolicy.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

TEST(NotificationAvatar064URLPolicyTests, AcceptsOnlyUploadsAtTheAllowedOrigins)
{
    // The extra origin carries a port, and the port is part of the match: the same host without
    // :8443 means 443 and is refused. "::" is not a usable origin, and its presence must not spoil
    // the others.
    const NotificationAvatar064URLPolicy policy(QStringLiteral("https://qelt.example.org"),
                                                {QStringLiteral("https://media.example.org:8443"), QStringLiteral("::")});
    // A relative path is completed with the base, and the host is lowered to small letters.
    // Refused are credentials, a query, a fragment, dot or empty segments, an encoded slash,
    // backslash or percent sign, blanks and control characters. The long row has 9 + 4,096
    // characters.
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("/uploads/a.jpg"), QStringLiteral("https://qelt.example.org/uploads/a.jpg")},
        {QStringLiteral("https://qelt.example.org/uploads/u/1.png"), QStringLiteral("https://qelt.example.org/uploads/u/1.png")},
        {QStringLiteral("https://QELT.example.org/uploads/a.jpg"), QStringLiteral("https://qelt.example.org/uploads/a.jpg")},
        {QStringLiteral("https://media.example.org:8443/uploads/a.jpg"), QStringLiteral("https://media.example.org:8443/uploads/a.jpg")},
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
        // Compared as fully encoded text, so that a failure prints readable addresses; the label
        // is cut to 80 characters because one reference is over 4,000 long.
        EXPECT_EQ(url ? std::optional<QString>(url->toString(QUrl::FullyEncoded)) : std::nullopt, expected)
            << reference.value_or(QStringLiteral("<none>")).left(80).toStdString();
    }
}

// Even the base's own upload path is refused when the base is not https, and a loopback address is
// no exception here, although AppConfig::isAllowedBaseURL accepts one as a base.
TEST(NotificationAvatar064URLPolicyTests, APlainHttpBaseAllowsNothing)
{
    const NotificationAvatar064URLPolicy policy(QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(policy.url(QStringLiteral("/uploads/a.jpg")), std::nullopt);
}

} // namespace
