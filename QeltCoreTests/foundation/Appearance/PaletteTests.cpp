/*
 * Pins down how a palette is read from JSON, written back and asked for derived colours. Text
 * passes through json() into a JSONValue and through paletteOf() into a decoded Palette, whose
 * fields are compared with the light or dark default or, by way of hexOf(), with exact hex text.
 * Later tests go the other way through PaletteJSON, then check the colours worked out for text on
 * fills and for the system tint. The tests share no changing state, so they can run in any order.
 */
#include "Appearance/Palette.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }
Palette paletteOf(const char* text) { return Palette::decoded(json(text)); }
QString hexOf(const RGBAColor& colour) { return colour.hexString(); }

} // namespace

TEST(Palette, AnEmptyObjectIsTheLightDefaultUnderItsOwnName)
{
    // The light default carries a family of its own, so it has to be cleared: an object that names
    // no family must decode without one.
    Palette expected = Palette::lightDefault();
    expected.id = QStringLiteral("custom");
    expected.name = QStringLiteral("Тема");
    expected.family.reset();
    EXPECT_EQ(paletteOf("{}"), expected);
    EXPECT_THROW(paletteOf("[]"), std::exception);
    EXPECT_THROW(paletteOf("\"dark\""), std::exception);
}

TEST(Palette, EachFieldFallsBackOnItsOwn)
{
    const Palette dark = paletteOf(R"({"mode":"dark"})");
    EXPECT_EQ(dark.mode, Palette::Mode::dark);
    EXPECT_EQ(dark.primary, Palette::darkDefault().primary);
    // The mode is matched by case: "Dark" is not "dark", so the colours missing here come from the
    // light default.
    EXPECT_EQ(paletteOf(R"({"mode":"Dark"})").primary, Palette::lightDefault().primary);

    // An unreadable required colour takes the default's value, while an unreadable optional one
    // becomes absent. One bad field does not spoil its neighbours.
    const Palette mixed = paletteOf(R"({"primary":"nope","accent":"#112233","tick":"zz","pinned":"#80FF0000"})");
    EXPECT_EQ(mixed.primary, Palette::lightDefault().primary);
    EXPECT_EQ(hexOf(mixed.accent), QStringLiteral("#112233"));
    EXPECT_EQ(mixed.tick, std::nullopt);
    EXPECT_EQ(hexOf(*mixed.pinned), QStringLiteral("#80FF0000"));

    // A short form of a required colour would read as transparent (invisible text).
    const Palette shortForms = paletteOf(R"({"text":"#FFF","background":"#ffff","accent":" #FFF "})");
    EXPECT_EQ(shortForms.text, Palette::lightDefault().text);
    EXPECT_EQ(shortForms.background, Palette::lightDefault().background);
    EXPECT_EQ(shortForms.accent, Palette::lightDefault().accent);

    // White space around a family is trimmed, and a family of nothing but spaces counts as absent,
    // not as an empty string.
    EXPECT_EQ(paletteOf("{\"family\":\"  emerald\\n\"}").family, QStringLiteral("emerald"));
    EXPECT_EQ(paletteOf(R"({"family":"   "})").family, std::nullopt);
    // A byte order mark is no white space here: it stays in the family, which then names
    // no known family, and does not count for the old emerald either.
    EXPECT_EQ(paletteOf("{\"family\":\"\xEF\xBB\xBF" "emerald\"}").family, QStringLiteral("\uFEFFemerald"));
    EXPECT_EQ(hexOf(paletteOf("{\"family\":\"\xEF\xBB\xBF" "emerald\",\"background\":\"#EFEAE2\"}").background),
              QStringLiteral("#EFEAE2"));
}

TEST(Palette, LenientIdsAndNamesAndTolerantMembers)
{
    // Only the id and the name turn numbers and booleans into text. A colour or a mode of the
    // wrong type is dropped without an exception.
    const PaletteJSON read = PaletteJSON::fromJSON(json(R"({"id":42,"name":true,"primary":5,"mode":["dark"]})"));
    EXPECT_EQ(read.id, QStringLiteral("42"));
    EXPECT_EQ(read.name, QStringLiteral("true"));
    EXPECT_EQ(read.primary, std::nullopt);
    EXPECT_EQ(read.mode, std::nullopt);
    EXPECT_EQ(PaletteJSON::fromJSON(json(R"({"id":1.5,"name":null})")).id, QStringLiteral("1.5"));
    EXPECT_EQ(PaletteJSON::fromJSON(json(R"({"id":1e20})")).id, QStringLiteral("1e+20"));
    // An empty id that is present stays empty. The fallback "custom" is for a missing id only.
    EXPECT_EQ(PaletteJSON::fromJSON(json(R"({"id":""})")).id, QString());
    EXPECT_EQ(paletteOf(R"({"id":""})").id, QString());
}

TEST(Palette, TheOldBeigeEmeraldIsBroughtToTheCurrentColours)
{
    // The %1 stands before the closing brace, so each extra member must bring its own leading
    // comma.
    const char* base = R"({"family":"emerald","background":"#EFEAE2","card":"#F7F5F3"%1})";
    const auto with = [&](const char* extra) { return QString::fromLatin1(base).arg(QLatin1String(extra)).toUtf8(); };
    const Palette rewritten = Palette::decoded(JSONValue::fromData(with("")));
    EXPECT_EQ(hexOf(rewritten.background), QStringLiteral("#F8FCFA"));
    EXPECT_EQ(hexOf(rewritten.surface), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(hexOf(rewritten.card), QStringLiteral("#FEFFFE"));
    EXPECT_EQ(hexOf(Palette::decoded(JSONValue::fromData(with(R"(,"surface":"#FFFFFF")"))).background),
              QStringLiteral("#F8FCFA"));
    // Each of these blocks the rewrite: dark mode, a surface one step off white, and a surface
    // that cannot be read. The last shows that a bad surface is not treated like a missing one,
    // which does allow the rewrite.
    for (const char* kept : {R"(,"mode":"dark")", R"(,"surface":"#FFFFFE")", R"(,"surface":"bad")"})
        EXPECT_EQ(hexOf(Palette::decoded(JSONValue::fromData(with(kept))).background), QStringLiteral("#EFEAE2"))
            << kept;
    // The card must match as well: F4 in place of F5 in its last byte is enough to keep the old
    // background.
    EXPECT_EQ(hexOf(paletteOf(R"({"family":"emerald","background":"#EFEAE2","card":"#F7F5F4"})").background),
              QStringLiteral("#EFEAE2"));
    EXPECT_EQ(hexOf(paletteOf(R"({"family":"sky","background":"#EFEAE2"})").background), QStringLiteral("#EFEAE2"));
}

TEST(Palette, JSONFormsOfAPalette)
{
    // fromPalette() leaves the id out, while storing() below keeps it. Absent optional colours get
    // no key at all, not a null.
    const JSONValue plain = PaletteJSON::fromPalette(Palette::lightDefault()).toJSON();
    EXPECT_EQ(plain.find(u"id"), nullptr);
    EXPECT_EQ(plain[u"mode"], JSONValue("light"));
    EXPECT_EQ(plain[u"primary"], JSONValue("#5FC596"));
    EXPECT_EQ(plain[u"family"], JSONValue("emerald"));
    for (const char* key : {"tick", "tickRead", "unread", "pinned", "avatarBackground", "avatarForeground"})
        EXPECT_EQ(plain.find(QString::fromLatin1(key)), nullptr) << key;

    Palette custom = Palette::darkDefault();
    custom.id = QStringLiteral("ocean");
    // An alpha of 128/255 falls exactly on a byte, so the hex text can carry it and the equality
    // checks below can be exact.
    custom.tick = RGBAColor::fromBytes(10, 20, 30, 128 / 255.0);
    custom.family.reset();
    const JSONValue stored = PaletteJSON::storing(custom).toJSON();
    EXPECT_EQ(stored[u"id"], JSONValue("ocean"));
    EXPECT_EQ(Palette::decoded(stored), custom);
    EXPECT_EQ(Palette::decoded(JSONValue::fromData(stored.encoded())), custom);
}

TEST(Palette, OnColoursTintAndCallBackground)
{
    const RGBAColor ink = RGBAColor::fromBytes(58, 53, 80);
    const Palette& light = Palette::lightDefault();
    const Palette& dark = Palette::darkDefault();
    // The colour on a fill is either white or the dark ink, chosen for each fill and not for the
    // mode: the dark palette has white on primary but ink on danger.
    EXPECT_EQ(light.onDanger(), RGBAColor::white());
    EXPECT_EQ(light.onPrimary(), ink);
    EXPECT_EQ(light.onSecondary(), ink);
    EXPECT_EQ(light.onAccent(), ink);
    EXPECT_EQ(dark.onPrimary(), RGBAColor::white());
    EXPECT_EQ(dark.onSecondary(), RGBAColor::white());
    EXPECT_EQ(dark.onAccent(), ink);
    EXPECT_EQ(dark.onDanger(), ink);

    // Five moves toward black on the light default, four toward white on the dark one.
    RGBAColor expected = light.primary;
    // Each move starts from the last result, so five moves of 0.1 are not the same as one move of
    // 0.5.
    for (int i = 0; i < 5; ++i)
        expected = expected.mixed(RGBAColor::black(), 0.1);
    EXPECT_EQ(light.systemTint(), expected);
    EXPECT_GE(light.systemTint().contrastRatio(light.background), 4.5);
    EXPECT_GE(light.systemTint().contrastRatio(RGBAColor::white()), 4.5);
    expected = dark.primary;
    for (int i = 0; i < 4; ++i)
        expected = expected.mixed(RGBAColor::white(), 0.1);
    EXPECT_EQ(dark.systemTint(), expected);

    // A light palette on a dark background still has to read on white.
    Palette odd = light;
    odd.background = RGBAColor::fromBytes(20, 20, 20);
    odd.primary = RGBAColor::fromBytes(120, 200, 160);
    EXPECT_GE(odd.systemTint().contrastRatio(RGBAColor::white()), 4.5);

    EXPECT_EQ(Palette::callBackground().hexString(), QStringLiteral("#16121F"));
}
