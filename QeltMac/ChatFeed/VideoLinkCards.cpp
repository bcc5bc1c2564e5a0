/*
 * Finds video links in message text, fetches and caches what their cards show, and opens a video.
 * VideoLinks::extract() cuts the text into words, and videoIdOf() reads an identifier from a word.
 * VideoCardMetadata answers card() from its cache or starts a load() for an identifier not asked
 * for yet, and emits cardArrived() once a usable card is stored. forget() raises a generation
 * number, so that answers begun before it are dropped. VideoPlayer::open() uses the registered
 * opener, or the desktop's URL handler without one.
 */
#include "ChatFeed/VideoLinkCards.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>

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
    // Empty parts are skipped, so "m.youtube.com/shorts/abcdefghijk/" gives [shorts, abcdefghijk].
    // value(0) yields an empty string for a bare host, while segments[1] needs the size check.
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
        // Compared by identifier, so a youtu.be link and a watch link to the same video make one
        // entry and use up one place of maxLinks.
        if (id.isEmpty() || std::any_of(links.begin(), links.end(), [&](const VideoLink& l) { return l.videoID == id; }))
            continue;
        links.push_back({id});
        if (int(links.size()) == maxLinks)
            break;
    }
    return links;
}

} // namespace VideoLinks

VideoCardMetadata& VideoCardMetadata::shared()
{
    static VideoCardMetadata* metadata = new VideoCardMetadata;
    return *metadata;
}

void VideoCardMetadata::setSource(Source source)
{
    m_source = std::move(source);
    forget();
}

const VideoCard* VideoCardMetadata::card(const VideoLink& link)
{
    if (const auto it = m_cards.constFind(link.videoID); it != m_cards.cend())
        return &*it;
    if (m_source && !m_asked.contains(link.videoID)) {
        // Marked before load(), which may run straight through inside this call. The mark stays
        // after a failed answer, so the source is not asked again until forget().
        m_asked.insert(link.videoID);
        load(QPointer<VideoCardMetadata>(this), m_source, link, m_generation);
    }
    return nullptr;
}

QImage VideoCardMetadata::thumbnail(const QString& videoID)
{
    if (const auto it = m_thumbnails.constFind(videoID); it != m_thumbnails.cend())
        return *it;
    const auto card = m_cards.constFind(videoID);
    if (card == m_cards.cend())
        return {};
    // The bytes are a small picture the cache already holds; decoded once, kept with the card.
    const QImage image = card->thumbnailData.isEmpty() ? QImage() : QImage::fromData(card->thumbnailData);
    // A picture that is absent or cannot be decoded is kept as a null image, which saves another
    // attempt on later calls.
    m_thumbnails.insert(videoID, image);
    return image;
}

void VideoCardMetadata::forget()
{
    ++m_generation;
    m_cards.clear();
    m_thumbnails.clear();
    m_asked.clear();
}

QCoro::Task<void> VideoCardMetadata::load(QPointer<VideoCardMetadata> self, Source source, VideoLink link,
                                          quint64 generation)
{
    std::optional<VideoCard> card;
    try {
        auto asking = source(link);
        card = co_await std::move(asking);
    } catch (...) {
        card.reset();
    }
    // After the wait the object may be gone or forget() may have run; self is tested first because
    // the generation is read through it. A card without a title counts as no answer.
    if (!self || self->m_generation != generation || !card || card->title.isEmpty())
        co_return;
    self->m_cards.insert(link.videoID, *card);
    // Told after the turn: a source that answers at once does so inside a feed's layout.
    QMetaObject::invokeMethod(
        self.data(), [self, id = link.videoID] { if (self) Q_EMIT self->cardArrived(id); }, Qt::QueuedConnection);
}

namespace VideoPlayer {

namespace {
Open& registered()
{
    static Open open;
    return open;
}
} // namespace

void setOpener(Open open) { registered() = std::move(open); }

void open(const VideoLink& link, QWidget* over)
{
    if (const Open& opener = registered())
        opener(link, over);
    else
        QDesktopServices::openUrl(link.canonicalURL());
}

} // namespace VideoPlayer

} // namespace qelt
