#include "Api/SecureAddress.h"

#include <QtNetwork/QHostAddress>

namespace qelt::SecureAddress {

bool isLoopbackHost(const QString& host)
{
    QString name = host.toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name == u"localhost")
        return true;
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

} // namespace qelt::SecureAddress
