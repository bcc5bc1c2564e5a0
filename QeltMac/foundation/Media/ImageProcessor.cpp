/*
 * Turns picture bytes into a size-limited, upright file in the temporary media folder, and cuts
 * GPS data out of JPEG, PNG and WebP bytes. ImageProcessor::process() reads the header, decodes,
 * encodes in memory and writes to disk last, so a throw before that step leaves no file. When
 * encoding saves no space, stripGPS() picks a walker for the container, and the walkers share
 * stripTiffGPS() for Exif blocks and xmpLocation() for XMP. Their findings merge through worse(),
 * so one location that cannot be cut outweighs those that were. Cuts overwrite bytes of a copy
 * without changing its length, which keeps chunk sizes and offsets valid.
 */
#include "Media/ImageProcessor.h"

#include "Media/HeifPicture.h"
#include "Media/MediaRules.h"
#include "Media/TempMedia.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>

#include <atomic>
#include <cmath>
#include <cstring>

namespace qelt {

// The second text covers a failed write to disk too, since writeToTemp() throws the same kind as
// encode().
QString ImageProcessorFailure::description() const
{
    return m_kind == Kind::unreadable ? QStringLiteral("picture unreadable") : QStringLiteral("picture not encoded");
}

QString fileExtension(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::jpeg:
        return QStringLiteral("jpg");
    case ImageFileFormat::png:
        return QStringLiteral("png");
    case ImageFileFormat::gif:
        return QStringLiteral("gif");
    case ImageFileFormat::webp:
        break;
    }
    return QStringLiteral("webp");
}

QString mimeType(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::jpeg:
        return QStringLiteral("image/jpeg");
    case ImageFileFormat::png:
        return QStringLiteral("image/png");
    case ImageFileFormat::gif:
        return QStringLiteral("image/gif");
    case ImageFileFormat::webp:
        break;
    }
    return QStringLiteral("image/webp");
}

namespace {

// Minus one means no override, so the platform is asked; 0 and 1 are forced answers. Atomic, so it
// can be set on one thread while another encodes.
std::atomic<int> webpOverride{-1};

// Names for QImageWriter, which are not the file extensions: JPEG is "jpeg" here but "jpg" in
// fileExtension().
QByteArray writerFormat(ImageFileFormat format)
{
    switch (format) {
    case ImageFileFormat::jpeg:
        return "jpeg";
    case ImageFileFormat::png:
        return "png";
    case ImageFileFormat::gif:
        return "gif";
    case ImageFileFormat::webp:
        break;
    }
    return "webp";
}

// Other formats, such as "bmp", give none, which never equals the chosen output format, so
// process() always keeps the re-encoded picture for them.
std::optional<ImageFileFormat> sourceFormat(const QByteArray& readerFormat)
{
    const QByteArray f = readerFormat.toLower();
    if (f == "jpeg" || f == "jpg")
        return ImageFileFormat::jpeg;
    if (f == "png")
        return ImageFileFormat::png;
    if (f == "gif")
        return ImageFileFormat::gif;
    if (f == "webp")
        return ImageFileFormat::webp;
    return std::nullopt;
}

// A missing folder and a failed write both end as encodingFailed, so callers have one kind to
// handle for everything after decoding.
QString writeToTemp(const QByteArray& bytes, ImageFileFormat format)
{
    if (tempMediaDirectory().isEmpty())
        throw ImageProcessorFailure(ImageProcessorFailure::Kind::encodingFailed);
    const QString path = tempMediaURL(QStringLiteral("image"), fileExtension(format)).toLocalFile();
    if (!writePrivateFile(path, bytes))
        throw ImageProcessorFailure(ImageProcessorFailure::Kind::encodingFailed);
    return path;
}

// The little-endian or big-endian reads of a TIFF block.
struct Tiff {
    // Points into the caller's buffer and owns nothing, so put16() changes the picture itself.
    uchar* base;
    qsizetype size;
    bool little;
    // The reads and writes below check nothing themselves: ask has() about the range first. TIFF
    // offsets are 32-bit, so at + n stays far from overflow in a 64-bit qsizetype.
    bool has(qsizetype at, qsizetype n) const { return at >= 0 && n >= 0 && at + n <= size; }
    quint32 u16(qsizetype at) const
    {
        return little ? quint32(base[at] | base[at + 1] << 8) : quint32(base[at] << 8 | base[at + 1]);
    }
    quint32 u32(qsizetype at) const
    {
        return little ? quint32(base[at]) | quint32(base[at + 1]) << 8 | quint32(base[at + 2]) << 16 | quint32(base[at + 3]) << 24
                      : quint32(base[at]) << 24 | quint32(base[at + 1]) << 16 | quint32(base[at + 2]) << 8 | quint32(base[at + 3]);
    }
    // Writes in the block's own byte order: 3 becomes 03 00 when little, 00 03 when big.
    void put16(qsizetype at, quint32 v)
    {
        base[at] = uchar(little ? v : v >> 8);
        base[at + 1] = uchar(little ? v >> 8 : v);
    }
};

// Bytes in one value of a TIFF field type. An unknown type gives 0, so stripTiffGPS() gets a
// length of 0 and does not follow that entry's offset.
qsizetype typeSize(quint32 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11:
        return 4;
    case 5: case 10: case 12:
        return 8;
    default:
        return 0;
    }
}

} // namespace

void ImageProcessor::setWebPForTests(std::optional<bool> available)
{
    webpOverride = available ? int(*available) : -1;
}

bool ImageProcessor::canEncodeWebP()
{
    if (webpOverride >= 0)
        return webpOverride == 1;
    // Asked once per process, on the first call without an override; C++ makes the initialisation
    // of a local static thread-safe.
    static const bool available = QImageWriter::supportedImageFormats().contains("webp");
    return available;
}

QByteArray ImageProcessor::encode(const QImage& image, ImageFileFormat format, double quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, writerFormat(format));
    // Maps 0 to 1 onto Qt's 0 to 100: 0.85 gives 85, and 1.7 is clamped to 100. PNG and GIF keep
    // the writer's default.
    if (format == ImageFileFormat::jpeg || format == ImageFileFormat::webp)
        writer.setQuality(int(std::lround(std::clamp(quality, 0.0, 1.0) * 100)));
    if (!writer.write(image) || bytes.isEmpty())
        throw ImageProcessorFailure(ImageProcessorFailure::Kind::encodingFailed);
    return bytes;
}

QImage ImageProcessor::thumbnail(const QByteArray& data, int maxPixelSize)
{
    if (HeifPicture::isHeif(data))
        return HeifPicture::decode(data, std::max(1, maxPixelSize));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // Without a size no scale can be worked out, so the picture counts as unreadable.
    if (!stored.isValid() || stored.isEmpty())
        return {};
    const int side = std::max(1, maxPixelSize);
    // The scaled size is of the stored picture; the turn comes after it.
    const auto [w, h] = MediaRules::fitLongSide(stored.width(), stored.height(), side);
    // Only ever shrinks. The size must be set before read(), so that a decoder able to scale need
    // not build the full picture.
    if (w < stored.width() || h < stored.height())
        reader.setScaledSize(QSize(int(w), int(h)));
    return reader.read();
}

bool ImageProcessor::hasAlpha(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const double pixels = double(image.width()) * image.height();
    // The scale applies to both sides, hence the square root: 4000 by 4000 is 16,000,000 pixels,
    // sqrt(0.25) is 0.5, and the sample is 2000 by 2000. Pictures under the limit stop at 1.0 and
    // are looked at whole.
    const double scale = std::min(1.0, std::sqrt(4'000'000.0 / std::max(1.0, pixels)));
    // Drawn smoothly: every pixel weighs in on the smaller sample, so one clear pixel
    // of a large picture is not stepped over.
    QImage sample = scale < 1.0
        ? image.scaled(std::max(1, int(image.width() * scale)), std::max(1, int(image.height() * scale)),
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        : image;
    // One known layout, so that the rows below can be read as QRgb.
    sample = sample.convertToFormat(QImage::Format_ARGB32);
    // No sample to look at, for instance for lack of memory. Answering true makes process() choose
    // PNG over JPEG, which would drop any transparency.
    if (sample.isNull())
        return true;
    for (int y = 0; y < sample.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(sample.constScanLine(y));
        for (int x = 0; x < sample.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return true;
    }
    return false;
}

namespace {

// Ordered from best to worst because worse() compares the values; keep this order. `stuck` stands
// both for a location that cannot be cut out and for data that cannot be parsed.
enum class Location { none, removed, stuck };

// Unlinks the GPS directory of a TIFF block and empties it and its values, in place, so
// that the file keeps its length and every other offset in it.
Location stripTiffGPS(uchar* base, qsizetype size)
{
    Tiff t{base, size, true};
    // Bytes change only on the way to `removed`: `none` and `stuck` return before the first write,
    // and pngGPS() relies on that when it leaves the checksum alone.
    if (!t.has(0, 8))
        return Location::stuck;
    if (t.base[0] == 'M' && t.base[1] == 'M')
        t.little = false;
    else if (!(t.base[0] == 'I' && t.base[1] == 'I'))
        return Location::stuck;
    const qsizetype ifd0 = qsizetype(t.u32(4));
    if (!t.has(ifd0, 2))
        return Location::stuck;
    const qsizetype count = qsizetype(t.u16(ifd0));
    const qsizetype entries = ifd0 + 2;
    // An entry takes 12 bytes, and a 4-byte offset of the next directory follows the last one;
    // both are checked before any entry is read.
    if (!t.has(entries, count * 12 + 4))
        return Location::stuck;
    std::optional<qsizetype> gpsEntry;
    for (qsizetype i = 0; i < count; ++i)
        if (t.u16(entries + i * 12) == 0x8825)
            gpsEntry = i;
    if (!gpsEntry)
        return Location::none;
    // Must be read now, since the move below overwrites this entry.
    const qsizetype gps = qsizetype(t.u32(entries + *gpsEntry * 12 + 8));
    // Unlink it from the first directory: the entries after it and the next-directory
    // pointer move up by one entry, the freed entry at the end becomes zeros.
    uchar* from = t.base + entries + (*gpsEntry + 1) * 12;
    uchar* end = t.base + entries + count * 12 + 4;
    // With 3 entries and GPS at index 1, the 16 bytes from entries + 24 move to entries + 12, and
    // entries + 28 up to entries + 40 becomes zeros. The ranges may overlap, hence memmove.
    std::memmove(from - 12, from, size_t(end - from));
    std::memset(end - 12, 0, 12);
    t.put16(ifd0, quint32(count - 1));
    // Empty the GPS directory and the values it points at.
    if (t.has(gps, 2)) {
        const qsizetype n = qsizetype(t.u16(gps));
        if (t.has(gps + 2, n * 12 + 4)) {
            // The values go first, because their offsets stand in the directory that is zeroed
            // after the loop.
            for (qsizetype i = 0; i < n; ++i) {
                const qsizetype e = gps + 2 + i * 12;
                // Values of up to 4 bytes sit in the entry itself and vanish with the directory;
                // longer ones lie at an offset. Three rationals take 3 * 8 = 24 bytes, so they are
                // zeroed at `value`.
                const qsizetype bytes = typeSize(t.u16(e + 2)) * qsizetype(t.u32(e + 4));
                const qsizetype value = qsizetype(t.u32(e + 8));
                if (bytes > 4 && t.has(value, bytes))
                    std::memset(t.base + value, 0, size_t(bytes));
            }
            std::memset(t.base + gps, 0, size_t(2 + n * 12 + 4));
        }
    }
    return Location::removed;
}

Location worse(Location a, Location b)
{
    return std::max(a, b);
}

// An XMP packet may carry the place as well; it cannot be cut out without rewriting the
// packet, so one that names a coordinate leaves the file stuck.
Location xmpLocation(const char* data, qsizetype size)
{
    const QByteArrayView packet(data, size);
    return packet.contains("GPSLatitude") || packet.contains("GPSLongitude") ? Location::stuck : Location::none;
}

// Visits every APP1 segment up to the image data, since Exif and XMP come in separate ones and
// either may hold a place.
Location jpegGPS(QByteArray& jpeg)
{
    if (jpeg.size() < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8)
        return Location::stuck;
    Location found = Location::none;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        // Compressed image data follows a start of scan (0xDA), and 0xD9 ends the picture, so
        // there is no further length to walk by.
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = qsizetype(uchar(jpeg[at + 2])) << 8 | uchar(jpeg[at + 3]);
        if (length < 2 || at + 2 + length > jpeg.size())
            break;
        if (marker == 0xE1) {
            char* body = jpeg.data() + at + 4;
            const qsizetype bodySize = length - 2;
            if (bodySize >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0)
                found = worse(found, stripTiffGPS(reinterpret_cast<uchar*>(body + 6), bodySize - 6));
            else
                found = worse(found, xmpLocation(body, bodySize));
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by one at 20.
        at += 2 + length;
    }
    return found;
}

// The CRC-32 that PNG uses, worked out bit by bit without a table.
quint32 crc32(const uchar* data, qsizetype size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

quint32 bigEndian32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

Location pngGPS(QByteArray& png)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 8 || std::memcmp(png.constData(), signature, 8) != 0)
        return Location::stuck;
    Location found = Location::none;
    qsizetype at = 8;
    // A chunk is 4 bytes of length, 4 of type, the body and 4 of checksum, so even an empty one
    // takes 12.
    while (at + 12 <= png.size()) {
        uchar* chunk = reinterpret_cast<uchar*>(png.data()) + at;
        const qsizetype length = qsizetype(bigEndian32(chunk));
        if (length > png.size() - at - 12)
            return Location::stuck;
        const QByteArrayView type(reinterpret_cast<const char*>(chunk + 4), 4);
        uchar* body = chunk + 8;
        if (type == "eXIf") {
            const Location here = stripTiffGPS(body, length);
            if (here == Location::removed) {
                // The checksum covers type and body but not the length. Without a new one, stored
                // big-endian after the body, decoders could reject the changed chunk.
                const quint32 crc = crc32(chunk + 4, length + 4);
                for (int i = 0; i < 4; ++i)
                    body[length + i] = uchar(crc >> (24 - 8 * i));
            }
            found = worse(found, here);
        } else if (type == "iTXt" || type == "tEXt" || type == "zTXt") {
            // Text is read as it stands; a compressed packet of metadata may hide a place.
            const QByteArrayView text(reinterpret_cast<const char*>(body), length);
            const bool metadata = text.startsWith("XML:com.adobe.xmp") || text.startsWith("Raw profile type");
            const qsizetype keywordEnd = text.indexOf('\0');
            // An iTXt chunk's compression flag follows its keyword.
            const bool compressed = type == "zTXt"
                || (type == "iTXt" && keywordEnd >= 0 && keywordEnd + 1 < length && text[keywordEnd + 1] != '\0');
            found = worse(found, metadata && compressed ? Location::stuck : xmpLocation(text.data(), text.size()));
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    return found;
}

// Chunks have no checksum here, and the length in the RIFF header stays right because the file
// keeps its size.
Location webpGPS(QByteArray& webp)
{
    if (webp.size() < 12 || std::memcmp(webp.constData(), "RIFF", 4) != 0 || std::memcmp(webp.constData() + 8, "WEBP", 4) != 0)
        return Location::stuck;
    Location found = Location::none;
    qsizetype at = 12;
    while (at + 8 <= webp.size()) {
        uchar* chunk = reinterpret_cast<uchar*>(webp.data()) + at;
        const qsizetype length = qsizetype(quint32(chunk[4]) | quint32(chunk[5]) << 8 | quint32(chunk[6]) << 16 | quint32(chunk[7]) << 24);
        if (length > webp.size() - at - 8)
            return Location::stuck;
        const QByteArrayView type(reinterpret_cast<const char*>(chunk), 4);
        uchar* body = chunk + 8;
        if (type == "EXIF") {
            // Some writers keep the JPEG segment's "Exif" header in front of the TIFF data.
            const qsizetype skip = length >= 6 && std::memcmp(body, "Exif\0\0", 6) == 0 ? 6 : 0;
            found = worse(found, stripTiffGPS(body + skip, length - skip));
        } else if (type == "XMP ") {
            found = worse(found, xmpLocation(reinterpret_cast<const char*>(body), length));
        }
        // RIFF pads an odd body with one byte that its length leaves out: a body of 7 moves on by
        // 8 + 7 + 1 = 16.
        at += 8 + length + (length & 1);
    }
    return found;
}

// The picture without its location. `clean` tells whether the bytes hold no location
// readable to anyone; none comes back when nothing was cut out.
std::optional<QByteArray> stripGPS(const QByteArray& data, ImageFileFormat format, bool& clean)
{
    // Shares the caller's bytes until a walker asks for writable access, which makes the copy;
    // `data` itself is never changed.
    QByteArray out = data;
    Location found = Location::stuck;
    switch (format) {
    case ImageFileFormat::jpeg:
        found = jpegGPS(out);
        break;
    case ImageFileFormat::png:
        found = pngGPS(out);
        break;
    case ImageFileFormat::webp:
        found = webpGPS(out);
        break;
    case ImageFileFormat::gif:
        found = Location::none;
        break;
    }
    // After a cut `clean` is false, but bytes come back; when stuck it is false and none come
    // back. Callers need both answers to tell the cases apart.
    clean = found == Location::none;
    if (found == Location::removed)
        return out;
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> ImageProcessor::removingGPS(const QByteArray& data, ImageFileFormat format)
{
    bool clean = false;
    // The flag is dropped here; process() calls stripGPS() itself because it must tell "no
    // location" from "cannot be cut out".
    return stripGPS(data, format, clean);
}

ProcessedImage ImageProcessor::process(const QByteArray& data, PhotoQuality quality)
{
    using Kind = ImageProcessorFailure::Kind;
    // A phone's HEIF photo is always drawn anew: no one could open it as it is, and the new
    // file carries none of its metadata, the place it was taken at included.
    if (HeifPicture::isHeif(data)) {
        const QImage image = HeifPicture::decode(data, maxSide(quality));
        if (image.isNull())
            throw ImageProcessorFailure(Kind::unreadable);
        const ImageFileFormat format = canEncodeWebP() ? ImageFileFormat::webp
            : hasAlpha(image)                          ? ImageFileFormat::png
                                                       : ImageFileFormat::jpeg;
        // The hd quality wins whatever the format is. For PNG the value has no effect, as encode()
        // does not pass it on.
        const double lossy = quality == PhotoQuality::hd ? MediaRules::photoHDQuality
            : format == ImageFileFormat::webp            ? MediaRules::photoWebPQuality
                                                         : MediaRules::photoJPEGQuality;
        const QByteArray out = encode(image, format, lossy);
        const QString path = writeToTemp(out, format);
        return ProcessedImage{QUrl::fromLocalFile(path), format, image.width(), image.height(), out.size()};
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // This first reader only collects format, stored size and turn, so that the scale is known
    // before any pixel is decoded.
    QImageReader probe(&buffer);
    probe.setAutoTransform(false);
    const QSize stored = probe.size();
    const QByteArray readerFormat = probe.format();
    if (data.isEmpty() || !probe.canRead() || !stored.isValid() || stored.width() <= 0 || stored.height() <= 0)
        throw ImageProcessorFailure(Kind::unreadable);
    const QImageIOHandler::Transformations turn = probe.transformation();
    // Qt's quarter turns, mirrored ones and 270 degrees included, all contain the Rotate90 bit, so
    // one test finds every case that swaps width and height.
    const bool swapped = turn.testFlag(QImageIOHandler::TransformationRotate90);
    const qint64 shownWidth = swapped ? stored.height() : stored.width();
    const qint64 shownHeight = swapped ? stored.width() : stored.height();
    const auto [targetWidth, targetHeight] = MediaRules::fitLongSide(shownWidth, shownHeight, maxSide(quality));
    const bool scaling = targetWidth < shownWidth || targetHeight < shownHeight;
    const std::optional<ImageFileFormat> source = sourceFormat(readerFormat);

    // Goes out byte for byte before any decoding, as a QImage would hold a single frame of an
    // animation.
    if (source == ImageFileFormat::gif || MediaRules::isGIF(data.left(4))) {
        const QString path = writeToTemp(data, ImageFileFormat::gif);
        return ProcessedImage{QUrl::fromLocalFile(path), ImageFileFormat::gif, int(shownWidth), int(shownHeight), data.size()};
    }

    // The probe may have moved the read position.
    buffer.seek(0);
    QImageReader reader(&buffer, readerFormat);
    reader.setAutoTransform(true);
    // Scaling comes before the turn, so the target is swapped back: stored 4000 by 3000 with a
    // quarter turn is shown as 3000 by 4000, and a target of 1500 by 2000 is requested as 2000 by
    // 1500.
    if (scaling)
        reader.setScaledSize(swapped ? QSize(int(targetHeight), int(targetWidth)) : QSize(int(targetWidth), int(targetHeight)));
    const QImage image = reader.read();
    if (image.isNull())
        throw ImageProcessorFailure(Kind::unreadable);

    const bool alpha = hasAlpha(image);
    const ImageFileFormat format = canEncodeWebP() ? ImageFileFormat::webp : alpha ? ImageFileFormat::png : ImageFileFormat::jpeg;
    const double lossy = quality == PhotoQuality::hd ? MediaRules::photoHDQuality
        : format == ImageFileFormat::webp            ? MediaRules::photoWebPQuality
                                                     : MediaRules::photoJPEGQuality;
    QByteArray out = encode(image, format, lossy);
    int width = image.width();
    int height = image.height();
    // The original can stand in only if nothing had to change: same size, no turn, same format. At
    // equal byte counts the original wins.
    if (!scaling && turn == QImageIOHandler::TransformationNone && source == format && out.size() >= data.size()) {
        bool clean = false;
        const std::optional<QByteArray> stripped = stripGPS(data, format, clean);
        // Kept as it came, but never with the place it was taken at: a location that
        // cannot be cut out leaves the re-encoded picture, which carries none.
        if (stripped || clean) {
            out = stripped ? *stripped : data;
            width = stored.width();
            height = stored.height();
        }
    }
    const QString path = writeToTemp(out, format);
    return ProcessedImage{QUrl::fromLocalFile(path), format, width, height, out.size()};
}

} // namespace qelt
