#pragma once
// A place inside a channel that a link names: the channel, and the post and the
// comment to bring into view.

#include <QtCore/QString>

#include <optional>

namespace qelt {

struct ChannelDestination {
    QString channelId;
    std::optional<QString> postId;
    std::optional<QString> commentId;

    friend bool operator==(const ChannelDestination&, const ChannelDestination&) = default;
};

} // namespace qelt
