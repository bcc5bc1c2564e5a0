/*
 * Checks how a server event's name and JSON become a theme event, and when that event means the
 * pair in use must be restored. The name alone decides whether there is an event; the data then
 * fills in the theme or the deleted id, and unreadable data leaves these out without losing the
 * event. The last test passes such events on to the rule that compares them with the pair.
 */
#include "Shell/ThemeEvents.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Wraps the text as data that is present. The JSON text null is therefore not the same input as
// having no data at all, which is an empty optional.
std::optional<QByteArray> bytes(const char* json)
{
    return QByteArray(json);
}

} // namespace

TEST(ThemeEvents, OnlyTheFourThemeNamesMakeEvents)
{
    // Names must match exactly: a capital letter, a missing last letter or another prefix makes no
    // event.
    const struct {
        const char* name;
        std::optional<ThemeEvent::Kind> kind;
    } cases[] = {
        {"theme:default", ThemeEvent::Kind::defaultChanged},
        {"theme:updated", ThemeEvent::Kind::updated},
        {"theme:created", ThemeEvent::Kind::created},
        {"theme:deleted", ThemeEvent::Kind::deleted},
        {"Theme:updated", std::nullopt},
        {"theme:update", std::nullopt},
        {"chat:updated", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto event = ThemeEvents::fromEvent(QString::fromUtf8(c.name), bytes("{}"));
        // Stops on a mismatch, so the kind is compared only when both sides have one.
        ASSERT_EQ(event.has_value(), c.kind.has_value()) << c.name;
        if (event) {
            EXPECT_EQ(event->kind, *c.kind) << c.name;
        }
    }
}

TEST(ThemeEvents, AChangedThemeKeepsItsIdNameGroupAndPalette)
{
    const struct {
        const char* data;
        QString id;
        QString groupKey;
        std::optional<QString> primary; // none: the payload gives no palette
    } cases[] = {
        // The palette in its own member; the group from the palette's family, trimmed.
        {R"({"id":"t1","name":"Своя","palette":{"primary":"#112233","family":"  berry \n"}})", "t1", "berry", "#112233"},
        // Palette fields at the top level; the group from the preset's name.
        {R"({"id":"t2","name":"Ночная мята","mode":"dark","primary":"#445566"})", "t2", "mint", "#445566"},
        // A numeric id reads as its digits; no colours keep the built-in ones.
        {R"({"id":42,"name":"Лаванда"})", "42", "lavender", std::nullopt},
        // A palette member that is no object gives the theme no palette.
        {R"({"id":"t3","palette":"blue"})", "t3", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto event = ThemeEvents::fromEvent(QStringLiteral("theme:updated"), bytes(c.data));
        ASSERT_TRUE(event && event->theme) << c.data;
        EXPECT_EQ(event->theme->id, c.id) << c.data;
        EXPECT_EQ(event->theme->groupKey, c.groupKey) << c.data;
        // Two rows expect no primary colour, but only this one expects no palette at all, so it is
        // told apart by its data.
        if (QString::fromUtf8(c.data).contains(QStringLiteral("\"blue\""))) {
            EXPECT_FALSE(event->theme->palette) << c.data;
            continue;
        }
        ASSERT_TRUE(event->theme->palette) << c.data;
        // The palette takes the theme's id, also when the JSON gives the palette none of its own.
        EXPECT_EQ(event->theme->palette->id, c.id) << c.data;
        if (c.primary) {
            EXPECT_EQ(event->theme->palette->toJSON().value(QStringLiteral("primary")).toString().toLower(), *c.primary)
                << c.data;
        }
    }
    // A mode without any colours is enough for a palette, and it decides that the palette is dark.
    const auto dark = ThemeEvents::fromEvent(QStringLiteral("theme:created"), bytes(R"({"id":"d","mode":"dark"})"));
    ASSERT_TRUE(dark && dark->theme && dark->theme->palette);
    EXPECT_TRUE(dark->theme->palette->isDark());
}

TEST(ThemeEvents, UnreadableDataGivesTheEventWithoutItsTheme)
{
    // Absent data, an array, a bare string, broken text and null are all treated alike. An update
    // then has no theme and a deletion has an empty id, but both events still arrive.
    for (const std::optional<QByteArray>& data :
         {std::optional<QByteArray>(), bytes("[1,2]"), bytes("\"x\""), bytes("not json"), bytes("null")}) {
        const auto updated = ThemeEvents::fromEvent(QStringLiteral("theme:updated"), data);
        ASSERT_TRUE(updated);
        EXPECT_FALSE(updated->theme);
        const auto deleted = ThemeEvents::fromEvent(QStringLiteral("theme:deleted"), data);
        ASSERT_TRUE(deleted);
        EXPECT_TRUE(deleted->themeId.isEmpty());
    }
}

TEST(ThemeEvents, ADeletionNamesItsThemeOnlyByAStringId)
{
    EXPECT_EQ(ThemeEvents::fromEvent(QStringLiteral("theme:deleted"), bytes(R"({"id":"t7"})"))->themeId,
              QStringLiteral("t7"));
    // Unlike a changed theme, where 42 reads as its digits, a number here gives an empty id.
    EXPECT_TRUE(ThemeEvents::fromEvent(QStringLiteral("theme:deleted"), bytes(R"({"id":7})"))->themeId.isEmpty());
}

TEST(ThemeEvents, AnEventOfThePairInForceAsksForARestore)
{
    // The pair can be met in two ways, by the id of either palette or by its group key, so the ids
    // are set to values the rows below can name.
    ThemePair pair{QStringLiteral("lavender"), Palette::lightDefault(), Palette::darkDefault()};
    pair.light.id = QStringLiteral("l1");
    pair.dark.id = QStringLiteral("d1");
    const struct {
        const char* name;
        const char* data;
        bool restore;
    } cases[] = {
        {"theme:updated", R"({"id":"l1","primary":"#010203"})", true},
        {"theme:created", R"({"id":"new","name":"Ночная лаванда"})", true},
        {"theme:updated", R"({"id":"other","name":"Небо"})", false},
        {"theme:deleted", R"({"id":"d1"})", true},
        {"theme:deleted", R"({"id":"other"})", false},
        {"theme:default", "{}", true},
    };
    // The created theme has an id the pair does not know, but its name puts it in the lavender
    // group, so it asks for a restore. The one named Небо matches neither way. A deletion is
    // matched by the dark palette's id, and a changed default asks for a restore with no id at
    // all.
    for (const auto& c : cases) {
        const auto event = ThemeEvents::fromEvent(QString::fromUtf8(c.name), bytes(c.data));
        ASSERT_TRUE(event);
        EXPECT_EQ(ThemeRules::pairNeedsRestore(*event, pair, std::nullopt), c.restore) << c.name << " " << c.data;
    }
}
