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
// `count` messages with attachments, one every three minutes up to `now`, in turn: an
// album of two to seven photos, a video with its duration, a voice message with its
// waveform, one or two files, a photo with a caption; `pending` of them, spread over the
// newest ten times as many, are still being sent from this computer (a photo, a video
// and a document each). Picture addresses are "sample:<hue>" or "file://" ones.
std::vector<ChatMessage> attachmentHistory(int count, Date now, int pending);

} // namespace qelt::FeedSamples
