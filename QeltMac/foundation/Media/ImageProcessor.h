#pragma once
// Turns the bytes of a picture file into a photo that may be sent: scaled to the photo
// limit, drawn upright, WebP where the platform writes it (else PNG for a picture that
// uses transparency, JPEG otherwise), written to a new file in the temporary media
// folder. GIF files pass through untouched; a picture that re-encoding would not shrink
// is kept as it was, without its location. Synchronous and heavy: call it on a worker.

#include "Media/PhotoQuality.h"
#include "Media/ProcessedImage.h"
#include "Support/Error.h"

#include <QtCore/QByteArray>
#include <QtGui/QImage>

#include <optional>

namespace qelt {

class ImageProcessorFailure final : public Error {
public:
    enum class Kind { unreadable, encodingFailed };
    explicit ImageProcessorFailure(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    QString description() const override;
    friend bool operator==(const ImageProcessorFailure& a, const ImageProcessorFailure& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

QString fileExtension(ImageFileFormat format);
QString mimeType(ImageFileFormat format);

struct ImageProcessor {
    // Throws ImageProcessorFailure; a failure leaves no file behind.
    static ProcessedImage process(const QByteArray& data, PhotoQuality quality);
    // Throws ImageProcessorFailure(encodingFailed). The quality counts for JPEG and WebP.
    static QByteArray encode(const QImage& image, ImageFileFormat format, double quality);
    // The picture (its first image) decoded upright at no more than `maxPixelSize` on
    // its longer side, never at full size first; null when it cannot be read.
    static QImage thumbnail(const QByteArray& data, int maxPixelSize);
    // True when some pixel, looked at over at most about 4,000,000 pixels, is not opaque.
    static bool hasAlpha(const QImage& image);
    static bool canEncodeWebP();
    // The JPEG, PNG or WebP with its GPS block emptied and unlinked, every other byte
    // kept; none when it holds no location, or one that cannot be cut out.
    static std::optional<QByteArray> removingGPS(const QByteArray& data, ImageFileFormat format);

    // Pretends the platform cannot write WebP (or can); none goes back to the truth.
    static void setWebPForTests(std::optional<bool> available);

    ImageProcessor() = delete;
};

} // namespace qelt
