/*
 * Drives a photo cache against a fake pipeline, so each test decides when a load ends and with
 * what image. Asking for an image starts a load; the delivered image is prepared away from the
 * main thread, and didLoad then announces it under the text that was asked for. The tests check
 * how repeated requests, failures, unusable addresses and a clear change what is loaded and kept.
 */
#include "TreeCanvas/KinPhotoCache.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace qelt {

namespace {

// Loads are held until the test answers them.
struct FakePipeline {
    struct Load {
        QUrl url;
        std::function<void(const QImage&)> deliver;
    };
    std::vector<Load> loads;

    KinPhotoCache::Pipeline pipeline()
    {
        return {[](const QString& text) -> std::optional<QString> {
                    if (text == QStringLiteral("bad"))
                        return QStringLiteral("::");
                    return text.startsWith(u'/') ? QStringLiteral("http://media.test") + text : text;
                },
                [this](const QUrl& url, QObject*, std::function<void(const QImage&)> deliver) {
                    loads.push_back({url, std::move(deliver)});
                }};
    }
};

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    return image;
}

// Runs the event loop in short waits, since didLoad arrives through it. After five seconds it
// returns without failing, so the caller must check the result itself.
void waitFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 5000)
        QTest::qWait(5);
}

} // namespace

TEST(KinPhotoCache, OneLoadPerAddressAndTheStoredPathIsAnnounced)
{
    FakePipeline fake;
    KinPhotoCache cache(fake.pipeline());
    QSignalSpy loaded(&cache, &KinPhotoCache::didLoad);
    EXPECT_TRUE(cache.image(QStringLiteral("/uploads/a.jpg")).isNull());
    EXPECT_TRUE(cache.image(QStringLiteral("/uploads/a.jpg")).isNull());
    ASSERT_EQ(fake.loads.size(), 1u);
    EXPECT_EQ(fake.loads[0].url, QUrl(QStringLiteral("http://media.test/uploads/a.jpg")));
    fake.loads[0].deliver(picture(600, 300));
    waitFor([&] { return loaded.count() > 0; });
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.at(0).at(0).toString(), QStringLiteral("/uploads/a.jpg")); // as the record holds it
    const QImage photo = cache.image(QStringLiteral("/uploads/a.jpg"));
    EXPECT_EQ(photo.size(), QSize(256, 256)); // filled and cropped, made off the main thread
    EXPECT_EQ(fake.loads.size(), 1u);
    // The square's side is the shorter of the picture's height and the limit: 600 × 300 gives 256,
    // 100 × 50 gives 50.
    EXPECT_EQ(KinPhotoCache::fill(picture(100, 50), 256).size(), QSize(50, 50)); // never enlarged
}

TEST(KinPhotoCache, FailuresWaitForANewCanvasAndBadAddressesStartNothing)
{
    FakePipeline fake;
    KinPhotoCache cache(fake.pipeline());
    cache.image(QStringLiteral("http://media.test/x.jpg"));
    // A null image is how a load reports failure. Asking again then starts nothing until
    // clearFailed.
    fake.loads[0].deliver(QImage());
    EXPECT_TRUE(cache.hasFailed(QStringLiteral("http://media.test/x.jpg")));
    cache.image(QStringLiteral("http://media.test/x.jpg"));
    EXPECT_EQ(fake.loads.size(), 1u);
    cache.clearFailed();
    cache.image(QStringLiteral("http://media.test/x.jpg"));
    EXPECT_EQ(fake.loads.size(), 2u);

    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(QStringLiteral("bad"))})
        EXPECT_TRUE(cache.image(none).isNull());
    EXPECT_EQ(fake.loads.size(), 2u);
    EXPECT_FALSE(cache.isLoading(QStringLiteral("bad")));
    EXPECT_FALSE(cache.hasFailed(QStringLiteral("bad")));

    // Two texts for one address are two records.
    cache.image(QStringLiteral("/p.jpg"));
    cache.image(QStringLiteral("http://media.test/p.jpg"));
    // Two earlier loads plus two new ones: both texts resolve to the same address, yet the cache
    // keys by text.
    EXPECT_EQ(fake.loads.size(), 4u);
}

TEST(KinPhotoCache, ASignOutDropsPhotosAndWhatEarlierLoadsBring)
{
    FakePipeline fake;
    KinPhotoCache cache(fake.pipeline());
    QSignalSpy loaded(&cache, &KinPhotoCache::didLoad);
    cache.image(QStringLiteral("/a.jpg"));
    fake.loads[0].deliver(picture(300, 300));
    waitFor([&] { return loaded.count() > 0; });
    cache.image(QStringLiteral("/b.jpg"));
    // At this point one photo is ready and the other is still loading, so the clear meets both
    // states.
    cache.clear();
    EXPECT_FALSE(cache.isReady(QStringLiteral("/a.jpg")));
    EXPECT_FALSE(cache.isLoading(QStringLiteral("/b.jpg")));
    fake.loads[1].deliver(picture(300, 300)); // the other account's load ends late
    QTest::qWait(50);
    EXPECT_FALSE(cache.isReady(QStringLiteral("/b.jpg")));
    EXPECT_EQ(loaded.count(), 1);
}

} // namespace qelt
