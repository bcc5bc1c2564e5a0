/*
 * Converts between the list's channel value and the swipe rules' one, derives the texts and times
 * a row shows, and runs a channel action without making the caller wait. run() wraps the virtual
 * perform() in a detached coroutine.
 */
#include "ChatListPane/ChatListChannels.h"

#include <QtCore/QPointer>

namespace qelt {

QString ListChannel::preview() const
{
    // A last post with an empty text still wins, giving an empty line instead of the slug.
    if (lastPost)
        return lastPost->text;
    return QStringLiteral("Канал · @") + slug;
}

std::optional<Date> ListChannel::activity() const
{
    // A post without a time counts as none here, so the creation time stands in.
    if (lastPost && lastPost->createdAt)
        return lastPost->createdAt;
    return createdAt;
}

VamoChannel ListChannel::channel() const
{
    VamoChannel out;
    out.id = id;
    out.name = name;
    out.slug = slug;
    out.subscribed = subscribed;
    out.pinned = pinned;
    out.muted = muted;
    out.role = role;
    out.createdAt = createdAt;
    out.avatarUrl = avatarUrl;
    if (lastPost)
        out.lastPost = ChannelLastPost{lastPost->id, lastPost->text, lastPost->createdAt};
    return out;
}

// The reverse of channel(); a field added to one must be added to the other or it is lost on the
// way.
ListChannel ListChannel::of(const VamoChannel& channel)
{
    ListChannel out;
    out.id = channel.id;
    out.name = channel.name;
    out.slug = channel.slug;
    out.subscribed = channel.subscribed;
    out.pinned = channel.pinned;
    out.muted = channel.muted;
    out.role = channel.role;
    out.createdAt = channel.createdAt;
    out.avatarUrl = channel.avatarUrl;
    if (channel.lastPost)
        out.lastPost = ListChannelPost{channel.lastPost->id, channel.lastPost->text, channel.lastPost->createdAt};
    return out;
}

void ChatListChannels::run(ChannelSwipeAction action, QString channelId, QObject* context,
                           std::function<void(std::optional<QString>)> answered)
{
    // Captures nothing: the closure dies when run() returns, while the coroutine's parameters live
    // on in its own frame.
    auto running = [](QPointer<ChatListChannels> self, ChannelSwipeAction action, QString id,
                      QPointer<QObject> context, std::function<void(std::optional<QString>)> answered)
        -> QCoro::Task<void> {
        const std::optional<QString> text = co_await self->perform(action, std::move(id));
        if (self && context && answered)
            answered(text);
    };
    // The dropped task keeps running. If perform() finishes without suspending, answered() is
    // called before run() returns.
    running(QPointer<ChatListChannels>(this), action, std::move(channelId), QPointer<QObject>(context),
            std::move(answered));
}

} // namespace qelt
