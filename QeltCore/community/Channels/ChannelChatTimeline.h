#pragma once
// A channel shown like a chat: the oldest post on top, older posts loaded above the
// ones on screen without moving them.

#include "Feed/Post.h"
#include "Feed/TimelineAnchor.h"

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>
#include <vector>

namespace qelt::ChannelChatTimeline {

// Oldest first; equal times by id.
std::vector<Post> oldestFirst(std::vector<Post> posts);
// Oldest first by time alone, equal times kept in the given order: the pane's order.
std::vector<Post> byCreation(std::vector<Post> posts);
double restoredOffset(double current, double oldY, double newY, double minimum, double maximum);

} // namespace qelt::ChannelChatTimeline
