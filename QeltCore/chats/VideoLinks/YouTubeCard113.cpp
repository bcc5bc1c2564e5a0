#include "VideoLinks/YouTubeCard113.h"

#include "Api/AppConfig.h"
#include "Api/ByteClasses.h"

#include <QtCore/QTextBoundaryFinder>

#include <cmath>

namespace qelt {

namespace {

constexpr double referenceOffsetSeconds = 978'307'200; // 2001-01-01 in Unix seconds

// Counts characters as a reader sees them: the finder starts at 0 and steps from boundary to
// boundary until it returns -1, so "ab" gives 2, an "e" with a combining accent gives 1 and an
// empty text gives 0.
int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isLoopbackHost(const QString& host)
{
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

} // namespace

const YouTubeSite113& YouTubeSite113::standard()
{
    static const YouTubeSite113 site;
    return site;
}

std::optional<YouTubeSite113> YouTubeSite113::standIn(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || !isLoopbackHost(url.host())
        || !url.userInfo().isEmpty())
        return std::nullopt;
    YouTubeSite113 site;
    QUrl endpoint = url;
    endpoint.setPath(QStringLiteral("/oembed"));
    site.oembedEndpoint = endpoint;
    site.thumbnailScheme = url.scheme();
    site.thumbnailHost = url.host();
    site.thumbnailPort = url.port();
    return site;
}

const YouTubeSite113& YouTubeSite113::current()
{
    // The environment is read at the first call and the result kept for the life of the process;
    // setting the variable later changes nothing. An address that standIn refuses falls back to
    // the real site.
    static const YouTubeSite113 site = [] {
        const QString address = qEnvironmentVariable("QELT_VIDEO_SITE_URL");
        if (!address.isEmpty()) {
            if (std::optional<YouTubeSite113> standIn = YouTubeSite113::standIn(address))
                return *standIn;
        }
        return YouTubeSite113();
    }();
    return site;
}

double YouTubeCards113::referenceSeconds(Date date)
{
    return double(date.microsecondsSinceEpoch) / 1e6 - referenceOffsetSeconds;
}

Date YouTubeCards113::fromReferenceSeconds(double seconds)
{
    return Date::fromMicroseconds(qint64(std::llround((seconds + referenceOffsetSeconds) * 1e6)));
}

bool YouTubeCards113::isVideoID(QStringView text)
{
    return text.size() == 11 && !containsNonTokenByte(text);
}

JSONValue YouTubeCard113::jsonValue() const
{
    std::vector<JSONObject::Member> members{
        {QStringLiteral("videoID"), videoID},
        {QStringLiteral("title"), title},
        {QStringLiteral("fetchedAt"), YouTubeCards113::referenceSeconds(fetchedAt)},
    };
    // Absent optionals leave their key out instead of writing null; fromJSON takes both for none.
    if (thumbnailURL)
        members.emplace_back(QStringLiteral("thumbnailURL"), thumbnailURL->toString(QUrl::FullyEncoded));
    if (thumbnailData)
        members.emplace_back(QStringLiteral("thumbnailData"), QString::fromLatin1(thumbnailData->toBase64()));
    return JSONValue(JSONObject(std::move(members)));
}

std::optional<YouTubeCard113> YouTubeCard113::fromJSON(const JSONValue& json)
{
    const JSONValue& id = json["videoID"];
    const JSONValue& title = json["title"];
    const JSONValue& fetched = json["fetchedAt"];
    if (id.kind() != JSONValue::Kind::String || title.kind() != JSONValue::Kind::String)
        return std::nullopt;
    if (fetched.kind() != JSONValue::Kind::Int && fetched.kind() != JSONValue::Kind::Double)
        return std::nullopt;
    YouTubeCard113 card;
    card.videoID = *id.stringValue();
    card.title = *title.stringValue();
    card.fetchedAt = YouTubeCards113::fromReferenceSeconds(*fetched.doubleValue());
    const JSONValue& url = json["thumbnailURL"];
    if (!url.isNull()) {
        if (url.kind() != JSONValue::Kind::String)
            return std::nullopt;
        const QUrl parsed(*url.stringValue(), QUrl::StrictMode);
        // A relative address is still an address: the card reads, and the rules refuse it.
        if (!parsed.isValid())
            return std::nullopt;
        card.thumbnailURL = parsed;
    }
    const JSONValue& data = json["thumbnailData"];
    if (!data.isNull()) {
        if (data.kind() != JSONValue::Kind::String)
            return std::nullopt;
        // One bad character stops the decoding and refuses the card, where a lenient decoder would
        // skip it and yield other bytes.
        const auto decoded = QByteArray::fromBase64Encoding(data.stringValue()->toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        card.thumbnailData = *decoded;
    }
    return card;
}

bool YouTubeCards113::isValidThumbnailURL(const QUrl& url, const QString& videoID, const YouTubeSite113& site)
{
    if (!url.isValid() || url.isRelative())
        return false;
    if (url.scheme() != site.thumbnailScheme)
        return false;
    if (url.host() != site.thumbnailHost)
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return false;
    // Ports are compared as given: with -1 expected, an address that spells out ":443" is refused
    // though it reaches the same place.
    if (url.port() != site.thumbnailPort)
        return false;
    if (url.hasQuery() || url.hasFragment())
        return false;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (text.contains(u'%'))
        return false;
    QString origin = site.thumbnailScheme + QStringLiteral("://") + site.thumbnailHost;
    if (site.thumbnailPort >= 0)
        origin += u':' + QString::number(site.thumbnailPort);
    if (!text.startsWith(origin + u'/'))
        return false;
    const QString path = url.path(QUrl::FullyEncoded);
    // With the id "abcdefghijk" the accepted paths are "/vi/abcdefghijk/default.jpg" and the same
    // with the other four names, so the picture belongs to the card's own video.
    for (const char* name : {"default", "mqdefault", "hqdefault", "sddefault", "maxresdefault"}) {
        if (path == QStringLiteral("/vi/") + videoID + u'/' + QLatin1String(name) + QStringLiteral(".jpg"))
            return true;
    }
    return false;
}

bool YouTubeCards113::isValidThumbnailAddress(const QString& text, const QString& videoID, const YouTubeSite113& site)
{
    QString origin = site.thumbnailScheme + QStringLiteral("://") + site.thumbnailHost;
    if (site.thumbnailPort >= 0)
        origin += u':' + QString::number(site.thumbnailPort);
    if (text.contains(u'%') || !text.startsWith(origin + u'/'))
        return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded) == text && isValidThumbnailURL(url, videoID, site);
}

// Looks at the size and the markers, FF D8 FF at the start and FF D9 at the end, without decoding
// the picture. The two may share a byte: FF D8 FF D9 passes at the minimum of four bytes.
bool YouTubeCards113::isValidThumbnailJPEG(const QByteArray& data)
{
    if (data.size() < 4 || data.size() > YouTubeCard113::maxThumbnailBytes)
        return false;
    const auto byte = [&](qsizetype i) { return quint8(data.at(i)); };
    return byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF && byte(data.size() - 2) == 0xFF
        && byte(data.size() - 1) == 0xD9;
}

bool YouTubeCards113::isValidCard(const YouTubeCard113& card, Date now, const YouTubeSite113& site)
{
    if (card.videoID.toUtf8().size() != 11 || containsNonTokenByte(card.videoID))
        return false;
    if (card.title.trimmed().isEmpty())
        return false;
    // Both limits are needed: one visible character can be built from many code points, so 512 of
    // them could take far more than 2048 bytes.
    if (graphemeCount(card.title) > 512 || card.title.toUtf8().size() > 2048)
        return false;
    if (card.title.contains(u'<') || card.title.contains(u'>'))
        return false;
    if (containsControlCharacters(card.title))
        return false;
    // Age 0 passes, a fetch time in the future does not, and neither does an age of exactly
    // 2,592,000 s (30 days). The product is about 2.6e12, hence the 64-bit type.
    const qint64 ageMicros = now.microsecondsSinceEpoch - card.fetchedAt.microsecondsSinceEpoch;
    if (ageMicros < 0 || ageMicros >= qint64(YouTubeCard113::lifetimeSeconds) * 1'000'000)
        return false;
    // A picture needs an address, but an address without a picture is a valid card: the picture
    // may have failed to load.
    if (!card.thumbnailURL) {
        if (card.thumbnailData)
            return false;
    } else if (!isValidThumbnailURL(*card.thumbnailURL, card.videoID, site)) {
        return false;
    }
    if (card.thumbnailData && !isValidThumbnailJPEG(*card.thumbnailData))
        return false;
    return true;
}

} // namespace qelt
