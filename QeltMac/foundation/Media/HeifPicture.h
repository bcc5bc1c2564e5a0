#pragma once
// HEIF and HEIC photos (what phones take), which Qt's image readers do not read: the
// primary image decoded by libheif, drawn upright as the file's rotation and mirror say,
// never larger than the pixel limit. Synchronous and heavy: call it on a worker.

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QImage>

namespace qelt {

struct HeifPicture {
    // About four 48-megapixel photos side by side; anything larger is not decoded.
    static constexpr qint64 maxPixels = 200'000'000;
    static constexpr int maxSide = 32'768;

    // True when the bytes open as a HEIF file libheif can decode.
    static bool isHeif(const QByteArray& data);
    // The primary image's upright size; invalid when it cannot be read.
    static QSize size(const QByteArray& data);
    // The primary image upright, scaled to at most `maxPixelSize` on its longer side when
    // that is above 0; null when it cannot be read or is over the pixel limit.
    static QImage decode(const QByteArray& data, int maxPixelSize = 0);

    HeifPicture() = delete;
};

} // namespace qelt
