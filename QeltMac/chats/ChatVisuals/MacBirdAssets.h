#pragma once
// The bird of the autumn decorations, trimmed to the bird itself: the largest 8-connected
// region of visible pixels, cut to its bounding box, so that the scene places and sizes the
// bird by its outline rather than the artwork's canvas. Stray specks and margins go.

#include <QtCore/QRect>
#include <QtGui/QImage>

#include <optional>

namespace qelt::MacBirdAssets {

inline constexpr int maxSide = 4096;

// The bounding box of the largest 8-connected region of pixels whose alpha is not 0,
// scanning rows from the top and each row from the left; the first found wins a tie. None
// for an empty, oversized or fully transparent picture.
std::optional<QRect> birdBounds(const QImage& image);
// The picture cropped to its bird, in its own format; null when there is none.
QImage trimmed(const QImage& image);

// The bird sitting and in flight, each trimmed once per process and shared with the
// autumn scene; null until the wallpaper's pictures are rendered, or without artwork.
const QImage& perched();
const QImage& flight();

} // namespace qelt::MacBirdAssets
