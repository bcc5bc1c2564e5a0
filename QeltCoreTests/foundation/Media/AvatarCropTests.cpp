#include "Media/AvatarCrop.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

namespace qelt {

TEST(AvatarCrop, TheCutIsSquareAndInsideThePictureWhateverTheZoomAndOffset)
{
    struct Row {
        QSize picture;
        qreal zoom;
        QPointF offset;
        QRect cut;
    };
    const Row rows[] = {
        {{4000, 3000}, 1, {0, 0}, {500, 0, 3000, 3000}},       // the centred square of the shorter side
        {{3000, 4000}, 1, {0, 0}, {0, 500, 3000, 3000}},
        {{4000, 3000}, 4, {0, 0}, {1625, 1125, 750, 750}},     // a quarter of the shorter side
        {{4000, 3000}, 1, {-1e6, 1e6}, {1000, 0, 3000, 3000}}, // dragged far: kept inside
        {{4000, 3000}, 4, {200, -100}, {1156, 1359, 750, 750}}, // 200 points are 468.75 pixels
        {{800, 600}, 1, {0, 0}, {100, 0, 600, 600}},
        // A zoom whose square is not a whole number of pixels: rounding each edge outwards
        // would give 3000 x 3001 here, taller than the picture's 3000, from a row above it.
        {{4000, 3000}, 3000.0 / 2999.5, {0.1 * 320 / 2999.5, -0.4 * 320 / 2999.5}, {500, 1, 2999, 2999}},
        {{4000, 3000}, 0.5, {0, 0}, {500, 0, 3000, 3000}},     // below 1 the square still fits
        {{1, 1}, 1, {0, 0}, {0, 0, 1, 1}},
    };
    for (const Row& row : rows) {
        const QRect cut = AvatarCrop::cropRect(row.picture, row.zoom, row.offset);
        EXPECT_EQ(cut, row.cut) << row.picture.width() << "x" << row.picture.height() << " zoom " << row.zoom;
        EXPECT_EQ(cut.width(), cut.height());
        EXPECT_TRUE(QRect(QPoint(0, 0), row.picture).contains(cut));
    }
    EXPECT_TRUE(AvatarCrop::cropRect({0, 0}, 1, {}).isEmpty());
}

TEST(AvatarCrop, ALargePhotoBecomesASquareOfAtMostAThousandPixelsWithNoBlackEdge)
{
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::white);
    const QImage out = AvatarCrop::render(photo, 3000.0 / 2999.5, {0, 0});
    ASSERT_FALSE(out.isNull());
    EXPECT_FALSE(out.hasAlphaChannel());
    EXPECT_EQ(out.size(), QSize(1000, 1000));
    for (const QPoint corner : {QPoint(0, 0), QPoint(999, 0), QPoint(0, 999), QPoint(999, 999)})
        EXPECT_GT(qGray(out.pixel(corner)), 240) << corner.x() << "," << corner.y();

    QImage small(800, 600, QImage::Format_RGB32);
    small.fill(Qt::gray);
    EXPECT_EQ(AvatarCrop::render(small, 1, {}).size(), QSize(600, 600)); // never enlarged
    EXPECT_TRUE(AvatarCrop::render(QImage(), 1, {}).isNull());
}

TEST(AvatarCrop, TheOffsetKeepsThePictureOverTheWholeSquare)
{
    // A 4000 x 3000 photo decoded to 3000 x 2250.
    const QSize picture(3000, 2250);
    const QPointF limit = AvatarCrop::offsetLimit(picture, 1);
    EXPECT_NEAR(limit.x(), 53.33, 0.01);
    EXPECT_EQ(limit.y(), 0);
    EXPECT_NEAR(AvatarCrop::offsetLimit(picture, 4).y(), 480, 0.01);
    EXPECT_NEAR(AvatarCrop::offsetLimit(picture, 4).x(), 693.33, 0.01);
    // Far past an edge stops at the limit; a lower zoom pulls it back in.
    const QPointF far = AvatarCrop::clampOffset(picture, 4, {-5000, 5000});
    EXPECT_NEAR(far.x(), -693.33, 0.01);
    EXPECT_NEAR(far.y(), 480, 0.01);
    const QPointF back = AvatarCrop::clampOffset(picture, 1, far);
    EXPECT_NEAR(back.x(), -53.33, 0.01);
    EXPECT_EQ(back.y(), 0);
    // At the limit the cut touches the picture's edge.
    EXPECT_EQ(AvatarCrop::cropRect(picture, 1, back).right(), 2999);
    EXPECT_EQ(AvatarCrop::offsetLimit({}, 1), QPointF());
}

} // namespace qelt
