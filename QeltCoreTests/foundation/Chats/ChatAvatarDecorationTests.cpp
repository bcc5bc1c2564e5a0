/*
 * Exercises the choice of mark on a chat's avatar and the colours it is painted with. A table of
 * chat summaries, differing in type, peer and blocked flag, runs against one set of online ids;
 * palettes then go through the colour entry point for plain and selected rows. Expected colours
 * come partly from the contrast and accent helpers, so those must agree with the decoration for a
 * given row background.
 */
#include "Chats/ChatAvatarDecoration.h"

#include "Appearance/ChatAccents.h"

#include <gtest/gtest.h>

namespace qelt {

TEST(ChatAvatarDecoration, HaloForOnlineDirectPeersAndBadgeForGroups)
{
    const auto chat = [](QString type, std::optional<QString> peer, bool blocked = false) {
        ChatSummary c;
        c.id = QStringLiteral("c1");
        c.type = std::move(type);
        c.peerId = std::move(peer);
        c.peerBlocked = blocked;
        return c;
    };
    // The set itself contains an empty id, so the empty peer case stays without a halo only if
    // that id is refused regardless of the lookup.
    const QSet<QString> online{QStringLiteral("u2"), QString()};
    // The type decides before the peer does: the group row names u2, who is online, and still gets
    // a badge and no halo. Matching is case-sensitive, so "Group" gets neither mark.
    const struct {
        const char* what;
        ChatSummary chat;
        bool halo;
        bool badge;
    } cases[] = {
        {"online peer", chat("direct", QStringLiteral("u2")), true, false},
        {"offline peer", chat("direct", QStringLiteral("u3")), false, false},
        {"blocked online peer", chat("direct", QStringLiteral("u2"), true), false, false},
        {"empty peer", chat("direct", QString()), false, false},
        {"no peer", chat("direct", std::nullopt), false, false},
        {"group", chat("group", QStringLiteral("u2")), false, true},
        {"family", chat("family", std::nullopt), false, true},
        {"Group", chat("Group", std::nullopt), false, false},
        {"channel", chat("channel", std::nullopt), false, false},
    };
    for (const auto& c : cases) {
        const ChatAvatarDecoration d = ChatAvatarDecoration::of(c.chat, online);
        EXPECT_EQ(d.showsOnlineHalo, c.halo) << c.what;
        EXPECT_EQ(d.showsGroupBadge, c.badge) << c.what;
    }
}

TEST(ChatAvatarDecorationColors, FollowTheRowBackground)
{
    Palette palette = Palette::lightDefault();
    // Half-transparent white: a plain row's separator keeps the alpha, while the halo must still
    // reach a contrast of 3 against opaque white.
    palette.background = RGBAColor{1, 1, 1, 0.5};
    const ChatAvatarDecorationColors plain = ChatAvatarDecorationColors::of(palette, false);
    EXPECT_EQ(plain.separator, palette.background);
    EXPECT_EQ(plain.halo, accentForContrast(hslToRGB(145, 0.52, 0.40), palette.background, 3.0));
    EXPECT_GE(plain.halo.contrastRatio(RGBAColor{1, 1, 1, 1}), 3.0);
    const ChatAccents accents = ChatAccents::of(palette, palette.background);
    EXPECT_EQ(plain.groupBadge, accents.unread);
    EXPECT_EQ(plain.onGroupBadge, accents.onUnread);

    // A transparent primary leaves the selected row's background as it is, made opaque.
    palette.primary.a = 0;
    EXPECT_EQ(ChatAvatarDecorationColors::of(palette, true).separator, (RGBAColor{1, 1, 1, 1}));

    // Selected rows lean 16 % toward the primary colour.
    Palette dark = Palette::darkDefault();
    dark.background = RGBAColor{0, 0, 0, 1};
    dark.primary = RGBAColor{1, 0.5, 0, 1};
    const ChatAvatarDecorationColors selected = ChatAvatarDecorationColors::of(dark, true);
    // Over black the mix is 16 % of each primary channel: 0.16 × 1 = 0.16, 0.16 × 0.5 = 0.08 and
    // 0.16 × 0 = 0.
    EXPECT_NEAR(selected.separator.r, 0.16, 1e-9);
    EXPECT_NEAR(selected.separator.g, 0.08, 1e-9);
    EXPECT_NEAR(selected.separator.b, 0, 1e-9);
    // On a dark row the halo starts lighter; a start that already reads is kept as it is.
    const RGBAColor start = hslToRGB(145, 0.52, 0.64);
    // Precondition for the next check: the starting green must clear the 3.0 limit with a little
    // room, or an adjusted halo would be legitimate and the equality meaningless.
    ASSERT_GE(start.contrastRatio(selected.separator), 3.05);
    EXPECT_EQ(selected.halo, start);
}

} // namespace qelt
