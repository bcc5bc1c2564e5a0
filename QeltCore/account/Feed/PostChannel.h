#pragma once
// What a channel post carries of its channel: the summary, its media items and the
// addresses they load from.

#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

namespace qelt {

struct PostChannel {
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    bool likesEnabled = true;
    bool commentsEnabled = true;

    // None unless an object with a non-empty "id"; the two switches are on when missing.
    static std::optional<PostChannel> fromJSON(const JSONValue* json);
    JSONValue jsonValue() const;

    friend bool operator==(const PostChannel&, const PostChannel&) = default;
};

// One media item of a channel post.
struct ChannelMedia {
    QString kind; // "image" or "video"; "photo" as the composer sends photos
    QString url;  // as the server sends it
    std::optional<QString> thumbUrl;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;

    // The item's identity in lists: the kind and the address joined by ":".
    QString id() const { return kind + u':' + url; }
    bool isVideo() const { return kind == QLatin1String("video"); }
    JSONValue jsonValue() const;

    // None unless "kind" is "image", "video" or "photo" (a photo as the composer
    // publishes it, kept as sent) and "url" a non-empty text.
    static std::optional<ChannelMedia> fromJSON(const JSONValue& json);
    // The items of a media array that read, in order; none for any other value.
    static std::vector<ChannelMedia> list(const JSONValue& media);

    friend bool operator==(const ChannelMedia&, const ChannelMedia&) = default;
};

namespace ChannelMediaURL {
// An address media may be fetched from: https (plain http only to this machine, as for
// the server address), a plain host, no user, password or fragment, a usable port.
bool isHTTPS(const QUrl& url);
// The absolute address of a media text: an acceptable absolute address as it stands,
// or a path under "/uploads/" on the base's scheme, host and port; anything that could
// name another scheme, host or a path outside the upload area is refused.
std::optional<QUrl> resolve(const std::optional<QString>& reference, QStringView baseURL);
// The same against the configured server address.
std::optional<QUrl> resolve(const std::optional<QString>& reference);
} // namespace ChannelMediaURL

} // namespace qelt
