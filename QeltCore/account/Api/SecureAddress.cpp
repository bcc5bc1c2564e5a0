/*
 * Judges addresses by scheme and host text alone, without any DNS lookup. The loopback test is the
 * base: allows uses it for plain schemes, allowsRedirect adds the downgrade rule on top, and
 * isMediaAddress applies its own stricter checks.
 */
#include "Api/SecureAddress.h"

#include <QtNetwork/QHostAddress>

namespace qelt::SecureAddress {

bool isLoopbackHost(const QString& host)
{
    QString name = host.toLower();
    // Only one trailing dot is dropped, so "localhost.." does not match.
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name == u"localhost")
        return true;
    // Accepts an IPv6 address with or without brackets, as in "[::1]" and "::1".
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    QHostAddress address;
    // Only a full address: setAddress also takes shortened forms such as "127.1".
    if (!address.setAddress(name))
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol && name.count(u'.') != 3)
        return false;
    return address.isLoopback();
}

bool allows(const QUrl& url)
{
    const bool plain = url.scheme().compare(u"http", Qt::CaseInsensitive) == 0
                       || url.scheme().compare(u"ws", Qt::CaseInsensitive) == 0;
    if (!plain)
        return true;
    return isLoopbackHost(url.host());
}

bool allowsRedirect(const QUrl& from, const QUrl& to)
{
    const bool fromSecure = from.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    const bool toPlain = to.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
    if (fromSecure && toPlain)
        return false;
    return allows(to);
}

bool isMediaAddress(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        return false;
    if (scheme != u"https" && !(scheme == u"http" && isLoopbackHost(url.host())))
        return false;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasFragment())
        return false;
    // Walks whole code points, so a character stored as a surrogate pair is classified correctly.
    // The format category also catches invisible characters such as zero-width joiners.
    for (const char32_t scalar : host.toUcs4()) {
        const QChar::Category category = QChar::category(scalar);
        if (QChar::isSpace(scalar) || category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            return false;
        if (scalar == U'%' || scalar == U'/' || scalar == U'\\' || scalar == U'@')
            return false;
    }
    // QUrl gives -1 when no port is written; an explicit port 0 is refused.
    const int port = url.port();
    return port == -1 || (port >= 1 && port <= 65535);
}

} // namespace qelt::SecureAddress
