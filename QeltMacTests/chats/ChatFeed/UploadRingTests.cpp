#include "ChatFeed/UploadRing.h"

#include "ChatsApi/UploadProgress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>

namespace qelt {

TEST(UploadRing, TheArcIsAQuarterWhileUnknownAndAtLeastThreePercentOnceKnown)
{
    const std::pair<std::optional<double>, double> table[] = {
        {std::nullopt, 0.25}, {0.0, 0.03}, {0.02, 0.03}, {0.5, 0.5}, {1.0, 1.0},
    };
    for (const auto& [fraction, shown] : table)
        EXPECT_DOUBLE_EQ(UploadRing::shownFraction(fraction), shown) << fraction.value_or(-1);
}

TEST(UploadRing, OnlyAnUnknownProgressTurnsOnceASecond)
{
    EXPECT_DOUBLE_EQ(UploadRing::spinAngle(std::nullopt, 0), 0);
    EXPECT_DOUBLE_EQ(UploadRing::spinAngle(std::nullopt, 250), 90);
    EXPECT_DOUBLE_EQ(UploadRing::spinAngle(std::nullopt, 1750), 270);
    EXPECT_DOUBLE_EQ(UploadRing::spinAngle(0.4, 250), 0);
}

TEST(UploadRing, TheStrokeStaysInsideTheFrame)
{
    const QRectF frame(0, 0, 48, 48);
    EXPECT_EQ((UploadRing{{}, Qt::white, false, 3}.circle(frame)), QRectF(1.5, 1.5, 45, 45));
    EXPECT_EQ((UploadRing{{}, Qt::white, true, 3}.circle(frame)), QRectF(5.5, 5.5, 37, 37));
}

TEST(UploadRing, ChangesEaseOutOverAFifthOfASecond)
{
    EXPECT_DOUBLE_EQ(UploadRing::eased(0.2, 0.6, 0), 0.2);
    EXPECT_DOUBLE_EQ(UploadRing::eased(0.2, 0.6, 100), 0.2 + 0.4 * 0.875);
    EXPECT_DOUBLE_EQ(UploadRing::eased(0.2, 0.6, 200), 0.6);
    EXPECT_DOUBLE_EQ(UploadRing::eased(0.2, 0.6, 5000), 0.6);
}

TEST(UploadRing, TheArcStartsAtTwelveAndGrowsClockwise)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    UploadRing{{}, QColor(255, 255, 255), false, 4}.paint(p, QRectF(0, 0, 48, 48), 0.25, 0);
    p.end();
    // A quarter from twelve to three o'clock in full colour; the rest is the faded track.
    EXPECT_EQ(image.pixelColor(39, 8).alpha(), 255);      // upper right
    EXPECT_NEAR(image.pixelColor(8, 8).alpha(), 77, 3);   // upper left
    EXPECT_NEAR(image.pixelColor(39, 39).alpha(), 77, 3); // lower right
    EXPECT_EQ(image.pixelColor(24, 24).alpha(), 0);
}

namespace {

// The largest difference of any channel between two frames of one size.
int largestDifference(const QImage& a, const QImage& b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                             std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return most;
}

} // namespace

TEST(UploadRing, ACopiedTrackLooksAsTheRingStrokedInPlace)
{
    // Whole and fractional places, on ordinary and doubled screens, with and without the
    // disc: the ring drawn with its kept track (twice: made, then found) against the same
    // ring stroked where it lies (a turn too small to see keeps the painter off the copy).
    struct Row {
        QPointF at;
        qreal ratio;
        bool backdrop;
    };
    for (const Row& row : {Row{{6, 6}, 1, false}, Row{{6.375, 9.6}, 1, true}, Row{{0.5, 13.25}, 1, false},
                           Row{{7, 5}, 2, true}, Row{{3.3, 8.7}, 2, false}}) {
        const UploadRing ring{{}, QColor(40, 120, 250), row.backdrop, 3};
        const QRectF frame(row.at, QSizeF(48, 48));
        const auto shot = [&](bool stroked) {
            QImage image((QSizeF(64, 72) * row.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(row.ratio);
            image.fill(QColor(250, 250, 240));
            QPainter p(&image);
            if (stroked)
                p.rotate(1e-6);
            ring.paint(p, frame, 0.4, 0);
            return image;
        };
        // Kept to an eighth of a device pixel: edges may move by a sixteenth at most, a few
        // levels of their blend; a track half a pixel off would differ by a hundred.
        const QImage stroked = shot(true);
        EXPECT_LE(largestDifference(shot(false), stroked), 12) << row.at.x() << " " << row.ratio;
        EXPECT_LE(largestDifference(shot(false), stroked), 12) << row.at.x() << " " << row.ratio;
        // The track shows: a faint ring away from the arc, at the left of the circle.
        EXPECT_NE(stroked.pixelColor(QPointF(row.at + QPointF(row.backdrop ? 5.5 : 1.5, 24)).toPoint() * row.ratio),
                  QColor(250, 250, 240));
    }
}

TEST(UploadRing, TheProgressFollowsItsOwnKeyOnly)
{
    UploadProgress progress;
    progress.set("m1", 0.4);
    UploadRingProgress known(progress, "m1");
    EXPECT_EQ(known.fraction(), 0.4);
    EXPECT_EQ(known.shown(), 0.4); // shown as it is, not eased in from nothing

    UploadRingProgress ring(progress, "m2");
    QSignalSpy changes(&ring, &UploadRingProgress::changed);
    EXPECT_EQ(ring.fraction(), std::nullopt);
    progress.set("m1", 0.9);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(ring.fraction(), std::nullopt);
    progress.set("m2", 0.5);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(ring.fraction(), 0.5);
    // A cleared entry spins the quarter arc again while the host still shows the ring.
    progress.clear("m2");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(ring.fraction(), std::nullopt);
    EXPECT_EQ(ring.shown(), std::nullopt);
}

} // namespace qelt
