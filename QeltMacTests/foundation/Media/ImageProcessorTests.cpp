#include "Media/ImageProcessor.h"
#include "Media/TempMedia.h"

#include "Harness/TempHome.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

using namespace qelt;

namespace {

QByteArray encoded(const QImage& image, const char* format, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// A picture with a red top-left corner and a noisy rest, so that no encoder makes it tiny.
QImage photo(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = qRgb(int(seed >> 24), int(seed >> 16) & 255, int(seed >> 8) & 255);
        }
    }
    QPainter(&image).fillRect(0, 0, w / 4, h / 4, Qt::red);
    return image;
}

// A little-endian TIFF block with the orientation and, when asked, a GPS directory with
// a latitude.
QByteArray exifTiff(int orientation, bool gps)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    auto u16 = [&](quint32 v) { tiff.append(char(v & 255)).append(char(v >> 8 & 255)); };
    auto u32 = [&](quint32 v) { u16(v & 0xFFFF); u16(v >> 16); };
    const int entries = gps ? 2 : 1;
    u16(entries);
    u16(0x0112); u16(3); u32(1); u16(quint32(orientation)); u16(0);
    const quint32 gpsOffset = 8 + 2 + entries * 12 + 4;
    if (gps) {
        u16(0x8825); u16(4); u32(1); u32(gpsOffset);
    }
    u32(0);
    if (gps) {
        const quint32 values = gpsOffset + 2 + 12 + 4;
        u16(1);
        u16(0x0002); u16(5); u32(3); u32(values); // GPSLatitude, three rationals
        u32(0);
        for (quint32 v : {55u, 1u, 45u, 1u, 30u, 1u})
            u32(v);
    }
    return tiff;
}

// The Exif block as an APP1 segment right after the start of the JPEG.
QByteArray withExif(const QByteArray& jpeg, int orientation, bool gps)
{
    const QByteArray tiff = exifTiff(orientation, gps);
    QByteArray segment("\xFF\xE1", 2);
    const int length = 2 + 6 + int(tiff.size());
    segment.append(char(length >> 8)).append(char(length & 255)).append(QByteArray("Exif\0\0", 6)).append(tiff);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray bigEndian(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + char(v >> 16 & 255) + char(v >> 8 & 255) + char(v & 255);
}

QByteArray littleEndian(quint32 v, int bytes = 4)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char(v >> (8 * i) & 255));
    return out;
}

quint32 pngCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= uchar(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// The Exif block as an eXIf chunk right after the PNG's header chunk.
QByteArray pngWithExif(const QByteArray& png, bool gps)
{
    const QByteArray body = exifTiff(1, gps);
    const QByteArray typed = QByteArray("eXIf") + body;
    const QByteArray chunk = bigEndian(quint32(body.size())) + typed + bigEndian(pngCrc(typed));
    const qsizetype afterHeader = 8 + 8 + 13 + 4;
    return png.left(afterHeader) + chunk + png.mid(afterHeader);
}

// A simple lossy WebP made extended, with the Exif block as its EXIF chunk.
QByteArray webpWithExif(const QByteArray& webp, int width, int height, bool gps)
{
    const QByteArray image = webp.mid(12);
    const QByteArray exif = exifTiff(1, gps);
    QByteArray chunks = QByteArray("VP8X") + littleEndian(10) + char(0x08) + QByteArray(3, '\0')
        + littleEndian(quint32(width - 1), 3) + littleEndian(quint32(height - 1), 3);
    chunks += image;
    chunks += QByteArray("EXIF") + littleEndian(quint32(exif.size())) + exif;
    if (exif.size() & 1)
        chunks += '\0';
    return QByteArray("RIFF") + littleEndian(quint32(4 + chunks.size())) + "WEBP" + chunks;
}

// Whether the bytes still say where the photo was taken: a GPS entry or the latitude.
bool locates(const QByteArray& bytes)
{
    QByteArray latitude;
    for (quint32 v : {55u, 1u, 45u, 1u})
        latitude.append(reinterpret_cast<const char*>(&v), 4);
    return bytes.contains(QByteArray("\x25\x88\x04\x00", 4)) || bytes.contains(latitude);
}

QByteArray fileBytes(const ProcessedImage& out)
{
    QFile f(out.url.toLocalFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ImageProcessorTest : public qelt::test::TempHomeTest {
protected:
    ~ImageProcessorTest() override { ImageProcessor::setWebPForTests(std::nullopt); }
    int tempFiles() const { return int(QDir(tempMediaPath()).entryList(QDir::Files).size()); }
};

} // namespace

TEST_F(ImageProcessorTest, PhotosAreScaledToTheirLimitInTheFormatTheyCanTake)
{
    ASSERT_TRUE(ImageProcessor::canEncodeWebP()) << "the WebP image plugin is missing";
    const QByteArray big = encoded(photo(4000, 3000), "jpeg");
    QImage alphaPicture = photo(300, 200).convertToFormat(QImage::Format_ARGB32);
    alphaPicture.setPixel(5, 5, qRgba(0, 0, 0, 0));
    const QByteArray transparent = encoded(alphaPicture, "png");
    const QByteArray opaqueAlpha = encoded(photo(300, 200).convertToFormat(QImage::Format_ARGB32), "png");
    struct Case {
        const char* what;
        QByteArray data;
        PhotoQuality quality;
        bool webp;
        ImageFileFormat format;
        QSize size;
    } cases[] = {
        {"standard with WebP", big, PhotoQuality::standard, true, ImageFileFormat::webp, {1600, 1200}},
        {"standard without WebP", big, PhotoQuality::standard, false, ImageFileFormat::jpeg, {1600, 1200}},
        {"high quality", big, PhotoQuality::hd, false, ImageFileFormat::jpeg, {3840, 2880}},
        {"transparent pixel without WebP", transparent, PhotoQuality::standard, false, ImageFileFormat::png, {300, 200}},
        {"opaque alpha channel without WebP", opaqueAlpha, PhotoQuality::standard, false, ImageFileFormat::jpeg, {300, 200}},
        {"exactly the limit", encoded(photo(1600, 900), "jpeg"), PhotoQuality::standard, false, ImageFileFormat::jpeg, {1600, 900}},
        {"one above the limit", encoded(photo(1601, 900), "jpeg"), PhotoQuality::standard, false, ImageFileFormat::jpeg, {1600, 899}},
    };
    for (const Case& c : cases) {
        ImageProcessor::setWebPForTests(c.webp);
        const ProcessedImage out = ImageProcessor::process(c.data, c.quality);
        EXPECT_EQ(out.format, c.format) << c.what;
        EXPECT_EQ(QSize(out.pixelWidth, out.pixelHeight), c.size) << c.what;
        const QByteArray written = fileBytes(out);
        EXPECT_EQ(written.size(), out.sizeBytes) << c.what;
        EXPECT_TRUE(out.url.toLocalFile().endsWith(u'.' + fileExtension(c.format))) << c.what;
        EXPECT_TRUE(QFileInfo(out.url.toLocalFile()).fileName().startsWith(QStringLiteral("image_"))) << c.what;
        QImage back = QImage::fromData(written);
        EXPECT_EQ(back.size(), c.size) << c.what;
    }
}

TEST_F(ImageProcessorTest, ATurnedPhotoComesOutUpright)
{
    ImageProcessor::setWebPForTests(false);
    // Stored landscape with the red corner top-left; orientation 6 shows it turned right.
    const QByteArray turned = withExif(encoded(photo(2000, 1000), "jpeg"), 6, false);
    const ProcessedImage out = ImageProcessor::process(turned, PhotoQuality::standard);
    EXPECT_EQ(QSize(out.pixelWidth, out.pixelHeight), QSize(800, 1600));
    QImageReader reader(out.url.toLocalFile());
    reader.setAutoTransform(false);
    EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationNone);
    const QImage back = reader.read();
    EXPECT_EQ(back.size(), QSize(800, 1600));
    // The red corner is now at the top right.
    const QColor corner = back.pixelColor(back.width() - 10, 10);
    EXPECT_GT(corner.red(), 200);
    EXPECT_LT(corner.green(), 60);
}

TEST_F(ImageProcessorTest, GIFsPassThroughAndUnreadableDataLeavesNoFile)
{
    // Qt reads GIF but writes none: a 2 x 1 picture made by hand, then padded as a big one would be.
    QByteArray gif("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                   ",\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 34);
    ASSERT_FALSE(QImage::fromData(gif).isNull());
    gif.append(QByteArray(1024, '\0'));
    const ProcessedImage out = ImageProcessor::process(gif, PhotoQuality::standard);
    EXPECT_EQ(out.format, ImageFileFormat::gif);
    EXPECT_EQ(fileBytes(out), gif);
    EXPECT_EQ(QSize(out.pixelWidth, out.pixelHeight), QSize(2, 1));
    QFile::remove(out.url.toLocalFile());

    tempMediaDirectory();
    const int before = tempFiles();
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a picture at all, just text"), QByteArray(2048, '\x5a')})
        EXPECT_THROW(ImageProcessor::process(bad, PhotoQuality::standard), ImageProcessorFailure);
    EXPECT_EQ(tempFiles(), before);
}

TEST_F(ImageProcessorTest, AnUnshrinkablePhotoIsKeptButLosesItsLocation)
{
    ImageProcessor::setWebPForTests(false);
    // Quality 10 makes a file no re-encoding at 0.75 beats.
    const QByteArray small = encoded(photo(800, 600), "jpeg", 10);
    const QByteArray located = withExif(small, 1, true);
    ASSERT_TRUE(located.contains(QByteArray("\x25\x88", 2)));
    const ProcessedImage kept = ImageProcessor::process(located, PhotoQuality::standard);
    const QByteArray bytes = fileBytes(kept);
    EXPECT_EQ(bytes.size(), located.size());
    EXPECT_FALSE(bytes.contains(QByteArray("\x25\x88", 2))) << "the GPS entry is unlinked";
    // The latitude's numbers are gone; the orientation entry stays.
    QByteArray latitude;
    for (quint32 v : {55u, 1u, 45u, 1u})
        latitude.append(reinterpret_cast<const char*>(&v), 4);
    EXPECT_FALSE(bytes.contains(latitude));
    EXPECT_TRUE(bytes.contains(QByteArray("\x12\x01\x03\x00", 4)));
    EXPECT_FALSE(ImageProcessor::removingGPS(small, ImageFileFormat::jpeg));
    EXPECT_FALSE(ImageProcessor::removingGPS(QByteArray("plain"), ImageFileFormat::jpeg));

    // Without a location the file is kept byte for byte.
    const ProcessedImage same = ImageProcessor::process(small, PhotoQuality::standard);
    EXPECT_EQ(fileBytes(same), small);
}

TEST_F(ImageProcessorTest, APNGOrWebPKeptAsItCameLosesItsLocationToo)
{
    // Four colours at random: the densest compression beats the processor's by far more
    // than the Exif chunk adds, so the file is kept.
    QImage see(300, 200, QImage::Format_ARGB32);
    quint32 seed = 7;
    for (int y = 0; y < see.height(); ++y)
        for (int x = 0; x < see.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int v = int(seed >> 30);
            see.setPixel(x, y, qRgba(v * 60, v * 30, v * 10, x == 0 && y == 0 ? 100 : 255));
        }
    struct Case {
        const char* name;
        bool webp;
        QByteArray located;
    };
    const std::vector<Case> cases = {
        {"png", false, pngWithExif(encoded(see, "png", 0), true)},
        {"webp", true, webpWithExif(encoded(photo(300, 200), "webp", 5), 300, 200, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageProcessor::setWebPForTests(c.webp);
        if (c.webp && !QImageWriter::supportedImageFormats().contains("webp"))
            continue;
        ASSERT_TRUE(locates(c.located));
        ASSERT_FALSE(QImage::fromData(c.located).isNull()) << "the fixture is a picture";
        const ProcessedImage kept = ImageProcessor::process(c.located, PhotoQuality::standard);
        const QByteArray bytes = fileBytes(kept);
        EXPECT_EQ(bytes.size(), c.located.size()) << "kept as it came";
        EXPECT_FALSE(locates(bytes));
        EXPECT_FALSE(QImage::fromData(bytes).isNull()) << "still a picture";
    }
}

TEST_F(ImageProcessorTest, ALocationInXMPLeavesTheReencodedPicture)
{
    ImageProcessor::setWebPForTests(false);
    const QByteArray small = encoded(photo(800, 600), "jpeg", 10);
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/", 29)
        + "<x:xmpmeta><rdf:Description exif:GPSLatitude=\"55,45.5N\"/></x:xmpmeta>";
    QByteArray segment("\xFF\xE1", 2);
    segment.append(char((xmp.size() + 2) >> 8)).append(char((xmp.size() + 2) & 255)).append(xmp);
    const QByteArray located = small.left(2) + segment + small.mid(2);
    const QByteArray bytes = fileBytes(ImageProcessor::process(located, PhotoQuality::standard));
    EXPECT_FALSE(bytes.contains("GPSLatitude"));
    EXPECT_FALSE(QImage::fromData(bytes).isNull());
}

TEST(ImageProcessorAlpha, OnlyAPixelThatIsNotOpaqueCounts)
{
    QImage opaque(3000, 2000, QImage::Format_ARGB32);
    opaque.fill(qRgba(10, 20, 30, 255));
    EXPECT_FALSE(ImageProcessor::hasAlpha(opaque));
    EXPECT_FALSE(ImageProcessor::hasAlpha(opaque.convertToFormat(QImage::Format_RGB32)));
    QImage hole = opaque;
    // Large enough to survive the sampling of a picture over 4,000,000 pixels.
    QPainter(&hole).setCompositionMode(QPainter::CompositionMode_Clear);
    {
        QPainter p(&hole);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(100, 100, 8, 8, Qt::transparent);
    }
    EXPECT_TRUE(ImageProcessor::hasAlpha(hole));
    // One clear pixel of a picture over 4,000,000 pixels, in each of a few neighbouring
    // columns: the smaller sample still shows it, wherever it lies.
    for (int x = 200; x < 206; ++x) {
        QImage dot = opaque;
        dot.setPixel(x, 300, qRgba(0, 0, 0, 0));
        EXPECT_TRUE(ImageProcessor::hasAlpha(dot)) << x;
    }
}
