// What the feed's rows wait for: the senders' photos, attachment pictures with their
// spinners, and the upload rings of messages being sent, each repainting only its own place.

#include "ChatFeed/ChatFeedView.h"

#include "ChatFeed/TileSizing.h"
#include "ChatFeed/UploadRing.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QTimer>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <climits>

namespace qelt {

UploadRingProgress* ChatFeedView::ringFor(const QString& id)
{
    if (UploadRingProgress* ring = m_rings.value(id))
        return ring;
    if (!m_options.uploads)
        return nullptr;
    auto* ring = new UploadRingProgress(*m_options.uploads, id, this);
    connect(ring, &UploadRingProgress::changed, this, [this, id] {
        updateRings(id);
        if (!m_ringTimer->isActive())
            m_ringTimer->start();
    });
    m_rings.insert(id, ring);
    return ring;
}

bool ChatFeedView::updateRings(const QString& id)
{
    const auto idx = indexOfMessage(id);
    const auto layout = m_layouts.constFind(id);
    if (!idx || layout == m_layouts.constEnd() || !layout->layout)
        return false;
    return updateOnScreen(layout->layout->uploadRingRects(),
                          QPointF(horizontalPadding, itemTop(*idx) - verticalScrollBar()->value()));
}

bool ChatFeedView::updateOnScreen(const std::vector<QRectF>& rects, const QPointF& origin)
{
    bool shown = false;
    for (const QRectF& r : rects) {
        const QRect area = r.translated(origin).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (!area.intersects(viewport()->rect()))
            continue;
        viewport()->update(area);
        shown = true;
    }
    return shown;
}

void ChatFeedView::dropFinishedRings()
{
    // A message that was sent, failed or left the list shows no ring any more. (Walking an
    // empty hash still scans all its buckets, on every change of the messages.)
    if (m_rings.isEmpty())
        return;
    for (auto it = m_rings.begin(); it != m_rings.end();) {
        const ChatMessage* m = message(it.key());
        if (m && m->status == ChatMessage::Status::sending && MessageAttachmentsLayout::isPending(m->attachments)) {
            ++it;
            continue;
        }
        delete it.value();
        it = m_rings.erase(it);
    }
}

void ChatFeedView::askForPhoto(const ChatMessage& m)
{
    if (!m_facts.groupLayout || (m_facts.myId && m.senderId == *m_facts.myId) || !KitImageSource::current())
        return;
    const auto url = UserAvatar::photoURL(m.senderAvatar);
    if (!url || m_photosAsked.contains(url->toString()))
        return;
    // One picture per address serves every row of that sender; the set stays small.
    if (m_photosAsked.size() >= 256)
        return;
    const QString key = url->toString();
    m_photosAsked.insert(key);
    QPointer<ChatFeedView> self(this);
    KitImageSource::current()->load(*url, this, [self, key](const QImage& image) {
        if (!self || image.isNull() || self->m_detached)
            return;
        self->m_photos.insert(key, image);
        // Rows of this sender were laid out with initials: look at them again, after
        // the current turn, as the source may answer while a row is being laid out.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->rebuild();
        });
    });
}

QImage ChatFeedView::pictureFor(const Attachment& a) const
{
    if (!m_options.pictures)
        return {};
    const auto url = m_options.pictures->address(a);
    if (!url)
        return {};
    const QImage* image = m_pictures.object(url->toString());
    return image ? *image : QImage();
}

PictureLoad ChatFeedView::pictureLoad(const Attachment& a) const
{
    if (!m_options.pictures || a.isLocal())
        return PictureLoad::none;
    const auto url = m_options.pictures->address(a);
    // An address the application refuses is a picture that cannot be had.
    if (!url || m_picturesFailed.contains(url->toString()))
        return PictureLoad::failed;
    return PictureLoad::loading;
}

void ChatFeedView::retryPictures(const ChatMessage& m)
{
    if (!m_options.pictures)
        return;
    bool again = false;
    const auto retry = [&](const Attachment& a) {
        if (const auto url = m_options.pictures->address(a))
            again = m_picturesFailed.remove(url->toString()) || again;
    };
    for (const Attachment& a : m.attachments)
        if (AttachmentRules::isVisual(a))
            retry(a);
    if (const Attachment* quoted = ReplyQuote::previewed(m))
        retry(*quoted);
    if (!again)
        return;
    askForPictures(m);
    // The row shows its spinner again; laid out anew after the report that found it.
    QTimer::singleShot(0, this, [self = QPointer<ChatFeedView>(this)] {
        if (self && !self->m_detached)
            self->rebuild();
    });
}

bool ChatFeedView::updateTileSpinners()
{
    const double scrollY = verticalScrollBar()->value();
    const double vh = viewport()->height();
    bool shown = false;
    if (m_spinnerRows.isEmpty() || m_items.empty() || vh <= 0)
        return false;
    const auto first = itemAt(scrollY);
    if (!first)
        return false;
    for (const QString& id : std::as_const(m_spinnerRows)) {
        const auto item = m_itemOfMessage.constFind(id);
        if (item == m_itemOfMessage.constEnd() || *item < *first || itemTop(*item) >= scrollY + vh)
            continue;
        const auto row = m_layouts.constFind(id);
        if (row == m_layouts.constEnd() || !row->layout)
            continue;
        shown = updateOnScreen(row->layout->spinnerRects(), QPointF(horizontalPadding, itemTop(*item) - scrollY)) || shown;
    }
    return shown;
}

void ChatFeedView::keepSpinnerRow(const QString& id, const MessageRowLayout& layout)
{
    if (layout.hasSpinners())
        m_spinnerRows.insert(id);
    else
        m_spinnerRows.remove(id);
}

void ChatFeedView::askForPictures(const ChatMessage& m)
{
    if (!m_options.pictures || (m_options.isReported && m_options.isReported(m.id)))
        return;
    for (const Attachment& a : m.attachments)
        if (AttachmentRules::isVisual(a))
            askForPicture(a);
    if (const Attachment* quoted = ReplyQuote::previewed(m))
        askForPicture(*quoted);
}

void ChatFeedView::askForPicture(const Attachment& a)
{
    const auto url = m_options.pictures->address(a);
    if (!url)
        return;
    const QString key = url->toString();
    if (m_pictures.contains(key) || m_picturesPending.contains(key) || m_picturesFailed.contains(key))
        return;
    m_picturesPending.insert(key);
    QPointer<ChatFeedView> self(this);
    m_options.pictures->load(*url, this, [self, key, address = a.url](const QImage& image) {
        if (!self)
            return;
        self->m_picturesPending.remove(key);
        // Learned once decoded, so the tile has its shape before the next load.
        if (!image.isNull())
            TileSizing::rememberRatio(double(image.width()) / double(image.height()), address);
        if (self->m_detached)
            return;
        if (image.isNull()) {
            if (self->m_picturesFailed.size() < 4096)
                self->m_picturesFailed.insert(key);
            // The spinner gives way to the failed mark.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild();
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
                self->rebuild();
        });
    });
}

} // namespace qelt
