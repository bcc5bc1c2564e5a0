/*
 * Reads sizes and small previews from files on disk, with an empty optional for any failure.
 * thumbnailSize works out the dimensions imageThumbnail would produce without decoding the
 * picture; both scale through decodedSize in the stored orientation and account for the quarter
 * turn afterwards, so they must change together.
 */
#include "Media/MediaProbe.h"

#include <QtCore/QFile>
#include <QtGui/QImageIOHandler>
#include <QtGui/QImageReader>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qelt {

std::optional<std::pair<qint64, qint64>> MediaProbe::imageSize(const QString& path)
{
    QImageReader reader(path);
    // The stored orientation is read, not applied.
    reader.setAutoTransform(false);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    qint64 width = size.width();
    qint64 height = size.height();
    // EXIF orientations 5 to 8 all carry the quarter turn.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        std::swap(width, height);
    return std::pair{width, height};
}

std::optional<qint64> MediaProbe::fileSize(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(QFile::encodeName(path).toStdString());
    if (!fs::is_regular_file(file, error) || error)
        return std::nullopt;
    const std::uintmax_t bytes = fs::file_size(file, error);
    if (error)
        return std::nullopt;
    return qint64(bytes);
}

namespace {

// The stored size the reader decodes to for a thumbnail of `side`. The larger side is the
// same before and after a quarter turn.
QSize decodedSize(QSize stored, int side)
{
    // For side 320, 4000x3000 becomes 320x240 and 200x100 stays as it is. A 5000x10 strip at side
    // 100 would round to height 0, hence the minimum of 1.
    if (std::max(stored.width(), stored.height()) > side)
        return stored.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return stored;
}

} // namespace

std::optional<QSize> MediaProbe::thumbnailSize(const QString& path, int side)
{
    if (side < 1)
        return std::nullopt;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    const QSize decoded = decodedSize(size, side);
    // The reader's size ignores the orientation, so a turned 320x240 is answered as 240x320.
    return reader.transformation() & QImageIOHandler::TransformationRotate90 ? decoded.transposed() : decoded;
}

std::optional<QImage> MediaProbe::imageThumbnail(const QString& path, int side)
{
    if (side < 1)
        return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(thumbnailAllocationLimitMB);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // The scaled size is given before the turn, because the reader applies the orientation after
    // scaling.
    if (const QSize decoded = decodedSize(size, side); decoded != size)
        reader.setScaledSize(decoded);
    // Damaged data or a picture beyond the allocation limit yields a null image.
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace qelt
