/*
 * Checks how themes and theme events sent as JSON are decoded, and what is worked out from them. A
 * list becomes ServerTheme values, each holding its colours as a PaletteJSON from which family,
 * darkness and the finished palette follow. An event name with its data becomes one of four event
 * kinds, and payloadOf() takes the payload out of those that can have one. Bad members are mostly
 * dropped quietly, while a list whose root is not an array throws.
 */
#include "Appearance/ServerTheme.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }

// Gives nothing for a missing event, for a deletion and for an event that came without a payload,
// so callers assert on the result before they read it.
std::optional<ThemeEventPayload> payloadOf(const std::optional<ThemeEvent>& event)
{
    if (!event)
        return std::nullopt;
    if (const auto* e = std::get_if<ThemeEvent::Updated>(&event->value))
        return e->payload;
    if (const auto* e = std::get_if<ThemeEvent::Created>(&event->value))
        return e->payload;
    if (const auto* e = std::get_if<ThemeEvent::DefaultChanged>(&event->value))
        return e->payload;
    return std::nullopt;
}

} // namespace

TEST(ServerTheme, AListSkipsOnlyElementsWithoutAStringId)
{
    // Just "a" and "b" survive. A numeric id is refused here, although a palette would turn it
    // into text.
    const QList<ServerTheme> themes = ServerTheme::decodeList(
        json(R"([{"id":"a"}, null, {"name":"Без id"}, 7, {"id":"b","isDefault":"true","palette":3},
                 {"id":42,"name":"Числовой"}, "c", [1]])"));
    ASSERT_EQ(themes.size(), 2);
    EXPECT_EQ(themes[0].id, QStringLiteral("a"));
    EXPECT_EQ(themes[0].name, QStringLiteral("Тема"));
    EXPECT_EQ(themes[1].id, QStringLiteral("b"));
    // The string "true" is not a boolean and reads as false, and a palette that is a number
    // becomes an empty one. Neither costs the list its element.
    EXPECT_FALSE(themes[1].isDefault);
    EXPECT_EQ(themes[1].paletteJSON, PaletteJSON{});

    const ServerTheme full = ServerTheme::decodeList(json(
        R"([{"id":"t","name":"Небо","isDefault":true,"isPreset":true,"palette":{"mode":"dark","primary":"#112233"},
             "createdById":"u1","createdAt":"2026-01-01","updatedAt":5}])"))[0];
    EXPECT_TRUE(full.isDefault);
    EXPECT_TRUE(full.isPreset);
    EXPECT_EQ(full.paletteJSON.mode, QStringLiteral("dark"));
    EXPECT_EQ(full.createdById, QStringLiteral("u1"));
    EXPECT_EQ(full.createdAt, QStringLiteral("2026-01-01"));
    EXPECT_EQ(full.updatedAt, std::nullopt);

    // The root must be an array: an object that wraps the list is refused too, and so are broken
    // bytes in the overload below. An empty array is a valid, empty list.
    for (const char* bad : {R"({"themes":[]})", "null", "\"x\"", "3"})
        EXPECT_THROW(ServerTheme::decodeList(json(bad)), std::exception) << bad;
    EXPECT_THROW(ServerTheme::decodeList(QByteArray("[{")), std::exception);
    EXPECT_TRUE(ServerTheme::decodeList(json("[]")).isEmpty());
}

// Members are found in one walk over the sorted keys: keys next to the known ones (a
// prefix, a longer key, one sorting between two known ones, non-Latin ones) change nothing.
TEST(ServerTheme, KeysBesideTheKnownOnesAreSteppedOver)
{
    const ServerTheme clean = ServerTheme::fromJSON(json(
        R"({"id":"t","name":"Небо","isDefault":true,"isPreset":true,"createdById":"u1","createdAt":"c","updatedAt":"u",
            "palette":{"accent":"#010203","id":"p","mode":"dark","name":"Н","unread":"#0A0B0C"}})"));
    // The extra keys sit at the edges of the walk: "createdB" sorts between "createdAt" and
    // "createdById", "idx" and "is" between "id" and "isDefault", and the empty key comes before
    // all others. A walk that stepped too far or stopped too early would lose a known member.
    const ServerTheme noisy = ServerTheme::fromJSON(json(
        R"({"":1,"created":"x","createdAtX":"x","createdB":"x","i":"x","idx":"x","is":true,"isDefaultX":false,
            "id":"t","name":"Небо","nam":"x","namee":"x","isDefault":true,"isPreset":true,"createdById":"u1",
            "createdAt":"c","updatedAt":"u","updatedAtZ":"x","zzz":"x","ключ":"x","😀":"x",
            "palette":{"a":"x","accent":"#010203","accentX":"x","i":"x","id":"p","mode":"dark","name":"Н",
                       "unrea":"x","unread":"#0A0B0C","unreadX":"x","цвет":"x"}})"));
    // Comparing whole themes catches both a lost member and a value taken from a neighbouring key.
    EXPECT_EQ(noisy, clean);
    EXPECT_EQ(clean.paletteJSON.accent, QStringLiteral("#010203"));
    EXPECT_EQ(clean.paletteJSON.unread, QStringLiteral("#0A0B0C"));
    EXPECT_EQ(clean.paletteJSON.name, QStringLiteral("Н"));
    EXPECT_EQ(clean.updatedAt, QStringLiteral("u"));
}

TEST(ServerTheme, FamilyDarknessPaletteAndCurrency)
{
    const auto theme = [](const char* text) { return ServerTheme::fromJSON(json(text)); };
    // A family in the palette is trimmed and comes first. If it is blank, as in the next case, the
    // theme's name is looked up in the table instead.
    EXPECT_EQ(theme("{\"id\":\"1\",\"palette\":{\"family\":\"  sky\\n\"}}").family(), QStringLiteral("sky"));
    EXPECT_EQ(theme(R"({"id":"1","name":"Графит","palette":{"family":"   "}})").family(), QStringLiteral("graphite"));
    // A byte order mark is no white space here: it stays in the family, and a family of
    // only one is not absent, so the name table does not decide.
    EXPECT_EQ(theme("{\"id\":\"1\",\"palette\":{\"family\":\"\xEF\xBB\xBFsky\"}}").family(),
              QStringLiteral("\uFEFFsky"));
    EXPECT_EQ(theme("{\"id\":\"1\",\"name\":\"Графит\",\"palette\":{\"family\":\"\xEF\xBB\xBF\"}}").family(),
              QStringLiteral("\uFEFF"));
    EXPECT_EQ(theme(R"({"id":"1","name":"Ночное небо"})").family(), QStringLiteral("sky"));
    // The name lookup depends on case: a small first letter finds no family.
    EXPECT_EQ(theme(R"({"id":"1","name":"ночное небо"})").family(), std::nullopt);
    EXPECT_EQ(ServerTheme::familyByName().size(), 18);

    EXPECT_TRUE(theme(R"({"id":"1","palette":{"mode":"dark"}})").isDark());
    EXPECT_FALSE(theme(R"({"id":"1","palette":{"mode":"Dark"}})").isDark());
    EXPECT_FALSE(theme(R"({"id":"1"})").isDark());

    // The theme's own id replaces the one inside the palette. The palette names no family, so
    // "sky" comes from the theme's name.
    const Palette palette = theme(R"({"id":"t9","name":"Небо","palette":{"id":"other","mode":"dark"}})").palette();
    EXPECT_EQ(palette.id, QStringLiteral("t9"));
    EXPECT_EQ(palette.name, QStringLiteral("Небо"));
    EXPECT_EQ(palette.family, QStringLiteral("sky"));
    EXPECT_TRUE(palette.isDark());

    // A theme counts as current if its name or the id inside its palette matches what is shown.
    // The theme's own id does not count, as the last case shows.
    Palette shown = Palette::lightDefault();
    shown.id = QStringLiteral("x");
    shown.name = QStringLiteral("Небо");
    EXPECT_TRUE(theme(R"({"id":"t","name":"Небо"})").isCurrent(shown));
    EXPECT_TRUE(theme(R"({"id":"t","name":"Другое","palette":{"id":"x"}})").isCurrent(shown));
    EXPECT_FALSE(theme(R"({"id":"x","name":"Другое"})").isCurrent(shown));
}

TEST(ThemeEvent, NamesAndDataMakeTheFourEvents)
{
    // Missing, null or non-object data still makes an event, just one without a payload, so the
    // change itself is not lost.
    EXPECT_EQ(ThemeEvent::fromNameAndData(u"theme:default", std::nullopt),
              (ThemeEvent{ThemeEvent::DefaultChanged{}}));
    EXPECT_EQ(ThemeEvent::fromNameAndData(u"theme:updated", JSONValue()), (ThemeEvent{ThemeEvent::Updated{}}));
    EXPECT_EQ(ThemeEvent::fromNameAndData(u"theme:created", json("[1]")), (ThemeEvent{ThemeEvent::Created{}}));
    EXPECT_EQ(ThemeEvent::fromNameAndData(u"theme:deleted", json(R"({"id":"t7"})")),
              (ThemeEvent{ThemeEvent::Deleted{QStringLiteral("t7")}}));
    // A deletion takes only a string id. With a number, or with data that is a bare string, the
    // event stands but does not say which theme it means.
    EXPECT_EQ(ThemeEvent::fromNameAndData(u"theme:deleted", json(R"({"id":7})")), (ThemeEvent{ThemeEvent::Deleted{}}));
    EXPECT_EQ(ThemeEvent::fromNameAndData(u"theme:deleted", json("\"t7\"")), (ThemeEvent{ThemeEvent::Deleted{}}));
    // Event names are matched exactly, case included, and any other name gives no event even when
    // its data is good.
    for (const char* name : {"Theme:updated", "theme:changed", "message:new", ""})
        EXPECT_EQ(ThemeEvent::fromNameAndData(QString::fromLatin1(name), json("{}")), std::nullopt) << name;
}

TEST(ThemeEvent, PayloadIdsAndWhereItsPaletteStands)
{
    // The payload keeps the id twice: id turns numbers and booleans into text, while idIfString is
    // set only when the data held a string. Null and arrays give neither.
    const struct {
        const char* data;
        std::optional<QString> id;
        std::optional<QString> idIfString;
    } ids[] = {
        {R"({"id":"t1"})", QStringLiteral("t1"), QStringLiteral("t1")},
        {R"({"id":42})", QStringLiteral("42"), std::nullopt},
        {R"({"id":true})", QStringLiteral("true"), std::nullopt},
        {R"({"id":12.5})", QStringLiteral("12.5"), std::nullopt},
        {R"({"id":null})", std::nullopt, std::nullopt},
        {R"({"id":[1]})", std::nullopt, std::nullopt},
    };
    for (const auto& c : ids) {
        const auto payload = payloadOf(ThemeEvent::fromNameAndData(u"theme:updated", json(c.data)));
        ASSERT_TRUE(payload) << c.data;
        EXPECT_EQ(payload->id, c.id) << c.data;
        EXPECT_EQ(payload->idIfString, c.idIfString) << c.data;
    }

    // Without a palette member, or with a null one, the payload's own top-level members are read
    // as the palette.
    for (const char* data : {R"({"id":"t","name":"N","mode":"dark","primary":"#102030"})",
                             R"({"id":"t","name":"N","mode":"dark","primary":"#102030","palette":null})"}) {
        const auto payload = payloadOf(ThemeEvent::fromNameAndData(u"theme:updated", json(data)));
        ASSERT_TRUE(payload && payload->paletteJSON) << data;
        EXPECT_EQ(payload->paletteJSON->mode, QStringLiteral("dark"));
        const auto palette = payload->palette();
        ASSERT_TRUE(palette);
        EXPECT_EQ(palette->id, QStringLiteral("t"));
        EXPECT_EQ(palette->name, QStringLiteral("N"));
        EXPECT_TRUE(palette->isDark());
    }
    // A palette of another type is different from a missing one: the top-level members are not
    // used in its place, and there is no palette.
    const auto text = payloadOf(ThemeEvent::fromNameAndData(u"theme:updated", json(R"({"id":"t","palette":"x"})")));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->paletteJSON, std::nullopt);
    EXPECT_EQ(text->palette(), std::nullopt);

    // A rename carries no colours: no palette to apply, though its family is still known.
    const auto rename = payloadOf(ThemeEvent::fromNameAndData(u"theme:updated", json(R"({"id":"t","name":"Небо"})")));
    ASSERT_TRUE(rename);
    EXPECT_EQ(rename->palette(), std::nullopt);
    EXPECT_EQ(rename->family(), QStringLiteral("sky"));
    // With a nested object the palette is read from inside it, and its family is trimmed from "
    // mint " to "mint".
    const auto nested = payloadOf(ThemeEvent::fromNameAndData(
        u"theme:created", json(R"({"id":"t","name":"Мой","palette":{"family":" mint ","primary":"#00FF00"}})")));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->palette()->family, QStringLiteral("mint"));
}
