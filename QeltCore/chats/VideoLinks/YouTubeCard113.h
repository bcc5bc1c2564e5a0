#pragma once
// The card of a video link: the video's id, title and thumbnail with the time they
// were fetched, and the three rules every card passes before it is used, kept or read
// back: a fixed-length id, a title without markup or control characters, a thumbnail
// address of one exact form on the thumbnail host, and a bounded JPEG.

#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

// Where the video site lives. The program's own is the real site; the demo and tests
// point it at a stand-in on this machine (only a loopback address is taken).
struct YouTubeSite113 {
    QString webHost = QStringLiteral("www.youtube.com");
    // The metadata endpoint; its scheme, host and port.
    QUrl oembedEndpoint = QUrl(QStringLiteral("https://www.youtube.com/oembed"));
    QString thumbnailScheme = QStringLiteral("https");
    QString thumbnailHost = QStringLiteral("i.ytimg.com");
    int thumbnailPort = -1;

    static const YouTubeSite113& standard();
    // The standard site, or the stand-in named by QELT_VIDEO_SITE_URL when that is a
    // loopback address ("http://127.0.0.1:4100": endpoint "/oembed", pictures under "/vi/").
    static const YouTubeSite113& current();
    static std::optional<YouTubeSite113> standIn(const QString& address);
};

struct YouTubeCard113 {
    static constexpr double lifetimeSeconds = 2'592'000;
    static constexpr qsizetype maxThumbnailBytes = 262'144;

    QString videoID;
    QString title;
    std::optional<QUrl> thumbnailURL;
    std::optional<QByteArray> thumbnailData;
    Date fetchedAt;

    // The snapshot file's form: "fetchedAt" in seconds since 2001-01-01 UTC.
    JSONValue jsonValue() const;
    // None for a missing required key, a wrong type or a thumbnail address that is no URL.
    static std::optional<YouTubeCard113> fromJSON(const JSONValue& json);

    friend bool operator==(const YouTubeCard113&, const YouTubeCard113&) = default;
};

namespace YouTubeCards113 {
bool isValidCard(const YouTubeCard113& card, Date now, const YouTubeSite113& site = YouTubeSite113::current());
bool isValidThumbnailURL(const QUrl& url, const QString& videoID,
                         const YouTubeSite113& site = YouTubeSite113::current());
// The same for an address as written: scheme and host are compared as written, and an
// escape anywhere refuses it (a parsed URL has lost both).
bool isValidThumbnailAddress(const QString& text, const QString& videoID,
                             const YouTubeSite113& site = YouTubeSite113::current());
bool isValidThumbnailJPEG(const QByteArray& data);
// Seconds since 2001-01-01 00:00:00 UTC, the snapshot's time form.
double referenceSeconds(Date date);
Date fromReferenceSeconds(double seconds);
// An id of 11 token bytes.
bool isVideoID(QStringView text);
} // namespace YouTubeCards113

} // namespace qelt
