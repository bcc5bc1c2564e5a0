/*
 * Checks how one family's display preferences are read from a settings object, written back into
 * it and turned into values for the screen. Reading falls back field by field, writing replaces
 * one family's entry whole, and the derived values are clamped separately from the stored number.
 */
#include "Trees/FamilyPrefs.h"

#include <gtest/gtest.h>

namespace qelt {

namespace {

std::optional<JSONObject> settings(const char* text)
{
    // The text must hold a JSON object, since the result is dereferenced without a check.
    return *JSONValue::fromData(QByteArray(text)).object();
}

} // namespace

TEST(FamilyPrefs, ReadsEachFieldWithItsDefault)
{
    struct Case {
        const char* settings;
        FamilyPrefs expected;
    };
    // Numbers are truncated, so 2.9 reads as 2, but numeric strings are not parsed: "3" gives the
    // default 99 and "0.5" gives 0.3. The URL is looser, and the number 5 becomes the text "5".
    const std::vector<Case> cases = {
        {R"({})", {}},
        {R"({"familyPrefs":[1]})", {}},
        {R"({"familyPrefs":{"f1":"x"}})", {}},
        {R"({"familyPrefs":{"f1":{"visibilityKolen":2.9,"bgLighten":1}}})", {2, std::nullopt, 1.0}},
        {R"({"familyPrefs":{"f1":{"visibilityKolen":"3","bgUrl":null,"bgLighten":"0.5"}}})", {99, std::nullopt, 0.3}},
        {R"({"familyPrefs":{"f1":{"bgUrl":5}}})", {99, QStringLiteral("5"), 0.3}},
        // Past the 64-bit range there is no truncated value: the default stays.
        {R"({"familyPrefs":{"f1":{"visibilityKolen":1e30}}})", {}},
        {R"({"familyPrefs":{"f2":{"visibilityKolen":1}}})", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FamilyPrefs::read(settings(c.settings), QStringLiteral("f1")), c.expected) << c.settings;
    EXPECT_EQ(FamilyPrefs::read(std::nullopt, QStringLiteral("f1")), FamilyPrefs{});
}

TEST(FamilyPrefs, WriteReplacesOnlyTheFamilysEntry)
{
    JSONObject s = *settings(R"({"theme":"dark","familyPrefs":{"f2":{"visibilityKolen":1},"f1":{"bgUrl":"/old"}}})");
    // The new preferences have no URL, so the old one has to vanish: the entry is replaced, not
    // merged. The theme and the entry of f2 stay.
    FamilyPrefs::write({3, std::nullopt, 0.45}, QStringLiteral("f1"), s);
    EXPECT_EQ(JSONValue(s), JSONValue::fromData(R"({"theme":"dark","familyPrefs":{"f2":{"visibilityKolen":1},
        "f1":{"visibilityKolen":3,"bgLighten":0.45}}})"));
    JSONObject broken = *settings(R"({"familyPrefs":[1]})");
    FamilyPrefs::write({}, QStringLiteral("f1"), broken);
    EXPECT_EQ(JSONValue(broken)["familyPrefs"], JSONValue::fromData(R"({"f1":{"visibilityKolen":99,"bgLighten":0.3}})"));
    // An unset URL is left out rather than written as null, which leaves two keys.
    EXPECT_EQ(FamilyPrefs{}.json().object()->size(), 2u);
}

TEST(FamilyPrefs, DerivedValues)
{
    struct Case {
        double lighten;
        QString label;
        double slider;
        double alpha;
    };
    // The label is rounded but not clamped, the slider is held to 0 to 0.85, and the alpha to 0 to
    // 1. So 0.855 shows as 86%, puts the slider at 0.85 and keeps its alpha of 0.855.
    const std::vector<Case> cases = {
        {0.3, "30%", 0.3, 0.3},   {0.005, "1%", 0.005, 0.005}, {0, "0%", 0, 0},
        {0.855, "86%", 0.85, 0.855}, {0.95, "95%", 0.85, 0.95}, {1.4, "140%", 0.85, 1},
        {-0.2, "-20%", 0, 0},
        // Formatted from the double: a huge stored value gives a long label, not a broken one.
        {1e20, "10000000000000000000000%", 0.85, 1},
    };
    for (const Case& c : cases) {
        const FamilyPrefs prefs{99, std::nullopt, c.lighten};
        EXPECT_EQ(prefs.lightenLabel(), c.label) << c.lighten;
        EXPECT_DOUBLE_EQ(prefs.lightenForSlider(), c.slider) << c.lighten;
        EXPECT_DOUBLE_EQ(prefs.overlayAlpha(), c.alpha) << c.lighten;
    }
}

} // namespace qelt
