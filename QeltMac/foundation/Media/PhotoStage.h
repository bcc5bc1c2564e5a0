#pragma once
// An edited photo turned into pixels: the file sent for it, its bounded preview, the
// square tiles of the send preview's strip, and the colour filter and overlay painter
// the editing stage draws with, so the sent file, the tiles and the stage look alike.
// Stateless; any thread (the painter belongs to the caller).

#include "Media/PhotoGeometry.h"
#include "Media/ProcessedImage.h"
#include "Media/PhotoEditorSession.h"
#include "Support/Error.h"

#include <QtGui/QImage>

#include <optional>
#include <vector>

class QPainter;

namespace qelt {

class PhotoRenderError final : public Error {
public:
    enum class Case { unreadable, encodingFailed };
    explicit PhotoRenderError(Case which) : which(which) {}
    QString description() const override;
    Case which;
};

struct PhotoStage {
    // The stroke being painted, drawn over the overlays.
    struct LiveStroke {
        std::vector<NPoint> points;
        quint32 color = 0xFFFFFFFF;
        double width = 0;
    };

    static constexpr int previewSide = 2560;
    static constexpr int thumbnailSide = 256;

    // Upright, its longer side at most `maxPixelSize`; none for a file that is no picture.
    static std::optional<QImage> loadImage(const QString& path, int maxPixelSize);
    // The filter's colour matrix on every pixel; the same picture for `none`.
    static QImage applyFilter(QImage image, PhotoFilter filter);
    // The text centred on `at` as a block, turned by `degrees` (clockwise, y down): a text
    // sticker bold in its colour over an outline that contrasts with it, an emoji plain.
    static void drawSticker(QPainter& painter, const StickerOverlay& sticker, QPointF at, double fontSize,
                            double degrees);
    // The overlays in order through the fit (w, h: the source bitmap's size), then the live stroke.
    static void drawOverlays(QPainter& painter, const PhotoEdits& edits, const StageFit& fit, double w, double h,
                             const std::optional<LiveStroke>& live = std::nullopt);
    // The cropped, turned picture filling a square of `side`, centred, on dark grey.
    static std::optional<QImage> renderSquareThumbnail(const QImage& image, const PhotoEdits& edits, int side);
    // Blocking, for a worker: the file sent for an edited photo, in the temporary media
    // folder, decoded only as large as its crop needs. Throws PhotoRenderError.
    static ProcessedImage render(const QString& path, const PhotoEdits& edits, PhotoQuality quality);
    static bool canWriteWebP();
};

} // namespace qelt
