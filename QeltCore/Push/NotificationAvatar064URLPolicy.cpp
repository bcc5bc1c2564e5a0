/*
 * Turns a reference from the server into an address that may be fetched, or into none. The
 * constructor fixes the allowed origins, and url() then filters in stages: the raw text, the
 * parsed address, its origin, and its path both decoded and encoded. Each stage relies on the ones
 * before it.
 */
#include "Push/NotificationAvatar064URLPolicy.h"

#include "Api/AppConfig.h"
#include "Values/Trimming.h"

namespace qelt {

namespace {

constexpr qsizetype maxReferenceBytes = 4096;
const QString uploadsPrefix = QStringLiteral("/uploads/");

std::optional<QUrl> originOf(const QUrl& url)
{
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    // The port is -1 when none is written, so an explicit 443 and no port count as two origins.
    origin.setPort(url.port());
    return origin;
}

bool hasRefusedCharacter(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' || c.isSpace() || isTrimmedWhiteSpace(c.unicode()))
            return true;
    }
    return containsControlCharacters(text);
}

} // namespace

NotificationAvatar064URLPolicy::NotificationAvatar064URLPolicy(const QString& baseURL,
                                                               const QList<QString>& additionalOrigins)
    : m_base(baseURL, QUrl::StrictMode)
{
    // A base without a scheme or host adds no origin. If no further address parses either, url()
    // refuses every reference.
    if (const auto origin = originOf(m_base))
        m_origins.append(*origin);
    for (const QString& address : additionalOrigins) {
        if (const auto origin = originOf(QUrl(address, QUrl::StrictMode)))
            m_origins.append(*origin);
    }
}

std::optional<QUrl> NotificationAvatar064URLPolicy::url(const std::optional<QString>& reference) const
{
    if (!reference || reference->isEmpty() || reference->toUtf8().size() > maxReferenceBytes
        || hasRefusedCharacter(*reference))
        return std::nullopt;
    QString text = *reference;
    if (text.startsWith(uploadsPrefix)) {
        const std::optional<QUrl> origin = originOf(m_base);
        if (!origin)
            return std::nullopt;
        // Only the base's origin is put in front, so a path in the base is dropped. The result
        // still passes every check below, so a base that is not https yields none.
        text = origin->toString(QUrl::FullyEncoded) + text;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const std::optional<QUrl> origin = originOf(url);
    if (!origin || !m_origins.contains(*origin))
        return std::nullopt;

    // Decoded, so that dots written as "%2e%2e" show up as ".." in the segment check. The bare
    // "/uploads/" is refused as well.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(uploadsPrefix) || path.size() == uploadsPrefix.size() || path.contains(u"//")
        || containsControlCharacters(path))
        return std::nullopt;
    for (const QStringView segment : QStringView(path).split(u'/')) {
        if (segment == u"." || segment == u"..")
            return std::nullopt;
    }
    // Decoding hides how a character was written, so the encoded form is searched too. "%252e"
    // decodes once to "%2e", which a second decoding would turn into a dot. Lower case makes "%2F"
    // match "%2f".
    const QString encoded = url.path(QUrl::FullyEncoded).toLower();
    if (encoded.contains(u"%25") || encoded.contains(u"%2f") || encoded.contains(u"%5c"))
        return std::nullopt;
    return url;
}

} // namespace qelt
