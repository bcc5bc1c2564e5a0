#pragma once
// Cards for video links in a message's text: at most three distinct videos, in the order
// found. The card is still, a dark frame with a play mark and the address; pressing it
// opens the video in the browser (no web engine per row).

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <vector>

namespace qelt {

struct VideoLink {
    QString videoID;
    // "https://www.youtube.com/watch?v=" + videoID.
    QUrl canonicalURL() const;
    friend bool operator==(const VideoLink&, const VideoLink&) = default;
};

namespace VideoLinks {
inline constexpr qsizetype maxTextBytes = 65536;
inline constexpr int maxLinks = 3;
inline constexpr double maxCardWidth = 280, captionHeight = 24;
inline const QString caption = QStringLiteral("YouTube");
// None for a text over 65536 UTF-8 bytes or holding "<" or ">"; otherwise the words
// (split at white space, trimmed of "()[],.!") that name a video on youtube.com,
// m.youtube.com, www.youtube.com or youtu.be, without repeats, at most three.
std::vector<VideoLink> extract(const QString& text);
// The video's identifier in one word; empty when the word names none.
QString videoIdOf(const QString& word);
} // namespace VideoLinks

} // namespace qelt
