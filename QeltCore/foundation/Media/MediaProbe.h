#pragma once
// What can be learnt of a media file without decoding it. Blocking file reads: call
// from a worker thread, never the main thread.

#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>
#include <utility>

namespace qelt {

struct MediaProbe {
    // The pixel width and height of the file's first image, read from its header only
    // (nothing is decoded or cached), swapped when its orientation turns it by a
    // quarter; none when the file is no image or either value is not above 0.
    static std::optional<std::pair<qint64, qint64>> imageSize(const QString& path);
    // The file's size in bytes; none when it is missing or no regular file.
    static std::optional<qint64> fileSize(const QString& path);
    // A preview of a local picture, upright, its larger side at most `side` pixels;
    // none when the file is missing, no image or too large to decode safely.
    static std::optional<QImage> imageThumbnail(const QString& path, int side);
    // The size imageThumbnail gives the file at `side`, read from its header only; none
    // when the file is no image.
    static std::optional<QSize> thumbnailSize(const QString& path, int side);
    // Decoding a picture may take at most this much memory.
    static constexpr int thumbnailAllocationLimitMB = 256;
};

} // namespace qelt
