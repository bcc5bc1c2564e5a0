/*
 * Checks how a version name and a version code, both optional texts, become a ClientVersion068,
 * and how that becomes the JSON body of a report. make() gives a value only if both texts are well
 * formed; payload() lays it out under four keys. The second test builds the struct directly, so it
 * does not depend on make().
 */
#include "Push/ClientVersion068.h"

#include <gtest/gtest.h>

namespace qelt {

TEST(ClientVersion068, TakesOnlyADottedNameAndAPositiveCode)
{
    // Here taken is the expected code, and nullopt means that make() must refuse the pair.
    struct Case {
        std::optional<QString> name;
        std::optional<QString> code;
        std::optional<qint64> taken;
    };
    // Leading zeros are fine, so "007" gives 7. The code may be as large as a qint64 holds,
    // 9223372036854775807; one more is refused and does not wrap around.
    const std::vector<Case> cases{
        {QStringLiteral("2.14.1"), QStringLiteral("245"), 245},
        {QStringLiteral("10"), QStringLiteral("1"), 1},
        {QStringLiteral("01.2"), QStringLiteral("007"), 7},
        {QStringLiteral("1"), QStringLiteral("9223372036854775807"), 9223372036854775807LL},
        {QStringLiteral("1..2"), QStringLiteral("1"), std::nullopt},
        {QStringLiteral("1.2."), QStringLiteral("1"), std::nullopt},
        {QStringLiteral(".1"), QStringLiteral("1"), std::nullopt},
        {QStringLiteral("1.2a"), QStringLiteral("1"), std::nullopt},
        {QStringLiteral("1,2"), QStringLiteral("1"), std::nullopt},
        {QStringLiteral(" 1.2"), QStringLiteral("1"), std::nullopt},
        {QString::fromUtf8("\u0661.2"), QStringLiteral("1"), std::nullopt}, // a digit of another script
        {QString(), QStringLiteral("1"), std::nullopt},
        {std::nullopt, QStringLiteral("1"), std::nullopt},
        {QStringLiteral("1"), QStringLiteral("0"), std::nullopt},
        {QStringLiteral("1"), QStringLiteral("-3"), std::nullopt},
        {QStringLiteral("1"), QStringLiteral("+5"), std::nullopt},
        {QStringLiteral("1"), QStringLiteral("12a"), std::nullopt},
        {QStringLiteral("1"), QString(), std::nullopt},
        {QStringLiteral("1"), std::nullopt, std::nullopt},
        {QStringLiteral("1"), QStringLiteral("9223372036854775808"), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ClientVersion068> version = ClientVersion068::make(c.name, c.code);
        // The placeholder keeps a missing text apart from an empty one in the failure output.
        const std::string label = c.name.value_or(QStringLiteral("<none>")).toStdString() + " / "
                                  + c.code.value_or(QStringLiteral("<none>")).toStdString();
        // Stops at the first disagreement, because the lines below dereference the expected code.
        ASSERT_EQ(version.has_value(), c.taken.has_value()) << label;
        if (version) {
            // The name is kept as written: "01.2" is not shortened to "1.2".
            EXPECT_EQ(version->versionName, *c.name) << label;
            EXPECT_EQ(version->versionCode, *c.taken) << label;
        }
    }
}

TEST(ClientVersion068, ThePayloadNamesThePhoneEditionsPlatformAndChannel)
{
    const JSONValue body = ClientVersion068{QStringLiteral("2.14.1"), 245}.payload();
    EXPECT_EQ(body[QStringLiteral("platform")].stringValue(), QStringLiteral("macos"));
    EXPECT_EQ(body[QStringLiteral("channel")].stringValue(), QStringLiteral("site"));
    EXPECT_EQ(body[QStringLiteral("versionName")].stringValue(), QStringLiteral("2.14.1"));
    // The kind is checked as well as the value, so a code written as text would fail.
    EXPECT_EQ(body[QStringLiteral("versionCode")].kind(), JSONValue::Kind::Int);
    EXPECT_EQ(body[QStringLiteral("versionCode")].intValue(), 245);
    // The exact count makes any added member fail here.
    EXPECT_EQ(body.object()->size(), 4u);
}

} // namespace qelt
