#pragma once
// The picture of a protected story decoded from its bytes: its declared size read
// first, so a canvas too large is refused before anything is allocated for it, then
// turned upright and fitted to the longer side asked for. Blocking: call on a worker.

#include "Support/Error.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>

namespace qelt {

class StoryImageDecodeError final : public Error {
public:
    QString description() const override { return QStringLiteral("story image cannot be decoded"); }
};

struct StoryImageDecoding {
    static constexpr qint64 maxPixels = 100'000'000;
    static constexpr int maxSide = 30000;
    static constexpr int thumbnailSide = 512;
    static constexpr int photoSide = 2048;
};

// What a loader's decode task hands back: a bounded bitmap, already fully decoded.
struct StoryDecodedImage114 {
    QImage image;
};

// Throws StoryImageDecodeError for anything that is not a whole picture within bounds.
QImage decodeStoryImage(const QByteArray& bytes, int maxPixelSize);

} // namespace qelt
