#pragma once
// Pure maps between the normalised photo edit and pixels or view points: the quarter-turn
// maps between source, rotated and frame space, the crop in whole pixels, the drawing
// transform of a rotated and cropped photo, fitting it into a view, and the crop
// rectangle's and stickers' pointer rules. Any thread; inputs are assumed finite.

#include "Media/PhotoEdits.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QTransform>

#include <optional>
#include <utility>

namespace qelt {

enum class CropHandle { topLeft, topRight, bottomLeft, bottomRight, left, top, right, bottom, move };

// One edited photo placed in a view.
struct StageFit {
    // Source pixels (the unrotated photo, y down) to view coordinates.
    QTransform transform;
    // Where the rotated and cropped photo lies in the view.
    QRectF frame;
    // View points per shorter source side; stroke widths and sticker sizes scale by it.
    double unit = 0;

    NPoint toSource(QPointF view, double w, double h) const;
    QPointF toView(NPoint source, double w, double h) const;
    double scale() const;
    friend bool operator==(const StageFit&, const StageFit&) = default;
};

namespace PhotoGeometry {

// Modulo 4, never negative: -1 gives 3.
int turns(int quarterTurns);
std::pair<qint64, qint64> rotatedSize(qint64 w, qint64 h, int quarterTurns);
NPoint sourceToRotated(NPoint p, int quarterTurns);
NPoint rotatedToSource(NPoint p, int quarterTurns);
NPoint frameToSource(NPoint p, const EditGeometry& geometry);
NPoint sourceToFrame(NPoint p, const EditGeometry& geometry);
NRect rotateCropCw(const NRect& crop);
NRect rotateCropCcw(const NRect& crop);
// The editor's rotate command.
EditGeometry rotateCcw(const EditGeometry& geometry);

// The shorter side, at least 1.
qint64 minSide(qint64 w, qint64 h);
// The crop in rotated pixels: at least one pixel each way and inside the rotated photo.
PxRect cropPixels(qint64 w, qint64 h, const EditGeometry& geometry);
// Draws the source so that the crop's top-left corner lands on (ox, oy), one source
// pixel measuring `scale`.
QTransform affine(qint64 w, qint64 h, const EditGeometry& geometry, double scale, double ox, double oy);
// The crop centred in the view, the whole of it shown (or the view filled, with cover),
// zoomed about the view's centre and shifted by the pan.
StageFit fit(qint64 w, qint64 h, const EditGeometry& geometry, double viewW, double viewH, double zoom,
             double panX, double panY, bool cover);

// All in normalised rotated space; corners win over edges, edges over moving.
std::optional<CropHandle> hitCropHandle(const NRect& rect, double x, double y, double slopX, double slopY);
// Keeps the crop inside the photo and at least minSize wide and high; no aspect constraint.
NRect dragCrop(const NRect& rect, CropHandle handle, double dx, double dy, double minSize);

inline constexpr double minStickerSize = 0.03, maxStickerSize = 1.2;
double clampStickerSize(double size);
// The photo's quarter turns add 90 degrees each to the sticker's own rotation.
double stickerAngle(const StickerOverlay& sticker, int quarterTurns);
bool hitsSticker(QPointF p, QPointF center, QSizeF half, double degrees, double grab);

} // namespace PhotoGeometry
} // namespace qelt
