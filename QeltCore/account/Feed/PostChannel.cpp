/*
 * Reads and writes the channel summary and media items of a channel post, and turns a media text
 * into an address to load from. Reading an item keeps its address as sent; whether that address is
 * acceptable is decided only by ChannelMediaURL::resolve. It takes either a full address or a path
 * under the upload area, which is checked in decoded form but placed on the base address in its
 * original escaped form.
 */
#include "Feed/PostChannel.h"

#include "Api/AppConfig.h"
#include "Api/SecureAddress.h"
#include "Feed/PostMedia.h"



namespace qelt {

namespace {

// Off only when the value reads as false. A missing value, or one boolValue() cannot read, means
// on.
bool switchOf(const JSONValue& value)
{
    if (value.kind() == JSONValue::Kind::Bool)
        return *value.boolValue();
    if (const std::optional<bool> b = value.boolValue())
        return *b;
    return true;
}

} // namespace

std::optional<PostChannel> PostChannel::fromJSON(const JSONValue* json)
{
    if (!json || !json->object())
        return std::nullopt;
    const std::optional<QString> id = (*json)["id"].nonEmptyString();
    if (!id)
        return std::nullopt;
    PostChannel channel;
    channel.id = *id;
    channel.name = (*json)["name"].stringValue().value_or(QString());
    channel.avatarUrl = (*json)["avatarUrl"].nonEmptyString();
    channel.likesEnabled = switchOf((*json)["likesEnabled"]);
    channel.commentsEnabled = switchOf((*json)["commentsEnabled"]);
    return channel;
}

// Both switches are written even when off, because a missing key would read back as on.
JSONValue PostChannel::jsonValue() const
{
    return JSONValue::object({{QStringLiteral("id"), id},
                              {QStringLiteral("name"), name},
                              {QStringLiteral("avatarUrl"), avatarUrl ? JSONValue(*avatarUrl) : JSONValue()},
                              {QStringLiteral("likesEnabled"), likesEnabled},
                              {QStringLiteral("commentsEnabled"), commentsEnabled}});
}

std::optional<ChannelMedia> ChannelMedia::fromJSON(const JSONValue& json)
{
    if (!json.object())
        return std::nullopt;
    const std::optional<QString> kind = json["kind"].stringValue();
    // The match is exact, letter case included, so "Image" is refused along with unknown kinds.
    if (!kind
        || (*kind != QLatin1String("image") && *kind != QLatin1String("video") && *kind != QLatin1String("photo")))
        return std::nullopt;
    const std::optional<QString> url = json["url"].nonEmptyString();
    if (!url)
        return std::nullopt;
    ChannelMedia media;
    media.kind = *kind;
    media.url = *url;
    media.thumbUrl = json["thumbUrl"].nonEmptyString();
    media.width = PostMedia::dimension(json["width"]);
    media.height = PostMedia::dimension(json["height"]);
    media.durationMs = PostMedia::dimension(json["durationMs"]);
    return media;
}

JSONValue ChannelMedia::jsonValue() const
{
    // Unset optional fields are left out here instead of being written as null.
    std::vector<JSONObject::Member> members{{QStringLiteral("kind"), kind}, {QStringLiteral("url"), url}};
    if (thumbUrl)
        members.emplace_back(QStringLiteral("thumbUrl"), *thumbUrl);
    if (width)
        members.emplace_back(QStringLiteral("width"), *width);
    if (height)
        members.emplace_back(QStringLiteral("height"), *height);
    if (durationMs)
        members.emplace_back(QStringLiteral("durationMs"), *durationMs);
    return JSONValue(JSONObject(std::move(members)));
}

// A value that is no array gives an empty list and no error, since a post may have no media.
std::vector<ChannelMedia> ChannelMedia::list(const JSONValue& media)
{
    std::vector<ChannelMedia> items;
    if (const JSONArray* array = media.array()) {
        for (const JSONValue& element : *array) {
            if (std::optional<ChannelMedia> item = fromJSON(element))
                items.push_back(std::move(*item));
        }
    }
    return items;
}

namespace {

// The format category catches invisible characters that are not spaces, such as the zero-width
// joiner U+200D or the direction override U+202E.
bool isSpaceOrControl(char32_t scalar)
{
    const QChar::Category category = QChar::category(scalar);
    return QChar::isSpace(scalar) || category == QChar::Other_Control || category == QChar::Other_Format
        || category == QChar::Separator_Line || category == QChar::Separator_Paragraph;
}

bool hasSpaceOrControl(QStringView text)
{
    // Goes by whole code points: a character stored as a surrogate pair would otherwise be judged
    // by its halves, which have a category of their own.
    for (char32_t scalar : text.toUcs4()) {
        if (isSpaceOrControl(scalar))
            return true;
    }
    return false;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Each "%" needs two hex digits after it: "%2F" passes, while "%zz" and a trailing "%2" fail.
bool escapesAreWhole(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
            return false;
        // Steps over the two digits just checked.
        i += 2;
    }
    return true;
}

// The closing slash matters: without it "/uploadsX/a.jpg" would also match.
const QString uploadsPrefix = QStringLiteral("/uploads/");

} // namespace

bool ChannelMediaURL::isHTTPS(const QUrl& url)
{
    return SecureAddress::isMediaAddress(url);
}

std::optional<QUrl> ChannelMediaURL::resolve(const std::optional<QString>& reference, QStringView baseURL)
{
    if (!reference || reference->isEmpty())
        return std::nullopt;
    const QString& text = *reference;
    if (hasSpaceOrControl(text) || text.contains(u'\\') || !escapesAreWhole(text))
        return std::nullopt;
    // Anything outside the upload prefix must be a complete address. A relative "photos/a.jpg" or
    // a "//host/a.jpg" has no scheme and is refused.
    if (!text.startsWith(uploadsPrefix)) {
        const QUrl absolute(text, QUrl::StrictMode);
        if (!isHTTPS(absolute))
            return std::nullopt;
        return absolute;
    }
    QUrl result(baseURL.toString(), QUrl::StrictMode);
    if (!isHTTPS(result))
        return std::nullopt;
    const QUrl relative(text, QUrl::StrictMode);
    // The reference may bring a path and a query, nothing more; "/uploads/a.jpg#x" is refused for
    // its fragment.
    if (!relative.isValid() || !relative.scheme().isEmpty() || relative.hasFragment()
        || !relative.host(QUrl::FullyEncoded).isEmpty())
        return std::nullopt;
    // The decoded path is checked, so an escaped "." or ".." or a twice-escaped "%"
    // cannot climb out of the upload area.
    const QByteArray rawPath = text.left(text.indexOf(u'?')).toUtf8();
    const QByteArray decodedBytes = QByteArray::fromPercentEncoding(rawPath);
    const QString decoded = QString::fromUtf8(decodedBytes);
    // The round trip through UTF-8 exposes bytes that are not valid text: "%FF" decodes to a
    // replacement character, whose bytes differ. The bare prefix is refused because it names no
    // file.
    if (decoded.toUtf8() != decodedBytes || !decoded.startsWith(uploadsPrefix) || decoded == uploadsPrefix
        || decoded.contains(u'\\') || decoded.contains(u'%'))
        return std::nullopt;
    // Whole segments are compared, so "/uploads/%2e%2e/x" is refused as "/uploads/../x", while a
    // name like "..a" passes.
    for (QStringView segment : QStringView(decoded).split(u'/')) {
        if (segment == u"." || segment == u"..")
            return std::nullopt;
    }
    result.setPath(QString::fromUtf8(rawPath), QUrl::TolerantMode);
    // The query comes from the reference alone; without one, any query of the base is cleared.
    if (relative.hasQuery())
        result.setQuery(relative.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    else
        result.setQuery(QString());
    result.setFragment(QString());
    // Checks the assembled address once more, since it changed after the base was accepted.
    if (!isHTTPS(result))
        return std::nullopt;
    return result;
}

std::optional<QUrl> ChannelMediaURL::resolve(const std::optional<QString>& reference)
{
    const QString base = AppConfig::apiBaseURL();
    // A configured address that does not parse refuses every reference, including absolute ones,
    // which the other overload accepts without looking at the base.
    if (!QUrl(base, QUrl::StrictMode).isValid())
        return std::nullopt;
    return resolve(reference, base);
}

} // namespace qelt
