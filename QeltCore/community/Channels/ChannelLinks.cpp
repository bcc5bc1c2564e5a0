#include "Channels/ChannelLinks.h"

#include <QtCore/QStringList>

#include <algorithm>

#ifndef QELT_SHARE_HOST
#define QELT_SHARE_HOST "qelt.soluvan.ru"
#endif

namespace qelt {

namespace {

const QString webPath = QStringLiteral("/api/channels/link/");

// The address split as written: host, path and query keep their escapes.
struct Parts {
    QString scheme;
    QString host;
    QString path;
    std::optional<QString> query;
};

std::optional<Parts> plainParts(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !url.userName().isEmpty() || !url.password().isEmpty()
        || url.port() != -1 || url.hasFragment())
        return std::nullopt;
    const qsizetype colon = address.indexOf(u':');
    Parts parts;
    parts.scheme = address.left(colon).toLower();
    QStringView rest = QStringView(address).mid(colon + 1);
    if (rest.startsWith(u"//")) {
        rest = rest.mid(2);
        qsizetype end = rest.size();
        for (QChar stop : {u'/', u'?', u'#'})
            if (const qsizetype at = rest.indexOf(stop); at >= 0)
                end = std::min(end, at);
        QStringView authority = rest.left(end);
        if (authority.contains(u'@') || authority.contains(u'%'))
            return std::nullopt;
        if (const qsizetype port = authority.lastIndexOf(u':'); port >= 0 && !authority.startsWith(u'['))
            authority = authority.left(port);
        parts.host = authority.toString().toLower();
        rest = rest.mid(end);
    }
    const qsizetype question = rest.indexOf(u'?');
    parts.path = (question < 0 ? rest : rest.left(question)).toString();
    if (question >= 0)
        parts.query = rest.mid(question + 1).toString();
    return parts;
}

} // namespace

QString ChannelLinks::webHost()
{
    return QStringLiteral(QELT_SHARE_HOST);
}

bool ChannelLinks::validID(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.size() > 100)
        return false;
    for (char c : bytes) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QUrl> ChannelLinks::shareURL(const QString& id)
{
    if (!validID(id))
        return std::nullopt;
    return QUrl(QStringLiteral("https://") + webHost() + webPath + id, QUrl::StrictMode);
}

std::optional<QUrl> ChannelLinks::contentURL(const QString& channelId, const QString& postId,
                                             const std::optional<QString>& commentId)
{
    const std::optional<QUrl> share = shareURL(channelId);
    if (!share || !validID(postId) || (commentId && !validID(*commentId)))
        return std::nullopt;
    QString text = share->toString(QUrl::FullyEncoded) + QStringLiteral("?post=") + postId;
    if (commentId)
        text += QStringLiteral("&comment=") + *commentId;
    return QUrl(text, QUrl::StrictMode);
}

std::optional<QString> ChannelLinks::channelID(const QString& address)
{
    const std::optional<Parts> parts = plainParts(address);
    if (!parts || parts->query)
        return std::nullopt;
    QString candidate;
    if (parts->scheme == QLatin1String("https") && parts->host == webHost().toLower()) {
        if (!parts->path.startsWith(webPath))
            return std::nullopt;
        candidate = parts->path.mid(webPath.size());
    } else if (parts->scheme == QLatin1String("vamo") && parts->host == QLatin1String("channel")) {
        if (!parts->path.startsWith(u'/'))
            return std::nullopt;
        candidate = parts->path.mid(1);
    } else {
        return std::nullopt;
    }
    if (!validID(candidate))
        return std::nullopt;
    return candidate;
}

std::optional<ChannelLinks::Destination> ChannelLinks::destination(const QString& address)
{
    if (std::optional<QString> id = channelID(address))
        return Destination{*id, std::nullopt, std::nullopt};
    const std::optional<Parts> parts = plainParts(address);
    if (!parts || !parts->query)
        return std::nullopt;
    const QStringList pieces = parts->query->split(u'&', Qt::KeepEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 2)
        return std::nullopt;
    std::optional<QString> post;
    std::optional<QString> comment;
    for (const QString& piece : pieces) {
        const QStringList pair = piece.split(u'=');
        if (pair.size() != 2 || !validID(pair[1]))
            return std::nullopt;
        if (pair[0] == QLatin1String("post") && !post)
            post = pair[1];
        else if (pair[0] == QLatin1String("comment") && !comment)
            comment = pair[1];
        else
            return std::nullopt;
    }
    // The fragment is refused above, so the query runs to the end.
    const std::optional<QString> channel = channelID(address.left(address.indexOf(u'?')));
    if (!channel || !post)
        return std::nullopt;
    return Destination{*channel, post, comment};
}

} // namespace qelt
