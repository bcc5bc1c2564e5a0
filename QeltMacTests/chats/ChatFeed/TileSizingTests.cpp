#include "ChatFeed/TileSizing.h"
#include "Media/MediaRatioStore.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cmath>
#include <limits>

namespace qelt {

namespace {

Attachment picture(const QString& url, std::optional<qint64> width, std::optional<qint64> height)
{
    Attachment a;
    a.kind = QStringLiteral("image");
    a.url = url;
    a.width = width;
    a.height = height;
    return a;
}

} // namespace

TEST(TileSizing, TheSizeRuleKeepsTilesWithinTheirBounds)
{
    using TileSizing::tileSize;
    EXPECT_EQ(tileSize(std::nullopt, TileSizing::pictureHeight), QSizeF(300, 225));
    EXPECT_EQ(tileSize(std::nullopt, TileSizing::videoHeight), QSizeF(300, 190));
    EXPECT_EQ(tileSize(0.0, TileSizing::videoHeight), QSizeF(300, 225));
    EXPECT_EQ(tileSize(-2.0, TileSizing::videoHeight), QSizeF(300, 225));
    EXPECT_EQ(tileSize(std::nan(""), TileSizing::videoHeight), QSizeF(300, 225));
    EXPECT_EQ(tileSize(std::numeric_limits<double>::infinity(), TileSizing::pictureHeight), QSizeF(300, 100));
    const std::pair<double, QSizeF> table[] = {
        {0.2, {150, 380}}, {0.5, {190, 380}}, {0.75, {285, 380}}, {0.8, {300, 375}},
        {1, {300, 300}},   {1.5, {300, 200}}, {2.5, {300, 120}},  {4, {300, 100}},
        {0.7, {266, 380}}, // 266.0: rounded, not cut
        {1.6, {300, 188}}, // 187.5: halves go up
    };
    for (const auto& [ratio, size] : table)
        EXPECT_EQ(tileSize(ratio, TileSizing::pictureHeight), size) << ratio;
}

TEST(TileSizing, AnAttachmentsOwnDimensionsComeFirstAndAreLimited)
{
    MediaRatioStore store({}, 10);
    store.set(1.0, "https://h/p.jpg");
    EXPECT_EQ(TileSizing::tileRatio(picture("https://h/p.jpg", 800, 200), &store), 2.5);
    EXPECT_EQ(TileSizing::tileRatio(picture("https://h/p.jpg", 100, 1000), &store), 0.5);
    EXPECT_EQ(TileSizing::tileSize(TileSizing::tileRatio(picture("https://h/p.jpg", 800, 200), &store), 225),
              QSizeF(300, 120));
    // Without usable dimensions the remembered ratio stands in.
    EXPECT_EQ(TileSizing::tileRatio(picture("https://h/p.jpg", 0, 200), &store), 1.0);
    EXPECT_EQ(TileSizing::tileRatio(picture("https://h/p.jpg", 640, std::nullopt), &store), 1.0);
    EXPECT_EQ(TileSizing::tileRatio(picture("https://h/unknown.jpg", std::nullopt, std::nullopt), &store),
              std::nullopt);
}

TEST(TileSizing, RememberedRatiosAreNotLimited)
{
    MediaRatioStore store({}, 10);
    TileSizing::rememberRatio(4, "https://h/wide.jpg", &store);
    const auto ratio = TileSizing::tileRatio(picture("https://h/wide.jpg", std::nullopt, std::nullopt), &store);
    EXPECT_EQ(ratio, 4.0);
    EXPECT_EQ(TileSizing::tileSize(ratio, TileSizing::pictureHeight), QSizeF(300, 100));
}

TEST(TileSizing, InvalidRatiosChangeNothing)
{
    MediaRatioStore store({}, 10);
    TileSizing::rememberRatio(1.5, "https://h/a.jpg", &store);
    TileSizing::rememberRatio(1.5, "file:///tmp/invalid-a.jpg", &store);
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        TileSizing::rememberRatio(bad, "https://h/a.jpg", &store);
        TileSizing::rememberRatio(bad, "file:///tmp/invalid-a.jpg", &store);
    }
    EXPECT_EQ(TileSizing::storedRatio("https://h/a.jpg", &store), 1.5);
    EXPECT_EQ(TileSizing::storedRatio("file:///tmp/invalid-a.jpg", &store), 1.5);
}

TEST(TileSizing, LocalRatiosLiveOnlyInMemoryRemoteOnesOutliveARestart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ratios.txt");
    {
        MediaRatioStore store(path, 10);
        TileSizing::rememberRatio(0.75, "file:///tmp/restart-local.jpg", &store);
        TileSizing::rememberRatio(1.25, "https://h/restart-remote.jpg", &store);
        EXPECT_EQ(store.ratio("file:///tmp/restart-local.jpg"), std::nullopt); // never handed to the store
        EXPECT_EQ(TileSizing::storedRatio("file:///tmp/restart-local.jpg", &store), 0.75);
        // The process-wide table of local ratios is the one the tiles keep.
        EXPECT_EQ(localMediaRatios().value(QStringLiteral("file:///tmp/restart-local.jpg")), 0.75);
        EXPECT_FALSE(localMediaRatios().contains(QStringLiteral("https://h/restart-remote.jpg")));
        store.flush();
    }
    MediaRatioStore relaunched(path, 10);
    EXPECT_EQ(relaunched.ratio("https://h/restart-remote.jpg"), 1.25);
    EXPECT_EQ(relaunched.ratio("file:///tmp/restart-local.jpg"), std::nullopt);
}

TEST(TileSizing, TheLocalTableIsAskedFirstThenTheStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ratios.txt");
    // The local table lasts as long as the program: a file of this run only.
    const QString file = QStringLiteral("file://") + dir.filePath("order.jpg");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("2.0000\t" + file.toUtf8() + "\n"); // only a foreign file can hold one
    }
    MediaRatioStore store(path, 10);
    EXPECT_EQ(TileSizing::storedRatio(file, &store), 2.0);
    TileSizing::rememberRatio(0.6, file, &store);
    EXPECT_EQ(TileSizing::storedRatio(file, &store), 0.6);
}

} // namespace qelt
