/*
 * Answers a picture from memory or starts its load and answers null for now. A new address goes
 * through the loader, then a decode on the worker queue with maxSide as its limit, and ends in
 * m_images.finish(). Addresses that gave no image are kept in m_failed and answer null from then
 * on.
 */
#include "Channels/ChannelPictures.h"

#include "Media/ChannelMediaLoader.h"
#include "Support/SerialQueue.h"
#include "Support/SharedTask.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {
constexpr int keptBytes = 96 * 1024 * 1024;
constexpr int maxSide = 1600;
} // namespace

ChannelPictures::ChannelPictures(ChannelMediaLoader& loader, QObject* parent)
    : QObject(parent), m_loader(loader), m_images(keptBytes),
      m_decoding(std::make_unique<SerialQueue>(QStringLiteral("channel-pictures"), SerialQueue::Priority::utility))
{
}

ChannelPictures::~ChannelPictures() = default;

QImage ChannelPictures::picture(const QUrl& url, QObject* context, std::function<void()> arrived)
{
    if (const QImage kept = m_images.peek(url); !kept.isNull())
        return kept;
    if (m_failed.contains(url))
        return {};
    // True for the first asker of this address; later ones are only added to the waiters and share
    // the load under way.
    const bool first = m_images.wait(url, context, [arrived](const QImage&) {
        if (arrived)
            arrived();
    });
    if (!first)
        return {};
    QPointer<ChannelPictures> self(this);
    startDetached([self, url]() -> QCoro::Task<void> {
        QByteArray bytes;
        // A failed load leaves bytes empty and goes on, so that finish() is still reached for the
        // waiters.
        try {
            bytes = co_await self->m_loader.loadImageData(url);
        } catch (...) {
        }
        // The object may have been destroyed during the wait, so self is tested before its members
        // are used.
        if (!self)
            co_return;
        decodeOnWorker(*self->m_decoding, maxSide, [bytes] { return bytes; }, self.data(),
                       [self, url](const QImage& image) {
                           if (!self)
                               return;
                           // Recorded before finish(), so that a picture() call made in answer to
                           // it finds the failure and does not start the load again.
                           if (image.isNull())
                               self->m_failed.insert(url);
                           self->m_images.finish(url, image);
                       });
    });
    return {};
}

} // namespace qelt
