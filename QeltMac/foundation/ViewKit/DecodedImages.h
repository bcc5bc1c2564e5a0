#pragma once
// What the kit's image pipelines share once the bytes are in: pictures kept in memory
// to a byte budget, the callers of an address that is loading served together when it
// ends, and decoding on a worker to a bounded size.

#include <QtCore/QByteArray>
#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>

namespace qelt {

class SerialQueue;

class DecodedImages {
public:
    // `maxCost`: bytes of decoded pixels kept.
    explicit DecodedImages(int maxCost);

    // Serves a kept picture at once and answers false; else queues `deliver` and answers
    // true when it is the first for `url`, so that the caller starts the one load.
    bool wait(const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver);
    // Keeps a picture that decoded, then serves everyone waiting for `url` whose context lives.
    void finish(const QUrl& url, const QImage& image);
    // The kept picture of `url`; null when none is kept. Never loads or decodes.
    QImage peek(const QUrl& url) const;
    // Someone waits for `url`: its load runs.
    bool isWaiting(const QUrl& url) const { return m_waiting.contains(url); }

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(const QImage&)> deliver;
    };
    QCache<QUrl, QImage> m_cache;
    QHash<QUrl, QList<Waiter>> m_waiting;
};

// Decodes what `read` answers on `worker` (it runs there) to at most `maxSide`, then hands
// the picture, null when there is none, to `done` on the main thread while `owner` lives.
void decodeOnWorker(SerialQueue& worker, int maxSide, std::function<QByteArray()> read, QPointer<QObject> owner,
                    std::function<void(const QImage&)> done);

} // namespace qelt
