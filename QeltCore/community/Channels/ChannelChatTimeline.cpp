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

double restoredOffset(double current, double oldY, double newY, double minimum, double maximum)
{
    const double upper = std::max(minimum, maximum);
    return std::min(std::max(current + newY - oldY, minimum), upper);
}

} // namespace qelt::ChannelChatTimeline
