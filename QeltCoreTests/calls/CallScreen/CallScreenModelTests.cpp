/*
 * Checks the functions that turn call data into what the call screen shows: banners, the tile
 * list, the focused view, grid and mini tile sizes, and audio route kinds. tiles() puts the own
 * tile first, then the peers, then invited people who are not in the call. validFocus() and
 * focusLayout() search that list by id, and the layout answers with indexes into it, so it is
 * meaningful just for the list it was made from. The size functions need no tiles, just a count
 * and the space available.
 */
#include "CallScreen/CallScreenModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qelt;
using namespace qelt::CallUI;
using namespace qelt::CallUI::ScreenModel;

namespace {

// A missing name is replaced by the id here, so a peer with no name at all has to be built by
// hand.
Peer peer(const QString& id, std::optional<QString> name = std::nullopt)
{
    Peer p;
    p.id = id;
    p.name = name ? name : std::optional<QString>(id);
    return p;
}

// The name differs from the id, so a mix-up of the two shows in a comparison.
InvitedPeer invitee(const QString& id, bool declined = false)
{
    InvitedPeer person;
    person.id = id;
    person.name = id + QStringLiteral(" (приглашён)");
    person.declined = declined;
    return person;
}

std::vector<QString> ids(const std::vector<Tile>& tiles)
{
    std::vector<QString> out;
    for (const auto& tile : tiles)
        out.push_back(tile.id);
    return out;
}

// Slots are indexes into tiles. at() throws on a slot past the end, so a bad layout fails the test
// instead of reading foreign memory.
std::vector<QString> ids(const std::vector<Tile>& tiles, std::span<const std::size_t> slots)
{
    std::vector<QString> out;
    for (const std::size_t slot : slots)
        out.push_back(tiles.at(slot).id);
    return out;
}

} // namespace

TEST(CallScreenModel, BannerChoiceAndItsMembers)
{
    using C = NetTroubleCause;
    struct Row {
        bool held;
        std::optional<C> cause;
        bool restored;
        std::optional<Banner> banner;
    };
    // The order of precedence: a hold hides the banner even with a cause and a restored link, and
    // a cause that counts as trouble wins over restored. The causes media and unknown do not count
    // as trouble, so unknown with restored set still gives the restored banner.
    const std::vector<Row> rows{
        {true, C::noServer, true, std::nullopt},
        {false, C::media, false, std::nullopt},
        {false, C::unknown, true, Banner::restored()},
        {false, std::nullopt, false, std::nullopt},
        {false, C::noNetwork, true, Banner::trouble(C::noNetwork)},
        {false, C::switchingNetwork, false, Banner::trouble(C::switchingNetwork)},
        {false, C::noServer, false, Banner::trouble(C::noServer)},
    };
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(banner(rows[i].held, rows[i].cause, rows[i].restored), rows[i].banner) << "row " << i;

    const Banner trouble = Banner::trouble(C::noServer);
    EXPECT_EQ(trouble.key(), "mine");
    EXPECT_TRUE(trouble.isAlarm());
    EXPECT_EQ(trouble.text(), "Нет связи с сервером — восстанавливаем");
    EXPECT_FALSE(Banner::trouble(C::noNetwork).text().isEmpty());
    EXPECT_EQ(Banner::restored().key(), "ok");
    EXPECT_FALSE(Banner::restored().isAlarm());
    EXPECT_EQ(Banner::restored().text(), "Связь восстановлена");

    // The first flag is true for a hold set by the user. The second then chooses between "you are
    // not heard" in general and a wording about the one other person.
    EXPECT_EQ(holdBanner(true, true), "Звонок на удержании — вас не слышат");
    EXPECT_EQ(holdBanner(true, false), "Звонок на удержании — собеседник вас не слышит");
    EXPECT_EQ(holdBanner(false, true), "Собеседник поставил разговор на удержание");
    EXPECT_EQ(holdHint(true), "Продолжить — кнопка «Продолжить» внизу");
    EXPECT_EQ(holdHint(false), "Подождите, собеседник скоро вернётся");
}

TEST(CallScreenModel, TheOwnTileComesFirstAndIsSilentWhenMuted)
{
    // A level of 0.8 is passed here and in the second call: muted brings it down to 0, unmuted
    // keeps it. An avatar address of spaces alone becomes no address.
    auto alone = tiles(true, true, false, {}, {}, 0.8, QStringLiteral("   "));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].id, "local");
    EXPECT_TRUE(alone[0].isLocal());
    EXPECT_EQ(alone[0].name, "Вы");
    EXPECT_TRUE(alone[0].mirror);
    EXPECT_EQ(alone[0].level, 0);
    EXPECT_EQ(alone[0].avatarUrl, std::nullopt);
    EXPECT_FALSE(alone[0].hasSheet());

    auto speaking = tiles(false, true, true, {}, {}, 0.8, QStringLiteral(" https://a/p.png"));
    EXPECT_EQ(speaking[0].level, 0.8);
    EXPECT_TRUE(speaking[0].videoOff);
    // An address that is not blank is kept as given, with its leading space.
    EXPECT_EQ(speaking[0].avatarUrl, QStringLiteral(" https://a/p.png"));
}

TEST(CallScreenModel, PeerTilesFollowNamesHoldAndMute)
{
    // A peer on hold loses the speaking mark, the level and the video, although its own fields
    // still say it is speaking at 0.9.
    Peer held = peer("h");
    held.speaking = true;
    held.remoteHold = true;
    held.level = 0.9;
    // Mute is milder than hold: the speaking mark stays and the level drops to 0. The spoken text
    // then names the switched-off microphone instead of the speech.
    Peer muted = peer("m");
    muted.speaking = true;
    muted.remoteMuted = true;
    muted.level = 0.7;
    Peer talking = peer("t", QStringLiteral(" Оля "));
    talking.speaking = true;
    talking.level = 0.5;
    talking.remoteCameraOff = true;

    // The own tile takes index 0, so the first peer is at 1 and the held, muted and talking ones
    // are at 3, 4 and 5.
    const auto list = tiles(false, false, false, {peer("a", std::nullopt), peer("b", QStringLiteral("  ")), held, muted, talking}, {}, 0, std::nullopt);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[1].name, "a"); // the helper names by id when no name is given
    EXPECT_EQ(list[2].name, "Участник");
    EXPECT_FALSE(list[3].speaking);
    EXPECT_TRUE(list[3].videoOff);
    EXPECT_EQ(list[3].level, 0);
    EXPECT_TRUE(list[4].speaking);
    EXPECT_EQ(list[4].level, 0);
    EXPECT_EQ(list[4].speech(), "m, микрофон выключен");
    EXPECT_EQ(list[5].name, " Оля ");
    EXPECT_EQ(list[5].level, 0.5);
    EXPECT_TRUE(list[5].videoOff);
    EXPECT_EQ(list[5].speech(), " Оля , говорит");
    EXPECT_TRUE(list[5].hasSheet());

    // Built without peer(), which would fill in the id as the name. A missing name gives the
    // general word, not the id.
    Peer nameless;
    nameless.id = QStringLiteral("n");
    EXPECT_EQ(tiles(false, false, false, {nameless}, {}, 0, std::nullopt)[1].name, "Участник");
}

TEST(CallScreenModel, NamesOfSpacesOnlyOfAnyKindAreBlank)
{
    struct Row {
        const char16_t* name;
        const char* shown;
    };
    // A name falls back when it holds nothing but white space, Unicode spaces and line separators
    // included. One visible character is enough to keep the whole name, spaces at both ends too.
    const Row rows[] = {
        {u"\u00a0\u2003\u3000", "Участник"}, {u"\t\n\r\u0085", "Участник"}, {u"\u1680\u2028\u2029", "Участник"},
        {u"\u00a0Оля", "\u00a0Оля"},           {u"Ёж ", "Ёж "},                {u"\u2003\u1680x", "\u2003\u1680x"},
    };
    for (const Row& row : rows) {
        const auto list = tiles(false, false, false, {peer("p", QString::fromUtf16(row.name))}, {}, 0, std::nullopt);
        EXPECT_EQ(list[1].name, QString::fromUtf8(row.shown)) << QString::fromUtf16(row.name).toStdString();
    }
}

TEST(CallScreenModel, InvitedPeopleAddPendingTilesOnlyWhenNotInTheCall)
{
    const auto list = tiles(false, false, false, {peer("a")},
                            {invitee("a"), invitee("b", true), invitee("c"), invitee("c"), invitee("local")}, 0,
                            std::nullopt);
    // The invited "a" is dropped because a peer has that id, and the invited "local" because the
    // own tile has it. Invited people are not compared with each other, so "c" stays twice.
    EXPECT_EQ(ids(list), (std::vector<QString>{"local", "a", "b", "c", "c"}));
    // A declined invitation keeps its tile but no longer counts as actively pending.
    EXPECT_FALSE(list[2].pendingActive());
    EXPECT_TRUE(list[3].pendingActive());
    EXPECT_TRUE(list[3].videoOff);
    EXPECT_FALSE(list[3].hasSheet());
    EXPECT_EQ(list[3].pending, invitee("c"));

    // A pending tile is read out by name alone, even when a copy of it is marked as speaking and
    // muted.
    Tile pendingSpeaker = list[3];
    pendingSpeaker.speaking = true;
    pendingSpeaker.muted = true;
    EXPECT_EQ(pendingSpeaker.speech(), pendingSpeaker.name);
}

TEST(CallScreenModel, Letters)
{
    Tile tile;
    // A default tile has an empty name, and the question mark stands in for its letter.
    EXPECT_EQ(tile.letter(), "?");
    tile.name = QStringLiteral("ёж");
    EXPECT_EQ(tile.letter(), "Ё");
    // This emoji takes two UTF-16 units in a QString. Taking just the first would leave half a
    // surrogate pair, so the letter has to be a whole code point.
    tile.name = QString::fromUtf8("\U0001F600 smile");
    EXPECT_EQ(tile.letter(), QString::fromUtf8("\U0001F600"));
}

TEST(CallScreenModel, FocusIsDroppedWithItsPersonAndShowsAtMostFourOthers)
{
    const auto six = tiles(false, false, false, {peer("a"), peer("b"), peer("c"), peer("d"), peer("e")}, {}, 0,
                           std::nullopt);
    EXPECT_EQ(validFocus(QStringLiteral("c"), six), QStringLiteral("c"));
    EXPECT_EQ(validFocus(QStringLiteral("z"), six), std::nullopt);
    EXPECT_EQ(validFocus(std::nullopt, six), std::nullopt);

    const auto layout = focusLayout(six, QStringLiteral("c"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(six[layout->focused].id, "c");
    // The others keep their list order, skip the focused tile and stop after four, so "e" is left
    // out.
    EXPECT_EQ(ids(six, layout->minis()), (std::vector<QString>{"local", "a", "b", "d"}));

    // The list is local, a, c, c, d. Focus lands on index 2, and the second "c" at index 3 is left
    // out of the small tiles because it has the same id, which leaves three of them.
    const auto twice = tiles(false, false, false, {peer("a")}, {invitee("c"), invitee("c"), invitee("d")}, 0,
                             std::nullopt);
    const auto pending = focusLayout(twice, QStringLiteral("c"));
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->focused, 2u) << "the first of the two";
    EXPECT_EQ(ids(twice, pending->minis()), (std::vector<QString>{"local", "a", "d"})) << "never beside itself";

    // A single tile gets no focus view, even when the id matches, because there is nobody to put
    // beside it.
    EXPECT_EQ(focusLayout({six[0]}, QStringLiteral("local")), std::nullopt);
    EXPECT_EQ(focusLayout(six, QStringLiteral("z")), std::nullopt);
    EXPECT_EQ(focusLayout(six, std::nullopt), std::nullopt);
}

TEST(CallScreenModel, FocusFindsOnlyTheExactId)
{
    const auto list = tiles(false, false, false, {peer("user-10"), peer("ab"), peer("x")}, {}, 0, std::nullopt);
    // Near misses: a shorter and a longer id, one changed character at different places, a letter
    // O for a zero, other letter case and an empty id. A comparison that stops early, looks at the
    // length alone or ignores case would accept one of them.
    for (const char* other : {"user-1", "user-100", "user-20", "uxer-10", "user-1O", "aB", "Ab", "", "X"})
        EXPECT_EQ(validFocus(QString::fromUtf8(other), list), std::nullopt) << other;
    for (const char* id : {"user-10", "ab", "x", "local"})
        EXPECT_EQ(validFocus(QString::fromUtf8(id), list), QString::fromUtf8(id)) << id;
}

TEST(CallScreenModel, GridLayoutsForOneToSixPeopleAndMore)
{
    // Tiles are 8 apart. Two columns in 384 give (384 - 8) / 2 = 188, two rows in 584 give (584 -
    // 8) / 2 = 288, and three rows give (584 - 16) / 3, about 189.3. A count of 0 is laid out like
    // 1.
    struct Row {
        int count;
        double width, height;
        GridLayout layout;
    };
    // 400 x 600: width inside the padding 384, height 584.
    const std::vector<Row> rows{
        {0, 400, 600, {1, 1, 384, 584, false}},
        {1, 400, 600, {1, 1, 384, 584, false}},
        {2, 400, 600, {1, 2, 384, 288, false}},
        {3, 400, 600, {2, 2, 188, 288, false}},
        {4, 400, 600, {2, 2, 188, 288, false}},
        {5, 400, 600, {2, 3, 188, 584.0 / 3 - 16.0 / 3, false}},
        {6, 400, 600, {2, 3, 188, 584.0 / 3 - 16.0 / 3, false}},
        {6, 400, 300, {2, 3, 188, 110, true}},
        {9, 600, 300, {3, 3, 568.0 / 3, 110, true}},
        // An area lower than a tile: the tile takes the height inside the padding.
        {2, 400, 60, {1, 2, 384, 44, true}},
        {2, 10, 10, {1, 2, 0, 0, true}}, // the padding alone overflows
    };
    // In the rows that scroll, the share of the height is too small. Three rows in a height of 300
    // would get (284 - 16) / 3, about 89, so the tile is raised to 110 and the grid scrolls. At a
    // height of 60 that minimum is itself cut to the 44 inside the padding, and at 10 the inside
    // is negative and becomes 0.
    for (const Row& r : rows) {
        const GridLayout got = gridLayout(r.count, r.width, r.height);
        EXPECT_EQ(got.columns, r.layout.columns) << r.count << " in " << r.width << "x" << r.height;
        EXPECT_EQ(got.rows, r.layout.rows) << r.count;
        EXPECT_NEAR(got.tileWidth, r.layout.tileWidth, 1e-9) << r.count;
        EXPECT_NEAR(got.tileHeight, r.layout.tileHeight, 1e-9) << r.count;
        EXPECT_EQ(got.scroll, r.layout.scroll) << r.count << " in " << r.width << "x" << r.height;
    }
    for (auto [count, columns] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}})
        EXPECT_EQ(gridColumns(count), columns) << count;

    // Not a number has to end as 0, since it would otherwise spread through the arithmetic into
    // the tile sizes.
    const GridLayout nan = gridLayout(4, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.tileWidth, 0);
    EXPECT_EQ(nan.tileHeight, 0);
}

TEST(CallScreenModel, MiniLayoutsKeepTheSmallTileShape)
{
    // Six others are cut to four, at the full tile size of 104 by 148.
    EXPECT_EQ(miniLayout(6, 700), (MiniLayout{4, 104, 148}));
    const MiniLayout two = miniLayout(2, 300);
    EXPECT_EQ(two.count, 2);
    EXPECT_EQ(two.height, 136);
    // When the height falls below 148, the width shrinks in the same ratio: 136 * 104 / 148 is
    // about 95.6. The banner inset is that width plus 20.
    EXPECT_NEAR(two.width, 136.0 * 104 / 148, 1e-9);
    EXPECT_NEAR(two.bannerInset(), 136.0 * 104 / 148 + 20, 1e-9);
    // With nobody to show, the layout equals a default one. A negative count is treated the same
    // way and leaves an inset of 12.
    EXPECT_EQ(miniLayout(0, 700), MiniLayout{});
    EXPECT_EQ(miniLayout(-1, 700).bannerInset(), 12);
    // With no usable height the tiles shrink to 0 by 0, but the count stays, so the number of
    // people is not lost.
    EXPECT_EQ(miniLayout(3, 10), (MiniLayout{3, 0, 0}));
    EXPECT_EQ(miniLayout(1, std::numeric_limits<double>::quiet_NaN()), (MiniLayout{1, 0, 0}));
}

TEST(CallScreenModel, RouteKinds)
{
    // Running over allCases covers a newly listed kind too: its raw text has to lead back to the
    // same kind through both functions.
    for (RouteKind kind : allCases<RouteKind>) {
        EXPECT_EQ(fromRawValue<RouteKind>(rawValue(kind)), kind);
        EXPECT_EQ(routeKindFromType(rawValue(kind)), kind);
    }
    // The two lookups differ on unknown text: routeKindFromType falls back to receiver, while
    // fromRawValue returns nothing and also rejects the capitalised spelling.
    EXPECT_EQ(routeKindFromType(u"usb"), RouteKind::receiver);
    EXPECT_EQ(routeKindFromType(u""), RouteKind::receiver);
    EXPECT_EQ(fromRawValue<RouteKind>(u"Speaker"), std::nullopt);
    EXPECT_EQ(fromRawValue<RouteKind>(u"usb"), std::nullopt);
}
