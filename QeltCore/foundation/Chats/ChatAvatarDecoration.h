#pragma once
// What a chat-list row's avatar wears: an online halo for a direct chat whose peer is
// online, a badge for a group, and their colours on the row's background.

#include "Appearance/Palette.h"
#include "Appearance/RGBAColor.h"
#include "Chats/ChatSummary.h"

#include <QtCore/QSet>
#include <QtCore/QString>

namespace qelt {

struct ChatAvatarDecoration {
    static constexpr double haloSpread = 7; // beyond the avatar's edge, in points
    static constexpr double haloPeakAlpha = 0.58;
    static constexpr double haloOuterAlpha = 0.3;
    static constexpr double groupBadgeSize = 20;

    bool showsOnlineHalo = false;
    bool showsGroupBadge = false;

    // The halo only for a direct chat with an unblocked peer who is online; the badge for
    // groups and families.
    static ChatAvatarDecoration of(const ChatSummary& chat, const QSet<QString>& onlinePeerIDs);

    friend bool operator==(const ChatAvatarDecoration&, const ChatAvatarDecoration&) = default;
};

struct ChatAvatarDecorationColors {
    RGBAColor halo;
    RGBAColor groupBadge;
    RGBAColor onGroupBadge;
    RGBAColor separator; // the row's own background

    // selected: the highlighted row, whose background leans toward the primary colour.
    static ChatAvatarDecorationColors of(const Palette& palette, bool selected);

    friend bool operator==(const ChatAvatarDecorationColors&, const ChatAvatarDecorationColors&) = default;
};

} // namespace qelt
