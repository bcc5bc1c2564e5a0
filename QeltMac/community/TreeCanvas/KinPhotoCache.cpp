/*
 * Turns stored avatar paths into square pictures held in memory, loading each missing one in the
 * background. image() resolves the path to a URL and looks in the cache; on a miss it marks the
 * path as loading, has the pipeline load it, crops on the worker and comes back to the
 * application's thread to store and announce the result. The loading and failed sets hold the path
 * as given, the cache holds the resolved URL, and a revision number ties every load to the last
 * clear().
 */
#include "TreeCanvas/KinPhotoCache.h"

#include "Support/SerialQueue.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

namespace qelt {

std::unique_ptr<KinPhotoCache> KinPhotoCache::overKitImages(QObject* parent)
{
    return std::make_unique<KinPhotoCache>(Pipeline{
        [](const QString& text) -> std::optional<QString> {
            // The source is looked up on every call rather than captured, so a change of the
            // current source takes effect with the next photo.
            KitImageSource* source = KitImageSource::current();
            return source ? source->address(text) : std::nullopt;
        },
        [](const QUrl& url, QObject* context, std::function<void(const QImage&)> deliver) {
            if (KitImageSource* source = KitImageSource::current())
                source->load(url, context, std::move(deliver));
            else
                deliver(QImage());
        }},
        parent);
}

KinPhotoCache::KinPhotoCache(Pipeline pipeline, QObject* parent)
    : QObject(parent)
    , m_pipeline(std::move(pipeline))
    , m_worker(std::make_unique<SerialQueue>(QStringLiteral("ru.soluvan.qelt.tree-photos")))
    , m_photos(maxCost)
{
}

KinPhotoCache::~KinPhotoCache() = default;

std::optional<QUrl> KinPhotoCache::urlFor(const std::optional<QString>& avatarUrl) const
{
    if (!avatarUrl || avatarUrl->isEmpty() || !m_pipeline.address)
        return std::nullopt;
    const std::optional<QString> address = m_pipeline.address(*avatarUrl);
    if (!address || address->isEmpty())
        return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

static QString fillKey(const QUrl& url)
{
    return url.toString() + QStringLiteral("#fill256");
}

bool KinPhotoCache::isReady(const std::optional<QString>& avatarUrl) const
{
    const std::optional<QUrl> url = urlFor(avatarUrl);
    return url && m_photos.contains(fillKey(*url));
}

QImage KinPhotoCache::image(const std::optional<QString>& avatarUrl)
{
    const std::optional<QUrl> url = urlFor(avatarUrl);
    if (!url)
        return {};
    const QString key = fillKey(*url);
    if (const QImage* hit = m_photos.object(key))
        return *hit;
    const QString address = *avatarUrl;
    if (m_loading.contains(address) || m_failed.contains(address) || !m_pipeline.load)
        return {};
    // The mark has to precede the load: a pipeline may deliver within the call, as overKitImages()
    // does without a source, and a later insert would leave the path loading forever.
    m_loading.insert(address);
    const quint64 generation = m_resetRevision;
    QPointer<KinPhotoCache> self(this);
    const auto finished = [self, address, key, generation](const QImage& filled) {
        // A clear in between (a sign-out) drops what the earlier loads bring.
        if (!self || self->m_resetRevision != generation)
            return;
        self->m_loading.remove(address);
        if (filled.isNull()) {
            self->m_failed.insert(address);
            return;
        }
        // A filled 256 × 256 picture costs 256 × 256 × 4 = 262144 bytes, so 128 of them fit. It is
        // stored before the signal, so that listeners find it.
        self->m_photos.insert(key, new QImage(filled), int(filled.sizeInBytes()));
        Q_EMIT self->didLoad(address);
    };
    m_pipeline.load(*url, this, [self, finished](const QImage& decoded) {
        if (!self)
            return;
        if (decoded.isNull()) {
            finished(QImage());
            return;
        }
        self->m_worker->submit([decoded, finished] {
            const QImage filled = KinPhotoCache::fill(decoded, fillSide);
            // The sets and the cache are used without a lock, so the worker only crops and the
            // result is queued to the application's thread.
            QMetaObject::invokeMethod(qApp, [finished, filled] { finished(filled); }, Qt::QueuedConnection);
        });
    });
    return {};
}

void KinPhotoCache::clear()
{
    ++m_resetRevision;
    m_photos.clear();
    m_loading.clear();
    m_failed.clear();
}

QImage KinPhotoCache::fill(const QImage& image, int side)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // Never enlarged: a small picture keeps its pixels, cropped to its middle square.
    const int target = std::min(side, std::min(image.width(), image.height()));
    // A 400 × 300 picture with side 256 scales to 341 × 256 and is cropped from x = 42; a 100 × 80
    // one has target 80, stays unscaled and is cropped from x = 10.
    const QImage scaled = image.scaled(target, target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((scaled.width() - target) / 2, (scaled.height() - target) / 2, target, target);
    return scaled.copy(crop).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace qelt
