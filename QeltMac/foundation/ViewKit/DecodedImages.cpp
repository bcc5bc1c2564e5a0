/*
 * Pairs a cost-bounded cache of pictures with a table of waiting callbacks, both keyed by address.
 * A caller that gets true from wait must end its load with finish, even on failure, because later
 * callers only queue until then.
 */
#include "ViewKit/DecodedImages.h"

#include "Support/SerialQueue.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QCoreApplication>

#include <algorithm>
#include <climits>

namespace qelt {

DecodedImages::DecodedImages(int maxCost)
{
    m_cache.setMaxCost(maxCost);
}

bool DecodedImages::wait(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver)
{
    if (const QImage* cached = m_cache.object(url)) {
        deliver(*cached);
        return false;
    }
    auto& waiters = m_waiting[url];
    waiters.append({QPointer<QObject>(context), std::move(deliver)});
    return waiters.size() == 1;
}

QImage DecodedImages::peek(const QUrl& url) const
{
    const QImage* kept = m_cache.object(url);
    return kept ? *kept : QImage();
}

void DecodedImages::finish(const QUrl& url, const QImage& image)
{
    // The cost is an int, so the byte size is capped first; a picture dearer than the whole budget
    // is not kept, yet the waiters still get it.
    if (!image.isNull())
        m_cache.insert(url, new QImage(image), int(std::min<qsizetype>(image.sizeInBytes(), INT_MAX)));
    // Taken out before the calls, so a callback may wait for the same address again without
    // changing this list.
    const QList<Waiter> waiters = m_waiting.take(url);
    for (const Waiter& waiter : waiters) {
        if (waiter.context)
            waiter.deliver(image);
    }
}

void decodeOnWorker(SerialQueue& worker, int maxSide, std::function<QByteArray()> read, QPointer<QObject> owner,
                    std::function<void(const QImage&)> done)
{
    worker.submit([maxSide, read = std::move(read), owner, done = std::move(done)] {
        const QByteArray data = read();
        const QImage image = data.isEmpty() ? QImage() : decodeBoundedImage(data, maxSide);
        QMetaObject::invokeMethod(
            qApp,
            [owner, done, image] {
                if (owner)
                    done(image);
            },
            Qt::QueuedConnection);
    });
}

} // namespace qelt
