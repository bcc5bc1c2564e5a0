// The bird pictures are cut to the bird: the largest 8-connected visible region, the first
// found on a tie; nothing for oversized, transparent or missing pictures.

#include "ChatVisuals/MacBirdAssets.h"
#include "ChatVisuals/WallpaperArt.h"

#include <QtGui/QPainter>
#include <gtest/gtest.h>

namespace qelt::test {
namespace {

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void dot(QImage& image, int x, int y) { image.setPixel(x, y, qRgba(120, 60, 20, 255)); }

TEST(MacBirdAssets, ThePictureIsCutToItsLargestRegionTheFirstWinningATie)
{
    struct Case {
        const char* name;
        QImage image;
        std::optional<QRect> bounds;
    };
    QImage specks = canvas(64, 48);
    QPainter(&specks).fillRect(QRect(20, 10, 16, 12), QColor(90, 50, 30));
    dot(specks, 0, 0);
    dot(specks, 63, 47);
    dot(specks, 2, 40);
    // A diagonal chain is one region under 8-connection.
    QImage diagonal = canvas(10, 10);
    for (int i = 2; i < 8; ++i)
        dot(diagonal, i, i);
    dot(diagonal, 9, 0);
    QImage tie = canvas(20, 10);
    QPainter(&tie).fillRect(QRect(12, 1, 3, 3), Qt::black);
    QPainter(&tie).fillRect(QRect(2, 5, 3, 3), Qt::black);
    const Case cases[] = {
        {"specks cut away", specks, QRect(20, 10, 16, 12)},
        {"diagonal neighbours", diagonal, QRect(2, 2, 6, 6)},
        {"first in the scan", tie, QRect(12, 1, 3, 3)},
        {"transparent", canvas(8, 8), std::nullopt},
        {"missing", QImage(), std::nullopt},
        {"too large", canvas(4097, 1), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacBirdAssets::birdBounds(c.image), c.bounds) << c.name;
    EXPECT_EQ(MacBirdAssets::trimmed(specks).size(), QSize(16, 12));
}

TEST(MacBirdAssets, ALargeOpaquePictureIsScannedWithoutRecursion)
{
    QImage full(MacBirdAssets::maxSide, MacBirdAssets::maxSide, QImage::Format_ARGB32_Premultiplied);
    full.fill(Qt::black);
    EXPECT_EQ(MacBirdAssets::birdBounds(full), QRect(0, 0, 4096, 4096));
}

TEST(MacBirdAssets, TheSceneAndTheBubbleBirdShareTheTrimmedPictures)
{
    WallpaperArt::shared().loadNow();
    const QImage bird = WallpaperArt::shared().image(WallpaperArt::Picture::flightBird);
    ASSERT_FALSE(bird.isNull());
    EXPECT_EQ(MacBirdAssets::birdBounds(bird), QRect(QPoint(0, 0), bird.size()));
    EXPECT_EQ(MacBirdAssets::flight().constBits(), bird.constBits());
    const QImage& perched = MacBirdAssets::perched();
    ASSERT_FALSE(perched.isNull());
    EXPECT_EQ(MacBirdAssets::birdBounds(perched), QRect(QPoint(0, 0), perched.size()));
    EXPECT_NE(perched.size(), bird.size());
}

} // namespace
} // namespace qelt::test
