/*
 * Derives what a channel's row in the chat list shows and offers: its preview text, its activity
 * date and its swipe actions. The swipe rules depend on the channel's subscription, pinned, muted
 * and role values, and title() gives the label of an action.
 */
#include "ChatListPane/ChatListChannels.h"

namespace qelt {

QString ListChannel::preview() const
{
    // A last post with empty text gives an empty preview, not the fallback. Without a post, the
    // slug "news" gives "Канал · @news".
    if (lastPost)
        return lastPost->text;
    return QStringLiteral("Канал · @") + slug;
}

std::optional<Date> ListChannel::activity() const
{
    if (lastPost && lastPost->createdAt)
        return lastPost->createdAt;
    return createdAt;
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

std::vector<ChannelSwipeAction> ChannelSwipeRules::leading(const ListChannel& channel)
{
    if (!channel.subscribed)
        return {};
    return {channel.pinned ? ChannelSwipeAction::unpin : ChannelSwipeAction::pin};
}

std::vector<ChannelSwipeAction> ChannelSwipeRules::trailing(const ListChannel& channel)
{
    if (!channel.subscribed)
        return {};
    // The mute toggle comes first and leaving second. An unmuted subscriber who is not the owner
    // gets mute and leave; a muted owner gets unmute alone.
    std::vector<ChannelSwipeAction> actions{channel.muted ? ChannelSwipeAction::unmute : ChannelSwipeAction::mute};
    if (channel.role != QStringLiteral("owner"))
        actions.push_back(ChannelSwipeAction::leave);
    return actions;
}

} // namespace qelt
