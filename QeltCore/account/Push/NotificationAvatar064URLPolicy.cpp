#include "Push/NotificationAvatar064URLPolicy.h"

#include "Api/AppConfig.h"
#include "Values/Trimming.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace qelt {

bool containsWhitespaceOrControl(QStringView text)
{
    for (QChar c : text) {
        if (c.isSpace() || isTrimmedWhiteSpace(c.unicode()))
            return true;
    }
    return containsControlCharacters(text);
}

namespace {

bool isDecimalInteger(QStringView label)
{
    bool ok = false;
    label.toLongLong(&ok, 10);
    if (!ok)
        return false;
    // toLongLong takes a leading "+" and blanks; the rule takes only "-" and digits.
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar c = label[i];
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == u'-'))
            return false;
    }
    return true;
}

bool refusedHost(const QString& host)
{
    static const QStringList refused{QStringLiteral("localhost"), QStringLiteral("local"), QStringLiteral("internal"),
                                     QStringLiteral("test"), QStringLiteral("invalid")};
    for (const QString& name : refused) {
        // The dot makes the match end on a whole label: "printer.local" is refused,
        // "mylocal.example" is not.
        if (host == name || host.endsWith(u'.' + name))
            return true;
    }
    return false;
}

} // namespace

std::optional<QUrl> NotificationAvatar064URLPolicy::origin(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme().toLower() != u"https")
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.userInfo() != QString())
        return std::nullopt;
    // QUrl gives -1 when the address names no port, which for https means 443.
    if (url.port() != -1 && url.port() != 443)
        return std::nullopt;
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty() || host.endsWith(u'.') || !host.contains(u'.'))
        return std::nullopt;
    // The host is in its encoded form by now, so an international name arrives as ASCII "xn--"
    // labels and passes, while the colons of an IPv6 address do not.
    for (QChar c : host) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.'))
            return std::nullopt;
    }
    const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    if (std::all_of(labels.begin(), labels.end(), [](const QString& l) { return isDecimalInteger(l); }))
        return std::nullopt;
    if (refusedHost(host))
        return std::nullopt;
    QUrl out;
    out.setScheme(QStringLiteral("https"));
    out.setHost(host);
    out.setPath(QStringLiteral("/"));
    return out;
}

NotificationAvatar064URLPolicy::NotificationAvatar064URLPolicy(const QString& baseURL,
                                                               const QList<QString>& additionalOrigins)
    : m_base(origin(baseURL))
{
    if (m_base)
        m_origins.insert(m_base->toString(QUrl::FullyEncoded));
    for (const QString& extra : additionalOrigins) {
        // A further address that does not qualify is skipped, and the others still count. Without
        // a valid base the set holds just these.
        if (const std::optional<QUrl> o = origin(extra))
            m_origins.insert(o->toString(QUrl::FullyEncoded));
    }
}

std::optional<QUrl> NotificationAvatar064URLPolicy::url(const std::optional<QString>& given) const
{
    if (!given || given->isEmpty() || given->toUtf8().size() > 4096)
        return std::nullopt;
    QString text = *given;
    if (containsWhitespaceOrControl(text) || text.contains(u'\\'))
        return std::nullopt;
    static const QString uploads = QStringLiteral("/uploads/");
    if (text.startsWith(uploads) && m_base)
        text = m_base->toString(QUrl::FullyEncoded).chopped(1) + text;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"https")
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const std::optional<QUrl> o = origin(text);
    if (!o || !m_origins.contains(o->toString(QUrl::FullyEncoded)))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(uploads) || path.size() <= uploads.size())
        return std::nullopt;
    // Tested on the encoded path, because decoding would turn "%2f" into an ordinary separator and
    // hide it. Refusing "%25" rules out double escapes such as "%252e".
    const QString encoded = url.path(QUrl::FullyEncoded).toLower();
    if (encoded.contains(u"%25") || encoded.contains(u"%2f") || encoded.contains(u"%5c"))
        return std::nullopt;
    if (path.contains(u'\\') || path.contains(u"//") || containsControlCharacters(path))
        return std::nullopt;
    for (const QString& segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"." || segment == u"..")
            return std::nullopt;
    }
    return url;
}

bool NotificationAvatar064CachePolicy::permitsDownload(std::optional<qint64> declaredLength, qint64 receivedBytes,
                                                       double elapsed) const
{
    if (receivedBytes < 0 || receivedBytes > maximumImageBytes)
        return false;
    // The limit itself is already too late: with a timeout of 3.0, an elapsed time of 3.0 is
    // refused.
    if (!std::isfinite(elapsed) || elapsed < 0 || elapsed >= timeout)
        return false;
    return !declaredLength || (*declaredLength >= 0 && *declaredLength <= maximumImageBytes);
}

bool NotificationAvatar064CachePolicy::permitsCachedImage(qint64 bytes, qint64 width, qint64 height, double storedAt,
                                                          double now) const
{
    // Unlike a download in progress, a stored picture must have at least one byte.
    if (bytes < 1 || bytes > maximumImageBytes)
        return false;
    if (width < 1 || width > maximumPixelDimension || height < 1 || height > maximumPixelDimension)
        return false;
    // A storing time later than now, as after the clock was set back, makes the picture unusable,
    // and so does an age of exactly ttl.
    return std::isfinite(storedAt) && std::isfinite(now) && now >= storedAt && now - storedAt < ttl;
}

} // namespace qelt
