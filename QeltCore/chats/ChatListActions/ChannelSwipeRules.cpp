/*
 * Derives a channel row's swipe actions from three facts about the channel: subscribed, pinned and
 * muted, plus whether the user owns it. The leading and trailing lists are built afresh on each
 * call, and the permission check searches those same lists, so what is offered and what is allowed
 * can't drift apart.
 */
#include "ChatListActions/ChannelSwipeRules.h"

#include <algorithm>

namespace qelt {

QString rawValue(ChannelSwipeAction action)
{
    switch (action) {
    case ChannelSwipeAction::pin: return QStringLiteral("pin");
    case ChannelSwipeAction::unpin: return QStringLiteral("unpin");
    case ChannelSwipeAction::mute: return QStringLiteral("mute");
    case ChannelSwipeAction::unmute: return QStringLiteral("unmute");
    case ChannelSwipeAction::leave: return QStringLiteral("leave");
    }
    // Reached only by a value outside the enum; the result is then a null string.
    return {};
}

QString title(ChannelSwipeAction action)
{
    switch (action) {
    case ChannelSwipeAction::pin: return QStringLiteral("Закрепить");
    case ChannelSwipeAction::unpin: return QStringLiteral("Открепить");
    case ChannelSwipeAction::mute: return QStringLiteral("Без звука");
    case ChannelSwipeAction::unmute: return QStringLiteral("Со звуком");
    case ChannelSwipeAction::leave: return QStringLiteral("Покинуть канал");
    }
    return {};
}

template <>
std::optional<ChannelSwipeAction> fromRawValue<ChannelSwipeAction>(QStringView raw)
{
    return caseWithRawValue<ChannelSwipeAction>(raw);
}

std::vector<ChannelSwipeAction> ChannelSwipeRules::leading(const VamoChannel& channel)
{
    if (!channel.subscribed)
        return {};
    // Offers the opposite of the current state, so a pinned channel gets unpin and never both.
    return {channel.pinned ? ChannelSwipeAction::unpin : ChannelSwipeAction::pin};
}

std::vector<ChannelSwipeAction> ChannelSwipeRules::trailing(const VamoChannel& channel)
{
    if (!channel.subscribed)
        return {};
    std::vector<ChannelSwipeAction> actions{channel.muted ? ChannelSwipeAction::unmute : ChannelSwipeAction::mute};
    // An owner can't leave from here: a muted channel of one's own gives just unmute, while an
    // unmuted one of somebody else gives mute, then leave.
    if (!channel.owner())
        actions.push_back(ChannelSwipeAction::leave);
    return actions;
}

bool ChannelSwipeRules::allows(ChannelSwipeAction action, const VamoChannel& channel)
{
    // Judges by the channel as passed in, so pin is refused for a channel already pinned, and
    // everything is refused without a subscription.
    const auto lead = leading(channel);
    const auto trail = trailing(channel);
    return std::find(lead.begin(), lead.end(), action) != lead.end()
        || std::find(trail.begin(), trail.end(), action) != trail.end();
}

} // namespace qelt
