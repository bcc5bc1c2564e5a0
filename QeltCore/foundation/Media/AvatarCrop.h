#pragma once
// The square a profile picture is cut to: the crop sheet shows a 320-point square over
// the picture at a zoom (1: the shorter side fills it) and an offset of the picture's
// centre; the cut is that square in whole pixels, always square and always inside the
// picture, scaled down to at most 1000 pixels (never up) and encoded as JPEG at 85.

#include <QtCore/QByteArray>
#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtGui/QImage>

namespace qelt::AvatarCrop {

inline constexpr qreal squarePoints = 320;
inline constexpr int maxSide = 1000;
inline constexpr double jpegQuality = 0.85;

// Points of the square per picture pixel.
qreal scale(QSize picture, qreal zoom);
inline constexpr qreal minZoom = 1, maxZoom = 4;
// The longest side a chosen picture is decoded to.
inline constexpr int maxPictureSide = 3000;

// How far the picture may move from the centre on each axis, so that it still covers the square.
QPointF offsetLimit(QSize picture, qreal zoom);
// The offset held within offsetLimit.
QPointF clampOffset(QSize picture, qreal zoom, QPointF offset);
// The square in picture pixels; empty for an empty picture.
QRect cropRect(QSize picture, qreal zoom, QPointF offset);
// The cut picture, n x n with n = min(side, 1000), without alpha; null when nothing is left.
QImage render(const QImage& upright, qreal zoom, QPointF offset);

} // namespace qelt::AvatarCrop
