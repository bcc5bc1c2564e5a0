/*
 * Decodes photos and video posters on a small thread pool and keeps the results for the main
 * thread to read. A read answers from the maps or starts a decode; the decode's coroutine posts
 * its result through the event loop to a callback, which fills the map and emits a signal, upon
 * which the reader asks again. Thumbnails are drawn on demand from the small sources, while the
 * large stage images are limited by the list of wanted photos. A photo that fails at one size is
 * removed at both.
 */
#include "ChatMedia/PhotoPreviewCache.h"

#include "Media/PhotoStage.h"
#include "Media/VideoTranscoder.h"
#include "Media/WorkerJob.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

namespace qelt {

namespace {

QThreadPool& decodePool();

// A decode reads through Qt's image plugins, whose loader is a global of the library that
// goes at the program's exit: one still running then crashed the exit. The application's end
// drops the decodes still queued and waits for the running ones.
void endDecodes()
{
    // Cleared first, or the wait would last until the queued decodes had run as well.
    decodePool().clear();
    decodePool().waitForDone();
}

// Shared by every sheet: three decodes at most run at once, whatever is picked.
QThreadPool& decodePool()
{
    // Made on first use and not deleted by a static destructor; the routine registered below does
    // the winding up while the application object goes down.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("photo-preview"));
        made->setMaxThreadCount(PhotoPreviewCache::decodeThreads);
        qAddPostRoutine(&endDecodes);
        return made;
    }();
    return *pool;
}

// The stage image of the photo on screen goes before the strip's sources.
enum Priority { sourcePriority = 0, stagePriority = 1 };

// Runs the job on the shared pool and gives its result to the awaiting coroutine. A higher
// priority only goes ahead in the queue; decodes already running are not interrupted.
template<typename T>
QCoro::Task<T> onDecodePool(int priority, std::function<T()> job)
{
    return awaitWorkerJob<T>([priority](std::function<void()> run) { decodePool().start(std::move(run), priority); },
                             std::move(job));
}

// Names a chip by what its picture depends on: photo, filter, turn and crop. Overlays are left
// out, so a new stroke does not make the chips be drawn again. Seventeen significant digits tell
// any two different doubles apart, so the smallest change of crop gives a new key. The id and the
// bar come first because markFailed() finds a photo's chips by that prefix.
QString chipKey(const EditorPhoto& photo, PhotoFilter filter)
{
    const EditGeometry& g = photo.edits.geometry;
    return QStringLiteral("%1|%2|%3:%4,%5,%6,%7")
        .arg(photo.id)
        .arg(rawValue(filter))
        .arg(g.quarterTurns)
        .arg(g.crop.left, 0, 'g', 17)
        .arg(g.crop.top, 0, 'g', 17)
        .arg(g.crop.right, 0, 'g', 17)
        .arg(g.crop.bottom, 0, 'g', 17);
}

// The pixels stay as they are and only count double: 112 pixels show at 56 points, 128 at 64.
QPixmap atDoubleDensity(const QImage& image)
{
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(2);
    return pixmap;
}

// A decode that ended before its caller returned (the pool can be that fast) is applied
// from the event loop all the same: a reader is never told while it is still reading.
template<typename Image>
void publishLater(QPointer<PhotoPreviewCache> cache, std::function<void(PhotoPreviewCache&, Image)> apply, Image image)
{
    // The cache can be destroyed while its decode runs; the result is then dropped, as there is no
    // object left to post to.
    if (!cache)
        return;
    QMetaObject::invokeMethod(
        cache.data(),
        [cache, apply = std::move(apply), image = std::move(image)]() mutable {
            if (cache)
                apply(*cache, std::move(image));
        },
        Qt::QueuedConnection);
}

// The arguments are taken by value because the coroutine outlives the call: its callers drop the
// returned task and it goes on by itself. The guarded pointer takes the place of a plain one for
// the same reason.
QCoro::Task<void> decodeSource(QPointer<PhotoPreviewCache> cache, std::function<std::optional<QImage>()> job,
                               std::function<void(PhotoPreviewCache&, std::optional<QImage>)> apply)
{
    auto running = onDecodePool<std::optional<QImage>>(sourcePriority, std::move(job));
    std::optional<QImage> image = co_await std::move(running);
    publishLater(cache, std::move(apply), std::move(image));
}

// As decodeSource(), but queued ahead of sources and posters.
QCoro::Task<void> decodeStage(QPointer<PhotoPreviewCache> cache, std::function<std::optional<QImage>()> job,
                              std::function<void(PhotoPreviewCache&, std::optional<QImage>)> apply)
{
    auto running = onDecodePool<std::optional<QImage>>(stagePriority, std::move(job));
    std::optional<QImage> image = co_await std::move(running);
    publishLater(cache, std::move(apply), std::move(image));
}

QCoro::Task<void> decodePoster(QPointer<PhotoPreviewCache> cache, std::function<QImage()> job,
                               std::function<void(PhotoPreviewCache&, QImage)> apply)
{
    auto running = onDecodePool<QImage>(sourcePriority, std::move(job));
    QImage image = co_await std::move(running);
    publishLater(cache, std::move(apply), std::move(image));
}

} // namespace

PhotoPreviewCache::Decoders PhotoPreviewCache::Decoders::standard()
{
    return {&PhotoStage::loadImage, &VideoTranscoder::posterFrame};
}

PhotoPreviewCache::PhotoPreviewCache(QObject* parent) : PhotoPreviewCache(Decoders::standard(), parent) {}

PhotoPreviewCache::PhotoPreviewCache(Decoders decoders, QObject* parent)
    : QObject(parent), m_decoders(std::move(decoders))
{
}

PhotoPreviewCache::~PhotoPreviewCache() = default;

void PhotoPreviewCache::load(const EditorPhoto& photo)
{
    // The id stays in the set after the decode, whether it succeeded or not, so a source is
    // decoded once in the cache's life. An id must therefore keep standing for the same file.
    if (!m_loading.insert(photo.id).second)
        return;
    ++m_sourceDecodes;
    const QString path = photo.source.toLocalFile();
    const int id = photo.id;
    // The job gets its own copy of the decoder and the path, since the cache may be gone by the
    // time it runs.
    auto decode = m_decoders.photo;
    std::function<std::optional<QImage>()> job = [decode, path] { return decode(path, sourceSide); };
    decodeSource(this, std::move(job), [id](PhotoPreviewCache& self, std::optional<QImage> image) {
        // The stage decode may have failed first; storing the source now would leave a failed
        // photo with a picture.
        if (self.m_failed.count(id))
            return;
        // No image and an empty image both count as a failure.
        if (!image || image->isNull()) {
            self.markFailed(id);
            return;
        }
        self.m_sources[id] = std::move(*image);
        Q_EMIT self.sourcesChanged();
    });
}

void PhotoPreviewCache::loadStage(const EditorPhoto& photo)
{
    // Blocks a second decode only while one is running, unlike the set in load().
    if (!m_loadingStages.insert(photo.id).second)
        return;
    ++m_stageDecodes;
    const QString path = photo.source.toLocalFile();
    const int id = photo.id;
    auto decode = m_decoders.photo;
    std::function<std::optional<QImage>()> job = [decode, path] { return decode(path, stageSide); };
    decodeStage(this, std::move(job), [id](PhotoPreviewCache& self, std::optional<QImage> image) {
        // Erased before any return below: a stage image dropped later must be able to decode
        // again.
        self.m_loadingStages.erase(id);
        if (self.m_failed.count(id))
            return;
        if (!image || image->isNull()) {
            self.markFailed(id);
            return;
        }
        // Left the stage and its neighbours while it decoded: not kept.
        if (std::find(self.m_wanted.begin(), self.m_wanted.end(), id) == self.m_wanted.end())
            return;
        self.m_previews[id] = std::move(*image);
        Q_EMIT self.previewsChanged();
    });
}

void PhotoPreviewCache::markFailed(int photoId)
{
    // Never one image without the other: a photo that fails at either size has neither.
    m_failed.insert(photoId);
    const bool hadSource = m_sources.erase(photoId) > 0;
    const bool hadPreview = m_previews.erase(photoId) > 0;
    m_thumbs.erase(photoId);
    // The bar ends the number: without it photo 1 would also take the chips of photo 12.
    const QString prefix = QString::number(photoId) + u'|';
    for (auto it = m_filterThumbs.begin(); it != m_filterThumbs.end();)
        it = it->first.startsWith(prefix) ? m_filterThumbs.erase(it) : std::next(it);
    // The signals come after all the maps are settled, so a slot that reads back at once finds no
    // remains of the photo.
    Q_EMIT failedChanged();
    if (hadSource)
        Q_EMIT sourcesChanged();
    if (hadPreview)
        Q_EMIT previewsChanged();
}

QImage PhotoPreviewCache::preview(const EditorPhoto& photo)
{
    if (m_failed.count(photo.id))
        return {};
    // A photo not yet wanted goes to the front and can push out the last one: with 1, 2, 3, 4
    // wanted, reading 5 leaves 5, 1, 2, 3 and drops the image of 4. A photo already in the list
    // keeps its place.
    if (std::find(m_wanted.begin(), m_wanted.end(), photo.id) == m_wanted.end()) {
        m_wanted.insert(m_wanted.begin(), photo.id);
        trimStages();
    }
    if (const auto found = m_previews.find(photo.id); found != m_previews.end())
        return found->second;
    // Both calls do nothing if their decode is already under way, so repeated reads are cheap.
    load(photo);
    loadStage(photo);
    return {};
}

void PhotoPreviewCache::keepStages(const std::vector<EditorPhoto>& photos)
{
    // The list is built anew in the order given, repeats skipped: 7, 8, 7, 6 becomes 7, 8, 6.
    m_wanted.clear();
    for (const EditorPhoto& photo : photos) {
        if (int(m_wanted.size()) == keptStages)
            break;
        if (std::find(m_wanted.begin(), m_wanted.end(), photo.id) == m_wanted.end())
            m_wanted.push_back(photo.id);
    }
    // Trimmed before the new decodes start, so that the old images are released first.
    trimStages();
    // The neighbours are decoded ahead, so that stepping through the photos shows each at once.
    for (const EditorPhoto& photo : photos)
        if (std::find(m_wanted.begin(), m_wanted.end(), photo.id) != m_wanted.end() && !m_failed.count(photo.id)
            && !m_previews.count(photo.id)) {
            load(photo);
            loadStage(photo);
        }
}

void PhotoPreviewCache::trimStages()
{
    // Cuts from the end, where the least wanted are. A decode still running for a photo cut here
    // is not stopped; its callback finds the photo unwanted and discards the image.
    if (int(m_wanted.size()) > keptStages)
        m_wanted.resize(keptStages);
    // Off the stage and away from it: nothing shows them, so nothing is told.
    for (auto it = m_previews.begin(); it != m_previews.end();)
        it = std::find(m_wanted.begin(), m_wanted.end(), it->first) == m_wanted.end() ? m_previews.erase(it)
                                                                                      : std::next(it);
}

QPixmap PhotoPreviewCache::thumb(const EditorPhoto& photo)
{
    // The edits are kept with the picture and compared on each read, so a tile is redrawn only
    // after a change. One tile is held per photo, the newer replacing the older.
    if (const auto found = m_thumbs.find(photo.id); found != m_thumbs.end() && found->second.edits == photo.edits)
        return found->second.image;
    const auto source = m_sources.find(photo.id);
    if (source == m_sources.end()) {
        load(photo);
        return {};
    }
    const std::optional<QImage> drawn = PhotoStage::renderSquareThumbnail(source->second, photo.edits, thumbSide);
    // A tile that could not be drawn is not remembered, so the next read tries again.
    if (!drawn)
        return {};
    QPixmap image = atDoubleDensity(*drawn);
    m_thumbs[photo.id] = {photo.edits, image};
    return image;
}

QPixmap PhotoPreviewCache::filterThumb(const EditorPhoto& photo, PhotoFilter filter)
{
    const QString key = chipKey(photo, filter);
    if (const auto found = m_filterThumbs.find(key); found != m_filterThumbs.end())
        return found->second;
    const auto source = m_sources.find(photo.id);
    if (source == m_sources.end())
        return {};
    // Starts from default edits and takes over only the geometry, so neither the photo's own
    // filter nor its overlays get into the chip.
    PhotoEdits chip;
    chip.geometry = photo.edits.geometry;
    chip.filter = filter;
    const std::optional<QImage> drawn = PhotoStage::renderSquareThumbnail(source->second, chip, chipSide);
    if (!drawn)
        return {};
    QPixmap image = atDoubleDensity(*drawn);
    m_filterThumbs[key] = image;
    return image;
}

QPixmap PhotoPreviewCache::videoThumb(const QUrl& video)
{
    if (const auto found = m_videoThumbs.find(video); found != m_videoThumbs.end())
        return found->second;
    // The address stays in the set for good, which is what limits a poster that fails to a single
    // decode.
    if (!m_loadingVideos.insert(video).second)
        return {};
    ++m_posterDecodes;
    auto decode = m_decoders.poster;
    const QString path = video.toLocalFile();
    // The worker returns a QImage; the QPixmap is made in the callback, on the cache's own thread,
    // where pixmaps belong.
    std::function<QImage()> job = [decode, path] { return decode(path, posterSide); };
    decodePoster(this, std::move(job), [video](PhotoPreviewCache& self, QImage image) {
        // A poster that does not decode stays missing; it is not asked again.
        if (image.isNull())
            return;
        self.m_videoThumbs[video] = QPixmap::fromImage(image);
        Q_EMIT self.videoThumbsChanged();
    });
    return {};
}

} // namespace qelt
