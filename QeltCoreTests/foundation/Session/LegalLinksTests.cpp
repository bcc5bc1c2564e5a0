/*
 * Checks where the legal and support links come from and which of them may be opened. The first
 * test builds the built-in set from a base address. The second tries single addresses against
 * openable, then passes a mixed set through openableOr with that same built-in set as the
 * replacement.
 */
#include "Session/LegalLinks.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Shared by both tests. The base ends in a slash, and its "api/" segment stays in front of the
// "legal/..." paths.
const LegalLinks fallback = LegalLinks::fallback(QUrl(QStringLiteral("https://qelt.example/api/")));

TEST(LegalLinksTests, FallbackFollowsTheBaseAddress)
{
    EXPECT_EQ(fallback.terms, QStringLiteral("https://qelt.example/api/legal/terms"));
    EXPECT_EQ(fallback.privacy, QStringLiteral("https://qelt.example/api/legal/privacy"));
    EXPECT_EQ(fallback.support, QStringLiteral("https://qelt.example/api/legal/support"));
}

// Only web and mail addresses are handed to the system; anything else a wrong answer
// carries gives way to the built-in link of its kind.
TEST(LegalLinksTests, OnlyWebAndMailLinksAreOpenable)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://vamo.example/legal/terms", true}, {"http://vamo.example/x", true},
        {"HTTPS://vamo.example/", true},            {"mailto:help@vamo.example", true},
        {"file:///etc/passwd", false},              {"javascript:alert(1)", false},
        {"smb://share/x", false},                   {"vamo://open", false},
        {"https://", false},                        {"mailto:", false},
        {"", false},                                {"not a link", false},
    };
    for (const auto& [address, openable] : cases)
        EXPECT_EQ(LegalLinks::openable(QString::fromUtf8(address)).has_value(), openable) << address;

    // The fields are terms, privacy and support, in that order. Two bad links surround a good one
    // to show that replacement works per field and a bad link does not discard its neighbours.
    const LegalLinks loaded{QStringLiteral("file:///tmp/terms.html"), QStringLiteral("https://vamo.example/privacy"),
                            QStringLiteral("javascript:void(0)")};
    const LegalLinks safe = loaded.openableOr(fallback);
    EXPECT_EQ(safe.terms, fallback.terms);
    EXPECT_EQ(safe.privacy, QStringLiteral("https://vamo.example/privacy"));
    EXPECT_EQ(safe.support, fallback.support);
}

} // namespace
