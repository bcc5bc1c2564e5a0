#include "ChatMedia/PhotoPreviewCache.h"

#include "Harness/QuitLaunch.h"
#include "Harness/SignalWait.h"

#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace qelt;

namespace {

// Decodes drawn pictures by name: "broken-256" fails at the source's size, "broken" at
// both; every call is counted, and a gate can hold them all.
struct Decodes {
    // Atomic, as are the counters below, because decodes run on several threads while the test
    // reads them.
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> photoCalls{0};
    std::atomic<int> posterCalls{0};
    // Each photo decode takes one permit; with no gate set, none of them waits.
    std::shared_ptr<QSemaphore> gate;

    // The decoders capture this, so a Decodes must stay in place and outlive the cache; each test
    // declares it first for that reason.
    PhotoPreviewCache::Decoders decoders()
    {
        PhotoPreviewCache::Decoders d;
        d.photo = [this](const QString& path, int side) -> std::optional<QImage> {
            ++photoCalls;
            const int now = ++running;
            int most = mostAtOnce;
            // Raises the maximum without a lock. A failed exchange loads the current value into
            // most, so the test is made afresh: if a thread with now = 2 loses to one that stored
            // 3, it sees 3 and stops instead of lowering it.
            while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) {
            }
            if (gate)
                gate->acquire();
            // Lowered only past the gate, so a held decode counts as running.
            --running;
            if (path.contains(QStringLiteral("broken")) && (!path.contains(QStringLiteral("-256")) || side == 256))
                return std::nullopt;
            // Side 256 gives 256 x 256, while any side from 400 up gives 400 x 300.
            QImage image(std::min(side, 400), std::min(side, 300), QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            return image;
        };
        // Posters pass neither the gate nor the running count, and a failure here is a null image
        // rather than nullopt.
        d.poster = [this](const QString& path, int side) {
            ++posterCalls;
            if (path.contains(QStringLiteral("broken")))
                return QImage();
            QImage image(side, side * 9 / 16, QImage::Format_RGB32);
            image.fill(Qt::blue);
            return image;
        };
        return d;
    }
};

EditorPhoto photo(int id, const QString& name = QStringLiteral("a.jpg"))
{
    EditorPhoto p;
    p.id = id;
    p.source = QUrl::fromLocalFile(QStringLiteral("/pictures/") + name);
    return p;
}

// Runs the event loop until the condition holds, for at most 5 seconds. The right-hand side only
// marks the cache as used and still yields false.
bool settle(PhotoPreviewCache& cache, const std::function<bool()>& holds)
{
    return QTest::qWaitFor(holds, 5000) || (void(cache), false);
}

} // namespace

TEST(PhotoPreviewCache, ManyAsksBeforeTheDecodeEndsStartOneDecodeOfEachSize)
{
    Decodes decodes;
    // Held until every ask was made.
    decodes.gate = std::make_shared<QSemaphore>(0);
    PhotoPreviewCache cache(decodes.decoders(), nullptr);
    const EditorPhoto p = photo(1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(cache.preview(p).isNull());
        EXPECT_TRUE(cache.thumb(p).isNull());
    }
    // The gate is still shut, so these counts are of decodes started, not finished.
    EXPECT_EQ(cache.sourceDecodes(), 1);
    EXPECT_EQ(cache.stageDecodes(), 1);
    // One permit for each of the two decodes. A third would hang at the gate, but it would already
    // be in photoCalls.
    decodes.gate->release(2);
    ASSERT_TRUE(settle(cache, [&] { return cache.hasPreview(1) && cache.hasSource(1); }));
    EXPECT_EQ(decodes.photoCalls, 2);
    EXPECT_FALSE(cache.preview(p).isNull());
    // The strip's tile is twice its 56 points, drawn for the photo's edits.
    const QPixmap tile = cache.thumb(p);
    EXPECT_EQ(tile.size(), QSize(112, 112));
    EXPECT_EQ(tile.deviceIndependentSize(), QSizeF(56, 56));
}

// With "broken-256" only the source fails and the stage decode succeeds, yet the photo must end up
// with neither.
TEST(PhotoPreviewCache, APhotoThatFailsAtEitherSizeHasNeitherAndIsNeverTriedAgain)
{
    for (const QString& name : {QStringLiteral("broken.jpg"), QStringLiteral("broken-256.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        Decodes decodes;
        PhotoPreviewCache cache(decodes.decoders(), nullptr);
        const EditorPhoto p = photo(7, name);
        cache.preview(p);
        ASSERT_TRUE(test::waitUntil(&cache, &PhotoPreviewCache::failedChanged, [&] { return cache.failed().count(7) > 0; }));
        // Gives the decode of the other size time to end, so that a late success cannot slip in
        // after the checks.
        QTest::qWait(50);
        EXPECT_FALSE(cache.hasSource(7));
        EXPECT_FALSE(cache.hasPreview(7));
        // Compared with itself later, not with a fixed number: what counts is that further asks
        // add no call.
        const int calls = decodes.photoCalls;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(cache.preview(p).isNull());
            EXPECT_TRUE(cache.thumb(p).isNull());
        }
        QTest::qWait(20);
        EXPECT_EQ(decodes.photoCalls, calls);
    }
}

TEST(PhotoPreviewCache, AStripTileIsDrawnAgainOnlyWhenItsEditsChange)
{
    Decodes decodes;
    PhotoPreviewCache cache(decodes.decoders(), nullptr);
    EditorPhoto p = photo(1);
    cache.load(p);
    ASSERT_TRUE(settle(cache, [&] { return cache.hasSource(1); }));
    const QPixmap first = cache.thumb(p);
    // Equal cache keys mean the very same pixmap, which shows a redraw, or none, without comparing
    // pixels.
    EXPECT_EQ(cache.thumb(p).cacheKey(), first.cacheKey());
    const std::vector<std::function<void(PhotoEdits&)>> edits = {
        [](PhotoEdits& e) { e.geometry.quarterTurns = 1; },
        [](PhotoEdits& e) { e.geometry.crop = {0.1, 0.1, 0.9, 0.9}; },
        [](PhotoEdits& e) { e.filter = PhotoFilter::mono; },
        [](PhotoEdits& e) { e.overlays.push_back(StrokeOverlay{1, {{0.1, 0.1}, {0.9, 0.9}}, 0xFFE53935, 8}); },
    };
    qint64 last = first.cacheKey();
    for (const auto& edit : edits) {
        // The edits pile up on one photo, so each tile is compared with the one just before it,
        // not with the first.
        edit(p.edits);
        const QPixmap redrawn = cache.thumb(p);
        EXPECT_NE(redrawn.cacheKey(), last);
        EXPECT_EQ(cache.thumb(p).cacheKey(), redrawn.cacheKey());
        last = redrawn.cacheKey();
    }
}

TEST(PhotoPreviewCache, FilterChipsWaitForTheSourceAndFollowTheTurnButNotTheDrawings)
{
    Decodes decodes;
    PhotoPreviewCache cache(decodes.decoders(), nullptr);
    EditorPhoto p = photo(3);
    // A chip never starts a load.
    EXPECT_TRUE(cache.filterThumb(p, PhotoFilter::sepia).isNull());
    EXPECT_EQ(cache.sourceDecodes(), 0);
    cache.load(p);
    ASSERT_TRUE(settle(cache, [&] { return cache.hasSource(3); }));
    std::set<qint64> chips;
    for (PhotoFilter f : allCases<PhotoFilter>) {
        const QPixmap chip = cache.filterThumb(p, f);
        ASSERT_FALSE(chip.isNull());
        EXPECT_EQ(chip.deviceIndependentSize(), QSizeF(64, 64));
        chips.insert(chip.cacheKey());
    }
    // Seven different keys: no two filters share a chip.
    EXPECT_EQ(chips.size(), 7u);
    // A stroke is no change to the chips; a turn gives a new set.
    const qint64 sepia = cache.filterThumb(p, PhotoFilter::sepia).cacheKey();
    p.edits.overlays.push_back(StrokeOverlay{1, {{0, 0}, {1, 1}}, 0xFFFFFFFF, 4});
    EXPECT_EQ(cache.filterThumb(p, PhotoFilter::sepia).cacheKey(), sepia);
    p.edits.geometry.quarterTurns = 3;
    EXPECT_NE(cache.filterThumb(p, PhotoFilter::sepia).cacheKey(), sepia);
}

TEST(PhotoPreviewCache, OnePosterPerAddressAndNoSecondTryForOneThatFails)
{
    Decodes decodes;
    PhotoPreviewCache cache(decodes.decoders(), nullptr);
    const QUrl clip = QUrl::fromLocalFile(QStringLiteral("/videos/clip.mp4"));
    const QUrl broken = QUrl::fromLocalFile(QStringLiteral("/videos/broken.mp4"));
    EXPECT_TRUE(cache.videoThumb(clip).isNull());
    // Asked again at once (it may already be there): no second request.
    cache.videoThumb(clip);
    EXPECT_TRUE(cache.videoThumb(broken).isNull());
    // The condition itself asks again on each signal, so repeated asks during the wait are covered
    // by the count of two as well.
    ASSERT_TRUE(test::waitUntil(&cache, &PhotoPreviewCache::videoThumbsChanged,
                                [&] { return !cache.videoThumb(clip).isNull(); }));
    QTest::qWait(50);
    EXPECT_TRUE(cache.videoThumb(broken).isNull());
    EXPECT_EQ(cache.videoThumb(clip).width(), PhotoPreviewCache::posterSide);
    EXPECT_EQ(decodes.posterCalls, 2);
    // Read beside posterCalls because a decode just asked for may not have reached its decoder
    // yet.
    EXPECT_EQ(cache.posterDecodes(), 2);
}

TEST(PhotoPreviewCache, ThirtyPhotosHoldAtMostFourStageImagesAndDecodeThreeAtATime)
{
    Decodes decodes;
    decodes.gate = std::make_shared<QSemaphore>(0);
    PhotoPreviewCache cache(decodes.decoders(), nullptr);
    std::vector<EditorPhoto> photos;
    for (int i = 1; i <= 30; ++i)
        photos.push_back(photo(i, QStringLiteral("p%1.jpg").arg(i)));
    // The strip asks every tile; the stage shows one photo at a time, stepping through.
    for (const EditorPhoto& p : photos)
        cache.thumb(p);
    // All thirty are counted at once, though most still queue behind the few that may run.
    EXPECT_EQ(cache.sourceDecodes(), 30);
    EXPECT_EQ(cache.stageDecodes(), 0);
    // More permits than the whole test needs, so nothing waits at the gate from here on.
    decodes.gate->release(1000);
    ASSERT_TRUE(settle(cache, [&] {
        for (const EditorPhoto& p : photos)
            if (!cache.hasSource(p.id))
                return false;
        return true;
    }));
    // An upper bound only, since how many decodes overlap is up to the scheduler.
    EXPECT_LE(decodes.mostAtOnce, PhotoPreviewCache::decodeThreads);
    for (std::size_t i = 0; i < photos.size(); ++i) {
        // The photo shown, the next and the one before: at i = 1 that is photos 2, 3 and 1, and at
        // either end just two.
        std::vector<EditorPhoto> kept{photos[i]};
        if (i + 1 < photos.size())
            kept.push_back(photos[i + 1]);
        if (i > 0)
            kept.push_back(photos[i - 1]);
        // Called before preview(), so the photo about to be decoded is already among those to
        // keep.
        cache.keepStages(kept);
        cache.preview(photos[i]);
        ASSERT_TRUE(settle(cache, [&] { return cache.hasPreview(photos[i].id); }));
        EXPECT_LE(cache.heldPreviews(), std::size_t(PhotoPreviewCache::keptStages));
    }
    // Stepping back: a dropped stage image is decoded again on demand.
    const int before = cache.stageDecodes();
    // The last step kept only photos 30 and 29, so photo 1 lost its stage image long ago.
    EXPECT_FALSE(cache.hasPreview(1));
    cache.keepStages({photos[0]});
    cache.preview(photos[0]);
    ASSERT_TRUE(settle(cache, [&] { return cache.hasPreview(1); }));
    EXPECT_EQ(cache.stageDecodes(), before + 1);
    EXPECT_EQ(cache.heldPreviews(), 1u);
}

// A program that quits while photos decode ends cleanly: its application object's end waits
// for the decodes running and drops those queued, so that none runs on into the exit, where
// one crashed in Qt's image plugins.
TEST(PhotoPreviewCache, AProgramThatQuitsWhilePhotosDecodeEndsOnlyTheRunningDecodesAndExitsCleanly)
{
    // One photo leaves threads idle; two more than the threads leave two decodes queued, which
    // must be dropped.
    for (const int photos : {1, PhotoPreviewCache::decodeThreads + 2}) {
        SCOPED_TRACE(std::to_string(photos) + " photos");
        const std::optional<QByteArray> said =
            test::runToACleanExit(QStringLiteral(QELT_DECODE_QUIT_LAUNCH), {QString::number(photos)}, 30'000);
        ASSERT_TRUE(said);
        // With 3 threads, 5 photos must print "3 3" and 1 photo "1 1": a decode begun but not
        // ended would make the second number smaller, and a queued one that still ran would raise
        // both.
        const QByteArray running = QByteArray::number(std::min(photos, PhotoPreviewCache::decodeThreads));
        EXPECT_EQ(said->trimmed(), running + ' ' + running)
            << "decodes begun, and ended before the application object went";
    }
}
