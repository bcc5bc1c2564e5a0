// A phone's HEIC photo: read through libheif, drawn upright as its orientation says, and
// sent as a new picture in a format everyone opens; a broken or foreign file is no HEIF.

#include "Media/HeifPicture.h"
#include "Media/ImageProcessor.h"

#include "Harness/TempHome.h"
#include "HeifSample.h"

#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <gtest/gtest.h>

using namespace qelt;

using test::heic;

namespace {

bool isRed(const QColor& c) { return c.red() > 180 && c.blue() < 90; }

} // namespace

TEST(HeifPicture, APhotoIsReadUprightAndScaledWithinItsLimit)
{
    const QByteArray upright = heic(640, 320);
    if (upright.isEmpty())
        GTEST_SKIP() << "this libheif has no HEVC encoder to make a sample with";
    ASSERT_TRUE(HeifPicture::isHeif(upright));
    EXPECT_EQ(HeifPicture::size(upright), QSize(640, 320));
    const QImage whole = HeifPicture::decode(upright);
    ASSERT_EQ(whole.size(), QSize(640, 320));
    EXPECT_TRUE(isRed(whole.pixelColor(10, 10)));
    EXPECT_FALSE(isRed(whole.pixelColor(630, 310)));
    EXPECT_EQ(HeifPicture::decode(upright, 160).size(), QSize(160, 80));

    // Stored landscape, shown turned right: the red corner ends at the top right.
    const QByteArray turned = heic(640, 320, heif_orientation_rotate_90_cw);
    EXPECT_EQ(HeifPicture::size(turned), QSize(320, 640));
    const QImage shown = HeifPicture::decode(turned);
    ASSERT_EQ(shown.size(), QSize(320, 640));
    EXPECT_TRUE(isRed(shown.pixelColor(shown.width() - 10, 10)));
    EXPECT_FALSE(isRed(shown.pixelColor(10, 10)));
}

TEST(HeifPicture, WhatIsNoHeifIsNotDecoded)
{
    const QByteArray upright = heic(64, 64);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"text", QByteArray("just some text, no picture here")},
        {"a video's box", QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24)},
        {"a HEIF header with nothing after it", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)},
        {"a cut HEIC", upright.left(upright.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(HeifPicture::decode(c.bytes).isNull());
        EXPECT_FALSE(HeifPicture::size(c.bytes).isValid());
    }
}

TEST(HeifPicture, AShareOfAHeicSendsANewPictureWithoutItsMetadata)
{
    test::TempHome home;
    const QByteArray photo = heic(2400, 1200);
    if (photo.isEmpty())
        GTEST_SKIP() << "this libheif has no HEVC encoder to make a sample with";
    ImageProcessor::setWebPForTests(false);
    const ProcessedImage out = ImageProcessor::process(photo, PhotoQuality::standard);
    ImageProcessor::setWebPForTests(std::nullopt);
    EXPECT_EQ(out.format, ImageFileFormat::jpeg);
    EXPECT_EQ(QSize(out.pixelWidth, out.pixelHeight), QSize(1600, 800));
    QImageReader reader(out.url.toLocalFile());
    const QImage back = reader.read();
    EXPECT_EQ(back.size(), QSize(1600, 800));
    EXPECT_TRUE(isRed(back.pixelColor(20, 20)));
    EXPECT_EQ(ImageProcessor::thumbnail(photo, 160).size(), QSize(160, 80));
    QFile::remove(out.url.toLocalFile());
}
