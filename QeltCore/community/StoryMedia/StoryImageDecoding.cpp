#include "StoryMedia/StoryImageDecoding.h"

#include <QtCore/QBuffer>
#include <QtGui/QImageReader>

#include <algorithm>

namespace qelt {

namespace {

// Qt's JPEG reader fills what is missing of a cut-off file with grey and reports success.
// A whole file has its end marker after the first scan: scan data never holds FF D9,
// as every FF in it is followed by 00 or a restart marker.
bool hasWholeScan(const QByteArray& bytes)
{
    const qsizetype scan = bytes.indexOf(QByteArrayView("\xFF\xDA", 2));
    return scan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), scan + 2) >= 0;
}

} // namespace

QImage decodeStoryImage(const QByteArray& bytes, int maxPixelSize)
{
    if (bytes.isEmpty() || maxPixelSize < 1)
        throw StoryImageDecodeError();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(512);
    if (reader.format() == "jpeg" && !hasWholeScan(bytes))
        throw StoryImageDecodeError();
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > StoryImageDecoding::maxSide || size.height() > StoryImageDecoding::maxSide
        || qint64(size.width()) * size.height() > StoryImageDecoding::maxPixels)
        throw StoryImageDecodeError();
    if (std::max(size.width(), size.height()) > maxPixelSize)
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        throw StoryImageDecodeError();
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace qelt
