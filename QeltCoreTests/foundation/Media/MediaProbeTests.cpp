/*
 * Checks how picture files are measured and shrunk, using real files that the tests write into
 * temporary directories. Sizes are expected as the picture is seen, so a stored quarter turn swaps
 * width and height. The thumbnail size told from the header has to equal the size of the decoded
 * thumbnail. A missing, unreadable or oversized picture, or a side of 0, gives an empty optional.
 */
#include "Media/MediaProbe.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

namespace qelt {

TEST(MediaProbe, ImageSizeTurnsWithTheStoredOrientation)
{
    QTemporaryDir dir;
    struct Row { QImageIOHandler::Transformation stored; std::pair<qint64, qint64> want; };
    const Row rows[] = {
        {QImageIOHandler::TransformationNone, {40, 30}},
        {QImageIOHandler::TransformationRotate90, {30, 40}},   // orientation 6
        {QImageIOHandler::TransformationRotate180, {40, 30}},  // orientation 3
        {QImageIOHandler::TransformationFlipAndRotate90, {30, 40}}, // orientation 5
    };
    for (const Row& r : rows) {
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(int(r.stored)));
        QImageWriter writer(path, "jpeg");
        // The writer records the turn in the JPEG and leaves the pixels 40 wide and 30 high, so an
        // answer of 30 by 40 has to come from reading the stored orientation.
        writer.setTransformation(r.stored);
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(Qt::gray);
        ASSERT_TRUE(writer.write(photo));
        EXPECT_EQ(MediaProbe::imageSize(path), r.want) << int(r.stored);
    }
    EXPECT_EQ(MediaProbe::imageSize(dir.filePath("missing.jpg")), std::nullopt);
}

TEST(MediaProbe, ThumbnailsKeepTheShapeWithinTheLargerSide)
{
    QTemporaryDir dir;
    const QString wide = dir.filePath("wide.png");
    const QString small = dir.filePath("small.png");
    QImage(400, 100, QImage::Format_RGB32).save(wide);
    QImage(30, 60, QImage::Format_RGB32).save(small);
    EXPECT_EQ(MediaProbe::imageThumbnail(wide, 200)->size(), QSize(200, 50));
    EXPECT_EQ(MediaProbe::imageThumbnail(small, 200)->size(), QSize(30, 60)); // never enlarged
    EXPECT_EQ(MediaProbe::imageThumbnail(wide, 0), std::nullopt);
}

TEST(MediaProbe, TheHeaderTellsTheSizeAThumbnailDecodesTo)
{
    QTemporaryDir dir;
    struct Row { QSize stored; QImageIOHandler::Transformation turn; int side; };
    // The first three sides leave a fraction on the shorter side: 3000 * 1778 / 4000 is 1333.5 and
    // 1999 * 777 / 3001 is about 517.57. A size worked out with other rounding than the decoder's
    // would be one pixel off.
    const Row rows[] = {
        {{4000, 3000}, QImageIOHandler::TransformationNone, 1778},
        {{4000, 3000}, QImageIOHandler::TransformationRotate90, 1601}, // turned upright after the scaling
        {{3001, 1999}, QImageIOHandler::TransformationMirrorAndRotate90, 777}, // rounding both ways
        {{300, 200}, QImageIOHandler::TransformationRotate270, 1600}, // never enlarged
    };
    for (const Row& r : rows) {
        const QString path = dir.filePath(QStringLiteral("p%1-%2.jpg").arg(r.stored.width()).arg(int(r.turn)));
        QImageWriter writer(path, "jpeg");
        writer.setTransformation(r.turn);
        QImage photo(r.stored, QImage::Format_RGB32);
        photo.fill(Qt::gray);
        ASSERT_TRUE(writer.write(photo));
        const std::optional<QImage> thumbnail = MediaProbe::imageThumbnail(path, r.side);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(MediaProbe::thumbnailSize(path, r.side), thumbnail->size()) << path.toStdString();
    }
    EXPECT_EQ(MediaProbe::thumbnailSize(dir.filePath("missing.jpg"), 100), std::nullopt);
    // This file exists, written by the first row (width 4000, no turn, which is 0), so the empty
    // answer comes from the side of 0.
    EXPECT_EQ(MediaProbe::thumbnailSize(dir.filePath("p4000-0.jpg"), 0), std::nullopt);
}

TEST(MediaProbe, NoThumbnailForWhatIsNoReadablePicture)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.png");
    {
        // The block closes the file, which flushes the text to disk before the probe opens it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    EXPECT_EQ(MediaProbe::imageThumbnail(text, 100), std::nullopt);
    EXPECT_EQ(MediaProbe::imageThumbnail(dir.filePath("missing.jpg"), 100), std::nullopt);
}

TEST(MediaProbe, APictureTooLargeToDecodeGivesNoThumbnail)
{
    // A tiny file that claims 30000 by 30000 pixels: refused, not decoded.
    QTemporaryDir dir;
    const QString bomb = dir.filePath("bomb.png");
    // One bit per pixel keeps this image at 30000 / 8 * 30000 bytes, about 112.5 MB; at 32 bits
    // per pixel it would take 3.6 GB.
    QImage huge(30000, 30000, QImage::Format_Mono);
    huge.fill(0);
    ASSERT_TRUE(huge.save(bomb));
    EXPECT_EQ(MediaProbe::imageThumbnail(bomb, 100), std::nullopt);
}

} // namespace qelt
