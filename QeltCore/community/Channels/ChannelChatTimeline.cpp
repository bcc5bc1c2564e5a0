#include "Channels/ChannelChatTimeline.h"

#include <algorithm>

namespace qelt::ChannelChatTimeline {

std::vector<Post> oldestFirst(std::vector<Post> posts)
{
    std::stable_sort(posts.begin(), posts.end(), [](const Post& a, const Post& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt < b.createdAt;
        return a.id < b.id;
    });
    return posts;
}

std::vector<Post> byCreation(std::vector<Post> posts)
{
    std::stable_sort(posts.begin(), posts.end(), [](const Post& a, const Post& b) { return a.createdAt < b.createdAt; });
    return posts;
}

std::optional<Anchor> anchor(const std::vector<QString>& ids, const QHash<QString, QRectF>& frames, double height)
{
    for (const QString& id : ids) {
        const auto it = frames.find(id);
        if (it == frames.end())
            continue;
        if (it->bottom() > 0 && it->top() < height)
            return Anchor{id, it->top()};
    }
    return std::nullopt;
}

double restoredOffset(double current, double oldY, double newY, double minimum, double maximum)
{
    const double upper = std::max(minimum, maximum);
    return std::min(std::max(current + newY - oldY, minimum), upper);
}

} // namespace qelt::ChannelChatTimeline
