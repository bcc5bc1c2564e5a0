#include "Channels/ChannelLinks.h"

#include <QtCore/QStringList>

#ifndef QELT_SHARE_HOST
#define QELT_SHARE_HOST "qelt.soluvan.ru"
#endif

namespace qelt {

namespace {

const QString webPath = QStringLiteral("/api/channels/link/");

bool plainParts(const QUrl& url)
{
    return url.isValid() && url.userName().isEmpty() && url.password().isEmpty() && url.port() == -1
        && !url.hasFragment() && !url.host(QUrl::FullyEncoded).contains(u'%');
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

std::optional<QString> ChannelLinks::channelID(const QUrl& url)
{
    if (!plainParts(url) || url.hasQuery())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    const QString path = url.path(QUrl::FullyEncoded);
    QString candidate;
    if (scheme == QLatin1String("https") && host == webHost().toLower()) {
        if (!path.startsWith(webPath))
            return std::nullopt;
        candidate = path.mid(webPath.size());
    } else if (scheme == QLatin1String("vamo") && host == QLatin1String("channel")) {
        if (!path.startsWith(u'/'))
            return std::nullopt;
        candidate = path.mid(1);
    } else {
        return std::nullopt;
    }
    if (!validID(candidate))
        return std::nullopt;
    return candidate;
}

std::optional<ChannelLinks::Destination> ChannelLinks::destination(const QUrl& url)
{
    if (std::optional<QString> id = channelID(url))
        return Destination{*id, std::nullopt, std::nullopt};
    if (!plainParts(url) || !url.hasQuery())
        return std::nullopt;
    const QStringList pieces = url.query(QUrl::FullyEncoded).split(u'&', Qt::KeepEmptyParts);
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
    QUrl withoutQuery(url.toString(QUrl::FullyEncoded | QUrl::RemoveQuery), QUrl::StrictMode);
    const std::optional<QString> channel = channelID(withoutQuery);
    if (!channel || !post)
        return std::nullopt;
    return Destination{*channel, post, comment};
}

} // namespace qelt
