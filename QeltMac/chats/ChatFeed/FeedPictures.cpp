#include "ChatFeed/FeedPictures.h"

#include "ChatFeed/ReplyQuote.h"
#include "ChatFeed/TileSizing.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>

#include <algorithm>
#include <climits>

namespace qelt {

FeedPictures::FeedPictures(Host& host, FeedPictureSource* source, MediaRatios* ratios, std::optional<QString> myId,
                           bool groupLayout, std::function<bool(const QString& messageId)> isReported,
                           QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_source(source)
    , m_ratios(ratios)
    , m_myId(std::move(myId))
    , m_groupLayout(groupLayout)
    , m_isReported(std::move(isReported))
{
    m_pictures.setMaxCost(32 * 1024 * 1024);
}

FeedPictures::~FeedPictures() = default;

QImage FeedPictures::photo(const QUrl& url) const
{
    return m_photos.value(url.toString());
}

void FeedPictures::askForPhoto(const ChatMessage& m)
{
    if (!m_groupLayout || (m_myId && m.senderId == *m_myId) || !KitImageSource::current())
        return;
    const auto url = UserAvatar::photoURL(m.senderAvatar);
    if (!url || m_photosAsked.contains(url->toString()))
        return;
    // One picture per address serves every row of that sender; the set stays small.
    if (m_photosAsked.size() >= 256)
        return;
    const QString key = url->toString();
    m_photosAsked.insert(key);
    QPointer<FeedPictures> self(this);
    KitImageSource::current()->load(*url, this, [self, key](const QImage& image) {
        if (!self || image.isNull() || self->m_stopped)
            return;
        self->m_photos.insert(key, image);
        // Rows of this sender were laid out with initials: look at them again, after
        // the current turn, as the source may answer while a row is being laid out.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->m_host.picturesArrived();
        });
    });
}

QImage FeedPictures::pictureFor(const Attachment& a) const
{
    if (!m_source)
        return {};
    const auto url = m_source->address(a);
    if (!url)
        return {};
    const QImage* image = m_pictures.object(url->toString());
    return image ? *image : QImage();
}

PictureLoad FeedPictures::pictureLoad(const Attachment& a) const
{
    if (!m_source || a.isLocal())
        return PictureLoad::none;
    const auto url = m_source->address(a);
    // An address the application refuses is a picture that cannot be had.
    if (!url || m_picturesFailed.contains(url->toString()))
        return PictureLoad::failed;
    return PictureLoad::loading;
}

void FeedPictures::retryPictures(const ChatMessage& m)
{
    if (!m_source)
        return;
    bool again = false;
    const auto retry = [&](const Attachment& a) {
        if (const auto url = m_source->address(a))
            again = m_picturesFailed.remove(url->toString()) || again;
    };
    for (const Attachment& a : m.attachments)
        if (AttachmentRules::isVisual(a))
            retry(a);
    if (const Attachment* quoted = ReplyQuote::pictured(m))
        retry(*quoted);
    if (!again)
        return;
    askForPictures(m);
    // The row shows its spinner again; laid out anew after the report that found it.
    QTimer::singleShot(0, this, [self = QPointer<FeedPictures>(this)] {
        if (self && !self->m_stopped)
            self->m_host.picturesArrived();
    });
}

void FeedPictures::askForPictures(const ChatMessage& m)
{
    if (!m_source || (m_isReported && m_isReported(m.id)))
        return;
    // Only a lone picture's tile takes the shape of what it shows: album cells are square,
    // a video keeps its own, and dimensions from the server already tell the shape. While
    // the message is being sent each picture from this computer is a tile of its own.
    const auto isPicture = [](const Attachment& a) {
        return a.kind == QLatin1String("image") && !a.isGIF116() && !a.isLocalSticker116();
    };
    const bool lone = std::count_if(m.attachments.begin(), m.attachments.end(), isPicture) < 2;
    const bool pending = MessageAttachmentsLayout::isPending(m.attachments);
    for (const Attachment& a : m.attachments)
        if (AttachmentRules::isVisual(a))
            askForPicture(a, (lone || (pending && a.isLocal())) && isPicture(a)
                                 && !(a.width && a.height && *a.width >= 1 && *a.height >= 1));
    if (const Attachment* quoted = ReplyQuote::pictured(m))
        askForPicture(*quoted, false);
}

void FeedPictures::askForPicture(const Attachment& a, bool learns)
{
    const auto url = m_source->address(a);
    if (!url)
        return;
    const QString key = url->toString();
    if (m_pictures.contains(key) || m_picturesPending.contains(key) || m_picturesFailed.contains(key))
        return;
    m_picturesPending.insert(key);
    QPointer<FeedPictures> self(this);
    m_source->load(*url, this, [self, key, learns, address = a.url, ratios = m_ratios](const QImage& image) {
        if (!self)
            return;
        self->m_picturesPending.remove(key);
        // Learned once decoded, so the tile has its shape before the next load.
        if (learns && !image.isNull())
            TileSizing::rememberRatio(double(image.width()) / double(image.height()), address, ratios);
        if (self->m_stopped)
            return;
        if (image.isNull()) {
            if (self->m_picturesFailed.size() < 4096)
                self->m_picturesFailed.insert(key);
            // The spinner gives way to the failed mark.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->m_host.picturesArrived();
            });
            return;
        }
        // Rows keep their own scaled copy in their picture; a screenful of thumbnails
        // is what needs to stay here.
        const QImage kept = image.width() > 640 || image.height() > 640
            ? image.scaled(640, 640, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : image;
        self->m_pictures.insert(key, new QImage(kept), int(std::min<qsizetype>(kept.sizeInBytes(), INT_MAX)));
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->m_host.picturesArrived();
        });
    });
}

} // namespace qelt
