#include "ChatFeed/VideoLinkCards.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>

namespace qelt {

QUrl VideoLink::canonicalURL() const
{
    return QUrl(QStringLiteral("https://www.youtube.com/watch?v=") + videoID);
}

namespace VideoLinks {

namespace {

bool isVideoId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{11}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

QString videoIdOf(const QString& word)
{
    QString text = word;
    if (!text.contains(QLatin1String("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    const QString host = url.host().toLower();
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString id;
    if (host == QLatin1String("youtu.be")) {
        id = segments.value(0);
    } else if (host == QLatin1String("youtube.com") || host == QLatin1String("www.youtube.com")
               || host == QLatin1String("m.youtube.com")) {
        if (segments.value(0) == QLatin1String("watch"))
            id = QUrlQuery(url).queryItemValue(QStringLiteral("v"));
        else if (segments.size() >= 2
                 && (segments[0] == QLatin1String("shorts") || segments[0] == QLatin1String("embed")
                     || segments[0] == QLatin1String("live")))
            id = segments[1];
    }
    return isVideoId(id) ? id : QString();
}

std::vector<VideoLink> extract(const QString& text)
{
    std::vector<VideoLink> links;
    if (text.isEmpty() || text.toUtf8().size() > maxTextBytes || text.contains(QLatin1Char('<'))
        || text.contains(QLatin1Char('>')))
        return links;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QString trimmed = QStringLiteral("()[],.!");
    for (QString word : text.split(space, Qt::SkipEmptyParts)) {
        while (!word.isEmpty() && trimmed.contains(word.front()))
            word.remove(0, 1);
        while (!word.isEmpty() && trimmed.contains(word.back()))
            word.chop(1);
        const QString id = videoIdOf(word);
        if (id.isEmpty() || std::any_of(links.begin(), links.end(), [&](const VideoLink& l) { return l.videoID == id; }))
            continue;
        links.push_back({id});
        if (int(links.size()) == maxLinks)
            break;
    }
    return links;
}

} // namespace VideoLinks

} // namespace qelt
