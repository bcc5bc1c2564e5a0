#pragma once
// The size of picture and video tiles, from the proportions of their picture, so a
// bubble has its final size before the picture arrives. Proportions come from the
// attachment's own dimensions or from a ratio remembered for its address: local
// "file://" ratios only in memory, all others in the remembered ratios given (none:
// the local ones alone).
// Main thread only (the local table takes no lock).

#include "Chats/Attachment.h"
#include "Media/MediaRatios.h"

#include <QtCore/QHash>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>

namespace qelt {

// Width over height of "file://" pictures, for this run only: never saved, so a local
// file's ratio is learned again after a restart.
QHash<QString, double>& localMediaRatios();

} // namespace qelt

namespace qelt::TileSizing {

inline constexpr double pictureHeight = 225, videoHeight = 190, width = 300, minWidth = 150, maxHeight = 380,
                        minHeight = 100;

// width / height within 0.5...2.5 when both are above 0, else the remembered ratio.
std::optional<double> tileRatio(const Attachment& attachment, MediaRatios* ratios);
// The local table first (for any address), then `ratios`; as stored, not limited.
std::optional<double> storedRatio(const QString& address, MediaRatios* ratios);
// Ignores ratios that are not finite and above 0.
void rememberRatio(double ratio, const QString& address, MediaRatios* ratios);
// 150...300 wide, 100...380 high, in whole points; `defaultHeight` without a ratio.
QSizeF tileSize(std::optional<double> ratio, double defaultHeight);

} // namespace qelt::TileSizing
