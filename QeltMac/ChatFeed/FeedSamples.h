#pragma once
// Made-up conversations for the screenshot program and the benchmarks.

#include "Chats/ChatMessage.h"

#include <vector>

namespace qelt::FeedSamples {

inline const QString me = QStringLiteral("u-me");
inline const QString peer = QStringLiteral("u-anna");

// A short conversation over three days ending at `now`: replies, reactions, a forward,
// an edited message, an emoji-only one and a missed and an answered call.
std::vector<ChatMessage> conversation(Date now);
// Photos, an album, a video, a voice message, files and a contact card, with a reply to
// a photo and a video link; attachment addresses start with "sample:" and name the picture's hue.
std::vector<ChatMessage> media(Date now);
// `count` text messages of 10 to 410 characters, alternating senders in runs, one
// every three minutes up to `now`; every tenth with a reaction, every seventh a reply.
std::vector<ChatMessage> history(int count, Date now);

} // namespace qelt::FeedSamples
