#pragma once
// Links to videos on the video site found in free text, each reduced to the video's
// 11-character id: only whole links of a few known shapes with a small set of query
// parameters count; and the fetch of a video's title and thumbnail through the site's
// oEmbed endpoint, with bounded, exact checks of every answer. Anything else gives no
// link or no card, never an error.

#include "Api/CancelToken.h"
#include "VideoLinks/YouTubeCard113.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace qelt {

struct YouTubeLink113 {
    static constexpr qsizetype maxTextBytes = 65536;
    static constexpr int maxLinks = 3;

    QString videoID;

    // "https://www.youtube.com/watch?v=<id>".
    QUrl canonicalURL() const;
    // At most three, in the order they first appear, each video once; none for a text
    // over 65,536 UTF-8 bytes or holding "<" or ">".
    static std::vector<YouTubeLink113> extract(const QString& text);
    // The id one whitespace-free word names, or none.
    static std::optional<QString> videoIDFromToken(QStringView token);

    friend bool operator==(const YouTubeLink113& a, const YouTubeLink113& b) { return a.videoID == b.videoID; }
};

namespace YouTubeMetadata113 {
inline constexpr qsizetype maxAnswerBytes = 16384;
inline constexpr int timeoutMs = 5000;

// GET with no cache, cookies, credentials or redirects, 5 s; the body only for status
// 200 with exactly the expected media type, within the limit (declared and counted).
QCoro::Task<std::optional<QByteArray>> boundedGet(QUrl url, qsizetype limit, QByteArray accept,
                                                  CancelToken cancel = {});
// The card an oEmbed answer describes, or none.
std::optional<YouTubeCard113> cardFromJSON(const QByteArray& body, const QString& videoID, Date now,
                                           const YouTubeSite113& site = YouTubeSite113::current());
// Never throws: every failure, cancellation included, gives none.
QCoro::Task<std::optional<YouTubeCard113>> fetch(YouTubeLink113 link, CancelToken cancel = {},
                                                 std::function<Date()> now = {},
                                                 const YouTubeSite113* site = nullptr);
} // namespace YouTubeMetadata113

} // namespace qelt
