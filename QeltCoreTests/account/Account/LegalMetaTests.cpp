/*
 * Pins down the account rules for legal metadata, terms acceptance and account deletion by feeding
 * literal JSON or text to static functions and comparing the results. The metadata tests share one
 * set of fallback links, while the rules tests work from tables of inputs and expected answers. No
 * test depends on another having run.
 */
#include "Account/LegalMeta.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

const LegalLinks fallback = LegalLinks::fallback(QUrl(QStringLiteral("https://qelt.example/api/")));

TEST(LegalMetaTests, ReadsTheServerShapeAndFillsMissingLinks)
{
    // An empty link takes its fallback, but a number counts as a value: 5 becomes the text "5".
    // The operator name loses its outer space, and the absent contact email stays nullopt.
    const auto meta = LegalMeta::fromJSON(JSONValue::fromData(R"({"termsVersion": "2024-05",
        "links": {"terms": "https://t", "privacy": "", "support": 5}, "operatorName": " ООО «Пример» "})"),
                                          fallback);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->termsVersion, QStringLiteral("2024-05"));
    EXPECT_EQ(meta->links.terms, QStringLiteral("https://t"));
    EXPECT_EQ(meta->links.privacy, fallback.privacy);
    EXPECT_EQ(meta->links.support, QStringLiteral("5"));
    EXPECT_EQ(meta->operatorName, QStringLiteral("ООО «Пример»"));
    EXPECT_EQ(meta->contactEmail, std::nullopt);
}

TEST(LegalMetaTests, RefusesWhatIsNoMetadata)
{
    // A usable termsVersion is the one thing an object can't do without: null or a nested object
    // there yields no metadata at all, whereas bad links are merely filled in.
    for (const char* json : {"[]", "\"2024\"", "{}", R"({"termsVersion": null})", R"({"termsVersion": {}})"})
        EXPECT_FALSE(LegalMeta::fromJSON(JSONValue::fromData(json), fallback)) << json;
}

TEST(TermsRulesTests, Required)
{
    struct Case {
        std::optional<QString> accepted;
        QString current;
        bool required;
    };
    // Both versions are trimmed before an exact, case-sensitive comparison, so " v2\n" matches
    // "\tv2 " but "V2" doesn't match "v2". A blank current version requires nothing, even from
    // someone who has accepted none.
    const Case cases[] = {
        {std::nullopt, QStringLiteral("v2"), true},
        {QStringLiteral("v2"), QStringLiteral("v2"), false},
        {QStringLiteral(" v2\n"), QStringLiteral("\tv2 "), false},
        {QStringLiteral("v1"), QStringLiteral("v2"), true},
        {QStringLiteral("V2"), QStringLiteral("v2"), true},
        {std::nullopt, QStringLiteral(" \n"), false},
        {QStringLiteral("v1"), QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TermsRules::required(c.accepted, c.current), c.required)
            << c.accepted.value_or(QStringLiteral("<none>")).toStdString() << " / " << c.current.toStdString();
}

TEST(TermsRulesTests, AcceptedVersionIsTheTrimmedTopLevelText)
{
    EXPECT_EQ(TermsRules::acceptedVersion(JSONValue::fromData(R"({"termsAcceptedVersion": " v3 "})")),
              QStringLiteral("v3"));
    // Text that trims to nothing counts as no acceptance, and a version nested under "user" is not
    // looked for.
    for (const char* json : {R"({"termsAcceptedVersion": "  "})", R"({"termsAcceptedVersion": null})", "{}",
                             R"({"user": {"termsAcceptedVersion": "v3"}})"})
        EXPECT_EQ(TermsRules::acceptedVersion(JSONValue::fromData(json)), std::nullopt) << json;
}

TEST(DeleteAccountRulesTests, CanSubmit)
{
    EXPECT_EQ(DeleteAccountRules::confirmWord, QStringLiteral("УДАЛИТЬ"));
    // Case and outer whitespace are ignored, including for Cyrillic letters, but the whole text
    // must match: one added "!" refuses it.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("УДАЛИТЬ"), true},     {QStringLiteral("удалить"), true},
        {QStringLiteral(" уДаЛиТь\n"), true},  {QStringLiteral("УДАЛИТЬ!"), false},
        {QStringLiteral("удалить аккаунт"), false}, {QStringLiteral("DELETE"), false},
        {QString(), false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(DeleteAccountRules::canSubmit(text), ok) << text.toStdString();
}

} // namespace
