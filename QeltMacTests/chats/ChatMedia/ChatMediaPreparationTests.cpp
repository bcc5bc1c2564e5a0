// The photo the composer sends goes through the share program's image processor: a
// phone's HEIC, which Qt does not read, goes out upright at the processor's size.

#include "ChatMedia/ChatMediaPreparation.h"
#include "Media/ImageProcessor.h"

#include "Harness/TempHome.h"
#include "../../foundation/Media/HeifSample.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <gtest/gtest.h>

using namespace qelt;

TEST(ChatMediaPreparation, AHeicPhotoIsSentAsTheImageProcessorMakesIt)
{
    test::TempHome home;
    const QByteArray sample = test::heic(2560, 1280, heif_orientation_rotate_90_cw);
    if (sample.isEmpty())
        GTEST_SKIP() << "this libheif has no HEVC encoder to make a sample with";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_0001.HEIC"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sample);
    file.close();
    ChatMediaPreparation preparation;
    const ProcessedImage out = preparation.preparePhoto(EditorPhoto{1, QUrl::fromLocalFile(path), {}, {}},
                                                        PhotoQuality::standard);
    EXPECT_EQ(out.format, ImageProcessor::canEncodeWebP() ? ImageFileFormat::webp : ImageFileFormat::jpeg);
    // Turned upright, then within the standard side of 1600.
    EXPECT_EQ(QSize(out.pixelWidth, out.pixelHeight), QSize(800, 1600));
    EXPECT_EQ(QImageReader(out.url.toLocalFile()).size(), QSize(800, 1600));
    QFile::remove(out.url.toLocalFile());

    // A file that only claims to be one is refused, as any unreadable photo.
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(sample.left(200));
    broken.close();
    EXPECT_THROW(preparation.preparePhoto(EditorPhoto{2, QUrl::fromLocalFile(path), {}, {}}, PhotoQuality::standard),
                 std::exception);
}
