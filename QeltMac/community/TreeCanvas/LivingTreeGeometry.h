#pragma once
// The living tree's geometric vocabulary: the three card modes with their sizes and
// content detail, and the outline of one half of a couple frame.

#include <QtCore/QSizeF>
#include <QtGui/QPainterPath>

#include <optional>

namespace qelt::LivingTreeGeometry {

enum class CardMode { full = 0, brief = 1, compact = 2 };

// Below 2 full, exactly 2 brief, above 2 compact.
CardMode cardMode(int detail);
std::optional<CardMode> cardModeFromRaw(int raw);
inline int rawValue(CardMode mode) { return int(mode); }
int contentDetail(CardMode mode);
QSizeF cardSize(CardMode mode);

// The effective corner radius: max(0, min(height / 2, min(width, radius))).
double halfFrameRadius(const QRectF& rect, double radius);
// The rectangle with its two left (or right) corners rounded, closed.
QPainterPath halfFramePath(const QRectF& rect, double radius, bool roundedLeft);

} // namespace qelt::LivingTreeGeometry
