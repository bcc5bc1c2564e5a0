/*
 * Checks the upload ring in two layers: the drawing, with its arc length, spin, frame, easing and
 * pixels, and the object that follows one upload's progress by key. An unknown fraction is an
 * empty optional throughout, which is drawn as a turning quarter arc and is distinct from a known
 * 0.
 */
#include "ChatFeed/UploadRing.h"

#include "ChatsApi/UploadProgress.h"

#include <gtest/gtest.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>

namespace qelt {

TEST(UploadRing, TheArcIsAQuarterWhileUnknownAndAtLeastThreePercentOnceKnown)
{
    const std::pair<std::optional<double>, double> table[] = {
        {std::nullopt, 0.25}, {0.0, 0.03}, {0.02, 0.03}, {0.5, 0.5}, {1.0, 1.0},
    };
    // A failure prints the unknown case as -1, a value no real fraction has.
    for (const auto& [fraction, shown] : table)
        EXPECT_DOUBLE_EQ(UploadRing::shownFraction(fraction), shown) << fraction.value_or(-1);
}

TEST(UploadRing, OnlyAnUnknownProgressTurnsOnceASecond)
{
    EXPECT_DOUBLE_EQ(UploadRing::spinAngle(std::nullopt, 0), 0);
    EXPECT_DOUBLE_EQ(UploadRing::spinAngle(std::nullopt, 250), 90);
    // 1750 ms is one and three quarter turns, 630 degrees, which wraps to 270.
    EXPECT_DOUBLE_EQ(UploadRing::spinAngle(std::nullopt, 1750), 270);
    EXPECT_DOUBLE_EQ(UploadRing::spinAngle(0.4, 250), 0);
}

TEST(UploadRing, TheStrokeStaysInsideTheFrame)
{
    const QRectF frame(0, 0, 48, 48);
    // The circle is inset by half the stroke: a width of 3 gives 1.5 a side and 48 - 3 = 45
    // across. The flag adds 4 more a side, hence 5.5 and 37. The outer parentheses keep the macro
    // from splitting at the commas in the braces.
    EXPECT_EQ((UploadRing{{}, Qt::white, false, 3}.circle(frame)), QRectF(1.5, 1.5, 45, 45));
    EXPECT_EQ((UploadRing{{}, Qt::white, true, 3}.circle(frame)), QRectF(5.5, 5.5, 37, 37));
}

TEST(UploadRing, ChangesEaseOutOverAFifthOfASecond)
{
    EXPECT_DOUBLE_EQ(UploadRing::eased(0.2, 0.6, 0), 0.2);
    // Halfway in time, 100 of 200 ms, a cubic ease-out has covered 1 - 0.5³ = 0.875 of the way,
    // giving 0.55.
    EXPECT_DOUBLE_EQ(UploadRing::eased(0.2, 0.6, 100), 0.2 + 0.4 * 0.875);
    EXPECT_DOUBLE_EQ(UploadRing::eased(0.2, 0.6, 200), 0.6);
    EXPECT_DOUBLE_EQ(UploadRing::eased(0.2, 0.6, 5000), 0.6);
}

TEST(UploadRing, TheArcStartsAtTwelveAndGrowsClockwise)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before alpha is measured.
    image.fill(Qt::transparent);
    QPainter p(&image);
    UploadRing{{}, QColor(255, 255, 255), false, 4}.paint(p, QRectF(0, 0, 48, 48), 0.25, 0);
    // Painting has to end before the pixels are read. A stroke of 4 covers radii 20 to 24, and the
    // corner samples lie about 22 from the centre.
    p.end();
    // A quarter from twelve to three o'clock in full colour; the rest is the faded track.
    EXPECT_EQ(image.pixelColor(39, 8).alpha(), 255);      // upper right
    EXPECT_NEAR(image.pixelColor(8, 8).alpha(), 77, 3);   // upper left
    EXPECT_NEAR(image.pixelColor(39, 39).alpha(), 77, 3); // lower right
    EXPECT_EQ(image.pixelColor(24, 24).alpha(), 0);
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
    // The spy counts from its creation, so this is the second change: one for the set and one for
    // the clear.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(ring.fraction(), std::nullopt);
    EXPECT_EQ(ring.shown(), std::nullopt);
}

} // namespace qelt
