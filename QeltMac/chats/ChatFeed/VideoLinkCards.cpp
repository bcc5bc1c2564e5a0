#include "ChatFeed/VideoLinkCards.h"

#include "VideoLinks/YouTubeLink113.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>

namespace qelt {

QUrl VideoLink::canonicalURL() const
{
    return QUrl(QStringLiteral("https://www.youtube.com/watch?v=") + videoID);
}

namespace VideoLinks {

std::vector<VideoLink> extract(const QString& text)
{
    std::vector<VideoLink> links;
    for (const YouTubeLink113& link : YouTubeLink113::extract(text))
        links.push_back({link.videoID});
    return links;
}

} // namespace VideoLinks


void MacYouTubeMetadata::setSource(Source source)
{
    m_source = std::move(source);
    forget();
}

const VideoCard* MacYouTubeMetadata::card(const VideoLink& link)
{
    if (const auto it = m_cards.constFind(link.videoID); it != m_cards.cend())
        return &*it;
    if (m_source && !m_asked.contains(link.videoID)) {
        m_asked.insert(link.videoID);
        load(QPointer<MacYouTubeMetadata>(this), m_source, link, m_resetRevision);
    }
    return nullptr;
}

QImage MacYouTubeMetadata::thumbnail(const QString& videoID)
{
    if (const auto it = m_thumbnails.constFind(videoID); it != m_thumbnails.cend())
        return *it;
    const auto card = m_cards.constFind(videoID);
    if (card == m_cards.cend())
        return {};
    // The bytes are a small picture the cache already holds; decoded once, kept with the card.
    const QImage image = card->thumbnailData.isEmpty() ? QImage() : QImage::fromData(card->thumbnailData);
    m_thumbnails.insert(videoID, image);
    return image;
}

void MacYouTubeMetadata::forget()
{
    ++m_resetRevision;
    m_cards.clear();
    m_thumbnails.clear();
    m_asked.clear();
}

QCoro::Task<void> MacYouTubeMetadata::load(QPointer<MacYouTubeMetadata> self, Source source, VideoLink link,
                                          quint64 generation)
{
    std::optional<VideoCard> card;
    try {
        auto asking = source(link);
        card = co_await std::move(asking);
    } catch (...) {
        card.reset();
    }
    if (!self || self->m_resetRevision != generation)
        co_return;
    // An empty answer (a failure, or the cache busy with four others) is asked again when
    // the card is next laid out; the cache keeps a failed video from reaching the site.
    if (!card || card->title.isEmpty()) {
        self->m_asked.remove(link.videoID);
        co_return;
    }
    self->m_cards.insert(link.videoID, *card);
    // Told after the turn: a source that answers at once does so inside a feed's layout.
    QMetaObject::invokeMethod(
        self.data(), [self, id = link.videoID] { if (self) Q_EMIT self->cardArrived(id); }, Qt::QueuedConnection);
}

namespace VideoPlayer {

void openInBrowser(const VideoLink& link) { QDesktopServices::openUrl(link.canonicalURL()); }

} // namespace VideoPlayer

} // namespace qelt
