/*
 * Checks how a flat list of server themes becomes light and dark pairs, which pair is chosen at
 * start, and how theme events change that choice. Themes are first sorted into groups by family, a
 * group with one side missing is completed into a pair, and the rules then work on that pair and
 * the remembered theme id. Small builders make themes and events from literals, so each test
 * states just the fields that matter to it. The tests share no state and need no order.
 */
#include "Appearance/ThemePairs.h"
#include "Appearance/ThemeRules.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }

// Sets only what grouping and picking look at; the other fields keep their defaults. The mode text
// alone makes a theme light or dark, so a name that speaks of night does not.
ServerTheme theme(const char* id, const char* name, bool dark, const char* family = nullptr, bool isDefault = false)
{
    ServerTheme theme;
    theme.id = QString::fromUtf8(id);
    theme.name = QString::fromUtf8(name);
    theme.isDefault = isDefault;
    theme.paletteJSON.mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
    theme.paletteJSON.primary = dark ? QStringLiteral("#203040") : QStringLiteral("#A0B0C0");
    // Without an argument the family stays unset, which is not the same as empty: the key then
    // comes from a known name or, failing that, from the id.
    if (family)
        theme.paletteJSON.family = QString::fromUtf8(family);
    return theme;
}

// Keeps the order of the groups, so comparing the keys also checks the order of first appearance.
QStringList keysOf(const QList<ThemeGroup>& groups)
{
    QStringList keys;
    for (const ThemeGroup& group : groups)
        keys.append(group.key);
    return keys;
}

// Takes the value out of the optional without looking, so the text passed in has to be one that
// gives an event.
ThemeEvent updated(const char* data) { return *ThemeEvent::fromNameAndData(u"theme:updated", json(data)); }

} // namespace

TEST(ThemePairs, GroupsFollowFamiliesInOrderOfFirstAppearance)
{
    // Each row tests one rule. n1 belongs to sky by its name, but the lower-case n2 does not, as
    // names match by case. e1 and e2 fill both sides of emerald, so e3, a second light emerald,
    // gets a group of its own under its id, and s2 finds the dark side of sky already taken by n1.
    const QList<ServerTheme> themes{
        theme("n1", "Ночное небо", true),      theme("n2", "ночное небо", true),
        theme("e1", "Изумруд", false),         theme("e2", "Изумрудная ночь", true),
        theme("e3", "Ещё изумруд", false, "emerald"), theme("s2", "Второе небо", true, "sky"),
        theme("dup", "Один", false),           theme("dup", "Два", false),
    };
    const QList<ThemeGroup> groups = ThemePairs::groups(themes);
    EXPECT_EQ(keysOf(groups), (QStringList{"sky", "id:n2", "emerald", "id:e3", "id:s2", "id:dup"}));
    EXPECT_EQ(groups[0].dark->id, QStringLiteral("n1"));
    EXPECT_EQ(groups[0].light, std::nullopt);
    EXPECT_EQ(groups[2].light->id, QStringLiteral("e1"));
    EXPECT_EQ(groups[2].dark->id, QStringLiteral("e2"));
    // Two themes of one id: one group, at the first one's place, holding the later one.
    EXPECT_EQ(groups[5].light->name, QStringLiteral("Два"));
    // An empty list gives no groups, not one empty group.
    EXPECT_TRUE(ThemePairs::groups({}).isEmpty());
    EXPECT_EQ(ThemePairs::key(themes[1]), QStringLiteral("id:n2"));

    // The id of either side finds the group, so the dark e2 leads to the group it shares with e1.
    EXPECT_EQ(ThemePairs::group(QStringLiteral("e2"), themes)->key, QStringLiteral("emerald"));
    EXPECT_EQ(ThemePairs::group(QStringLiteral("gone"), themes), std::nullopt);
    // No id, no group, even though groups without a side exist.
    EXPECT_EQ(ThemePairs::group(std::nullopt, themes), std::nullopt);
}

// Groups refer to the themes of the list they were made from: they must hold on to
// them after the list is changed or gone, and compare by the themes themselves.
TEST(ThemePairs, GroupsOutliveAndIgnoreLaterChangesOfTheirList)
{
    // Declared outside the block so that the groups live on after the list is destroyed.
    QList<ThemeGroup> groups;
    {
        QList<ServerTheme> themes{theme("l", "Свет", false, "mint"), theme("d", "Ночь", true, "mint")};
        groups = ThemePairs::groups(themes);
        // Changes the list after the groups were made. Groups holding a plain reference or an
        // index would show the new name here, or read freed memory after the block ends.
        themes[0].name = QStringLiteral("Изменена");
        themes.clear();
    }
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].light->name, QStringLiteral("Свет"));
    EXPECT_EQ(groups[0].dark->id, QStringLiteral("d"));
    // The themes on the right are built anew, so equality has to come from their contents and not
    // from sharing one object.
    EXPECT_EQ(groups[0], (ThemeGroup{QStringLiteral("mint"), theme("l", "Свет", false, "mint"),
                                     theme("d", "Ночь", true, "mint")}));
    EXPECT_NE(groups[0], (ThemeGroup{QStringLiteral("mint"), theme("l", "Свет", false, "mint"), std::nullopt}));
    // A single differing character in a side's name is enough to make two groups unequal.
    EXPECT_NE(groups[0], (ThemeGroup{QStringLiteral("mint"), theme("l", "Свет!", false, "mint"),
                                     theme("d", "Ночь", true, "mint")}));
    EXPECT_EQ(ThemeGroup{}, (ThemeGroup{QString(), std::nullopt, std::nullopt}));
}

TEST(ThemePairs, PickForModeAndPairCompletion)
{
    const QList<ServerTheme> themes{theme("plain", "Обычная", false), theme("def", "По умолчанию", false, "mint", true),
                                    theme("night", "Ночь", true, "sky"), theme("night-def", "Ночь 2", true, "peach", true)};
    // The default wins over "plain", which stands earlier in the list, because it is light and
    // light was asked for.
    EXPECT_EQ(ThemePairs::pickForMode(themes, false)->id, QStringLiteral("def"));
    // The first default is light: the first dark theme, not the later dark default.
    EXPECT_EQ(ThemePairs::pickForMode(themes, true)->id, QStringLiteral("night"));
    EXPECT_EQ(ThemePairs::pickForMode({}, true), std::nullopt);

    // Only the dark side is present, so pair() has to find a light one elsewhere in the list.
    const ThemeGroup darkOnly{QStringLiteral("sky"), std::nullopt, themes[2]};
    const ThemePair pair = ThemePairs::pair(darkOnly, themes);
    EXPECT_EQ(pair.key, QStringLiteral("sky"));
    EXPECT_EQ(pair.light.id, QStringLiteral("def"));
    // The borrowed side keeps its own family, while the pair keeps the key of the group it was
    // made from.
    EXPECT_EQ(pair.light.family, QStringLiteral("mint"));
    EXPECT_EQ(pair.dark.id, QStringLiteral("night"));
    // With no light theme in the whole list the built-in light palette fills the gap, so a pair is
    // complete in either case.
    const ThemePair bare = ThemePairs::pair(darkOnly, {themes[2]});
    EXPECT_EQ(bare.light, Palette::lightDefault());

    // The title is taken from the light side and from the dark one only when there is no light
    // side.
    EXPECT_EQ((ThemeGroup{QStringLiteral("k"), std::nullopt, themes[2]}).title(), QStringLiteral("Ночь"));
    EXPECT_EQ(ThemeGroup{}.title(), QStringLiteral("Тема"));
    ServerTheme unnamed = themes[0];
    unnamed.name.clear();
    // An empty name on the light side is used as it is: the title is empty and does not move on to
    // the dark side's name or to the general word.
    EXPECT_EQ((ThemeGroup{QStringLiteral("k"), unnamed, themes[2]}).title(), QString());
    // One default side makes the group the default, even if the other side is missing.
    EXPECT_TRUE((ThemeGroup{QStringLiteral("k"), std::nullopt, themes[3]}).isDefault());
    EXPECT_FALSE(darkOnly.isDefault());
}

TEST(ThemePair, SingleKeyContainsAndStoredForm)
{
    EXPECT_EQ(ThemePair::single(Palette::darkDefault()).key, QStringLiteral("emerald"));
    // A single palette fills its own side and the built-in palette the other: a dark one brings
    // the light default, a light one the dark default.
    EXPECT_EQ(ThemePair::single(Palette::darkDefault()).light, Palette::lightDefault());
    Palette peach = Palette::darkDefault();
    peach.family = QStringLiteral("peach");
    const ThemePair dark = ThemePair::single(peach);
    EXPECT_EQ(dark.key, QStringLiteral("peach"));
    EXPECT_EQ(dark.dark, peach);
    Palette loose = Palette::lightDefault();
    loose.id = QStringLiteral("p1");
    // With the family removed the key is built from the id, so "p1" gives "id:p1".
    loose.family.reset();
    EXPECT_EQ(ThemePair::single(loose).key, QStringLiteral("id:p1"));
    EXPECT_EQ(ThemePair::single(loose).dark, Palette::darkDefault());
    EXPECT_EQ(ThemePair::defaultPair(), (ThemePair{QStringLiteral("emerald"), Palette::lightDefault(), Palette::darkDefault()}));

    Palette unnamed = Palette::lightDefault();
    unnamed.id.clear();
    const ThemePair withEmpty{QStringLiteral("k"), unnamed, Palette::darkDefault()};
    // No id and an empty id are different questions: none is contained in no pair, while the empty
    // text matches a palette whose id is empty.
    EXPECT_FALSE(withEmpty.contains(std::nullopt));
    EXPECT_TRUE(withEmpty.contains(QString()));
    EXPECT_TRUE(withEmpty.contains(QStringLiteral("emerald_dark")));
    // Comparing addresses shows that pick() returns a reference into the pair and not a copy, so
    // the pair has to outlive what is picked.
    EXPECT_EQ(&withEmpty.pick(true), &withEmpty.dark);

    const ThemePair stored{QStringLiteral("sky"), loose, peach};
    // Goes through encoded bytes, not just the JSON object, so the text form is covered by the
    // round trip too.
    EXPECT_EQ(ThemePair::fromJSON(JSONValue::fromData(stored.toJSON().encoded())), stored);
    JSONValue noKey = JSONValue(stored.toJSON().object()->removing(u"key"));
    // A stored pair without a key gets one from its light side: loose gives "id:p1", where the
    // dark side would have given "peach".
    EXPECT_EQ(ThemePair::fromJSON(noKey).key, QStringLiteral("id:p1"));
    // A missing, null or non-object side throws, where an unreadable appearance gives none; a
    // caller who reads stored pairs has to catch it.
    EXPECT_THROW(ThemePair::fromJSON(JSONValue(stored.toJSON().object()->removing(u"dark"))), std::exception);
    EXPECT_THROW(ThemePair::fromJSON(json(R"({"key":"x","light":{},"dark":null})")), std::exception);
    EXPECT_THROW(ThemePair::fromJSON(json(R"({"key":"x","light":{},"dark":7})")), std::exception);
}

TEST(ThemeRules, RestoredFollowsTheFamilyOfTheChosenTheme)
{
    // Neither theme names a family, so the two are joined by their names alone, and the default is
    // the dark one.
    const QList<ServerTheme> emerald{theme("l", "Изумруд", false), theme("d", "Изумрудная ночь", true, nullptr, true)};
    const auto restored = ThemePairs::restored(emerald, std::nullopt);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->pair.key, QStringLiteral("emerald"));
    EXPECT_EQ(restored->pair.light.id, QStringLiteral("l"));
    EXPECT_EQ(restored->pair.dark.id, QStringLiteral("d"));
    // With no remembered id the default is chosen, and its mode decides this flag.
    EXPECT_TRUE(restored->chosenIsDark);

    EXPECT_EQ(ThemePairs::restored({}, QStringLiteral("l")), std::nullopt);
    // An unknown id falls back to the default, and without one to the first theme.
    EXPECT_EQ(ThemePairs::restored(emerald, QStringLiteral("gone"))->pair.key, QStringLiteral("emerald"));
    // No theme is the default here, so the first one counts. Its family sky has no light side, and
    // "b" from another family fills it.
    const QList<ServerTheme> plain{theme("a", "А", true, "sky"), theme("b", "Б", false, "mint")};
    const auto first = ThemePairs::restored(plain, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pair.key, QStringLiteral("sky"));
    EXPECT_EQ(first->pair.light.id, QStringLiteral("b"));
    // Unlike restored(), this gives the one chosen palette and not the pair.
    EXPECT_EQ(ThemeRules::restoredPalette(plain, QStringLiteral("b"))->id, QStringLiteral("b"));
    EXPECT_EQ(ThemeRules::restoredPalette({}, std::nullopt), std::nullopt);
}

TEST(ThemeRules, TheIdToRememberLeavesTheDefaultToTheServer)
{
    const ThemeGroup lightDefault{QStringLiteral("mint"), theme("l", "Л", false, "mint", true), theme("d", "Д", true, "mint")};
    // None stands for "follow the server": remembering the default's id would tie the user to that
    // theme after the server names another default.
    EXPECT_EQ(ThemePairs::themeIdToRemember(lightDefault, false), std::nullopt);
    EXPECT_EQ(ThemePairs::themeIdToRemember(lightDefault, true), QStringLiteral("d"));
    const ThemeGroup lightOnly{QStringLiteral("mint"), theme("l", "Л", false, "mint"), std::nullopt};
    // A dark theme was asked for, but the group has only a light one, so the side that exists is
    // remembered.
    EXPECT_EQ(ThemePairs::themeIdToRemember(lightOnly, true), QStringLiteral("l"));
    const ThemeGroup darkOnly{QStringLiteral("mint"), std::nullopt, theme("d", "Д", true, "mint")};
    EXPECT_EQ(ThemePairs::themeIdToRemember(darkOnly, false), QStringLiteral("d"));
    EXPECT_EQ(ThemePairs::themeIdToRemember(ThemeGroup{}, false), std::nullopt);
}

TEST(ThemeRules, WhichEventsAskForARestore)
{
    // The themes carry no family, so events have to be matched to this pair by its key sky and by
    // the ids of its two palettes.
    const ThemePair pair{QStringLiteral("sky"), theme("sky-l", "Небо", false).palette(),
                         theme("sky-d", "Ночное небо", true).palette()};
    const std::optional<QString> own = QStringLiteral("sky-l");
    // A changed default matters only to a user without a choice of their own. Created and updated
    // themes matter if they belong to the pair's family, by name or by palette, or carry one of
    // its ids. A deletion matters only by id, so deleting "mint" leaves a sky pair alone.
    const struct {
        ThemeEvent event;
        std::optional<QString> user;
        bool restore;
    } cases[] = {
        {ThemeEvent{ThemeEvent::DefaultChanged{}}, std::nullopt, true},
        {ThemeEvent{ThemeEvent::DefaultChanged{}}, own, false},
        {ThemeEvent{ThemeEvent::Updated{}}, own, false},
        {updated(R"({"id":"other","name":"Небо"})"), own, true},
        {updated(R"({"id":"other","palette":{"family":"sky"}})"), own, true},
        {updated(R"({"id":"other","name":"Мята"})"), own, false},
        {updated(R"({"id":"other","palette":{"family":"mint"}})"), own, false},
        {updated(R"({"id":42,"palette":"none"})"), own, false},
        // No family at all: its own id, or "id:" and the id, decides.
        {updated(R"({"id":"sky-d","name":"Без семьи","palette":"none"})"), own, true},
        {*ThemeEvent::fromNameAndData(u"theme:created", json(R"({"id":"x","palette":{"family":"sky"}})")), own, true},
        {ThemeEvent{ThemeEvent::Deleted{QStringLiteral("sky-d")}}, own, true},
        {ThemeEvent{ThemeEvent::Deleted{QStringLiteral("mint")}}, own, false},
        {ThemeEvent{ThemeEvent::Deleted{}}, own, false},
    };
    // Events have no text form here, so a failure prints the row number, counted from zero.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ThemeRules::pairNeedsRestore(cases[i].event, pair, cases[i].user), cases[i].restore) << i;

    const ThemePair alone{QStringLiteral("id:x9"), theme("x9", "Х", false).palette(), Palette::darkDefault()};
    // The remembered id is not in this pair at all; the answer rests on the pair and the event
    // alone.
    EXPECT_TRUE(ThemeRules::pairNeedsRestore(updated(R"({"id":"x9","palette":"none"})"), alone, own));
}

TEST(ThemeRules, DecisionsOfEachEvent)
{
    const QString current = QStringLiteral("cur");
    // Fixes the current theme id, so each line below shows only the event and, where it matters,
    // the user's own choice.
    const auto decide = [&](const ThemeEvent& event, std::optional<QString> user = std::nullopt) {
        return ThemeRules::decision(event, current, user);
    };
    const ThemeEventDecision deleted = decide(ThemeEvent{ThemeEvent::Deleted{current}});
    // The last flag is set because the deleted theme is the current one; deleting another theme
    // leaves it clear, as the next line shows.
    EXPECT_EQ(deleted, (ThemeEventDecision{std::nullopt, true, true}));
    EXPECT_EQ(decide(ThemeEvent{ThemeEvent::Deleted{QStringLiteral("x")}}), (ThemeEventDecision{std::nullopt, true, false}));
    // A created theme brings no palette to apply, even if it carries the current id and colours.
    EXPECT_EQ(decide(*ThemeEvent::fromNameAndData(u"theme:created", json(R"({"id":"cur","primary":"#102030"})"))),
              (ThemeEventDecision{std::nullopt, true, false}));

    const ThemeEvent ofCurrent = updated(R"({"id":"cur","name":"Н","primary":"#102030"})");
    const ThemeEventDecision applied = decide(ofCurrent);
    ASSERT_TRUE(applied.palette);
    EXPECT_EQ(applied.palette->primary.hexString(), QStringLiteral("#102030"));
    EXPECT_EQ(decide(updated(R"({"id":"other","primary":"#102030"})")), (ThemeEventDecision{std::nullopt, true, false}));
    // A rename of the current theme brings no colours to apply.
    EXPECT_EQ(decide(updated(R"({"id":"cur","name":"Новое имя"})")), (ThemeEventDecision{std::nullopt, true, false}));

    const ThemeEvent newDefault = *ThemeEvent::fromNameAndData(u"theme:default", json(R"({"id":"d","primary":"#405060"})"));
    // The new default is applied although "d" is not the current id, because the user has chosen
    // nothing; with a choice of their own, as below, no palette comes back.
    EXPECT_TRUE(decide(newDefault).palette);
    EXPECT_EQ(decide(newDefault, QStringLiteral("mine")), (ThemeEventDecision{std::nullopt, true, false}));
}
