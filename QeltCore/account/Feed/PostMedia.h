#pragma once
// The photos of a post's loosely typed media value, and the one rule that turns a
// server's media address into an absolute web address.

#include "Values/JSONValue.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

namespace qelt {

struct PostPhoto {
    QString url; // as the server gave it, trimmed; may be a server path
    std::optional<qint64> width;
    std::optional<qint64> height;

    std::optional<double> aspectRatio() const;
    std::optional<QUrl> resolvedURL() const;

    friend bool operator==(const PostPhoto&, const PostPhoto&) = default;
};

namespace PostMedia {
// The photos of a media value in its order: an array, or any other value read as a
// one-element array.
std::vector<PostPhoto> photos(const JSONValue& media);
// A server path ("/…", not "//…") joined to the server's base address, or an absolute
// http/https address with a host and no user information; the scheme in lower case.
// None for anything else.
std::optional<QUrl> resolveURL(QStringView address);
// The same against a given base address (the server's, without "/api").
std::optional<QUrl> resolveURL(QStringView address, QStringView baseURL);
// A declared size: a number, or a text that is a whole C-locale decimal number once
// spaces and tabs are trimmed; finite, above 0 and below 2^63, truncated toward zero.
std::optional<qint64> dimension(const JSONValue& value);
// Whether the address, before any "?" or "#", ends in a picture's file extension.
bool isImageLike(QStringView address);
} // namespace PostMedia

} // namespace qelt
