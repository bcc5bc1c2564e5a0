/*
 * Finds a width-to-height ratio for an attachment and fits it into the tile limits. A ratio passed
 * to rememberRatio is what later lookups return for an attachment without usable dimensions, and
 * tileSize turns the result into points.
 */
#include "ChatFeed/TileSizing.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>

namespace qelt {

QHash<QString, double>& localMediaRatios()
{
    // Built on the first call and returned by reference, so lookups and inserts share one table.
    static QHash<QString, double> table;
    return table;
}

} // namespace qelt

namespace qelt::TileSizing {

std::optional<double> tileRatio(const Attachment& attachment, MediaRatios* ratios)
{
    if (attachment.width && attachment.height && *attachment.width > 0 && *attachment.height > 0)
        return std::clamp(double(*attachment.width) / double(*attachment.height), 0.5, 2.5);
    return storedRatio(attachment.url, ratios);
}

std::optional<double> storedRatio(const QString& address, MediaRatios* ratios)
{
    const auto& local = localMediaRatios();
    if (const auto it = local.constFind(address); it != local.constEnd())
        return *it;
    return ratios ? ratios->ratio(address) : std::nullopt;
}

void rememberRatio(double ratio, const QString& address, MediaRatios* ratios)
{
    if (!std::isfinite(ratio) || ratio <= 0)
        return;
    if (address.startsWith(Attachment::localFilePrefix))
        localMediaRatios().insert(address, ratio);
    else if (ratios)
        ratios->set(ratio, address);
}

QSizeF tileSize(std::optional<double> ratio, double defaultHeight)
{
    if (!ratio)
        return {width, defaultHeight};
    // Not above 0 (a NaN included); an endless width gives the lowest tile.
    if (!(*ratio > 0))
        return {width, pictureHeight};
    // Proportions give way at the limits: ratio 0.5 gives h 600, so the tile is 190 by 380, while
    // 0.3 would give 114 wide and is raised to 150. Ratio 4 gives h 75, raised to 100.
    const double h = width / *ratio;
    if (h > maxHeight)
        return {std::round(std::max(*ratio * maxHeight, minWidth)), maxHeight};
    return {width, std::round(std::max(h, minHeight))};
}

} // namespace qelt::TileSizing
