#pragma once
// What every feed screen shows the same way: the age of a post or comment and when
// that label next changes, the full date, short counts, the colour of links in post
// texts, and the collage of a post's photos at a width. Pure functions.

#include "Feed/PostMedia.h"
#include "Appearance/Palette.h"
#include "Values/Date.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <optional>
#include <vector>

namespace qelt {

namespace FeedPresentation {
QString relativeTime(Date date, Date now, const QTimeZone& timeZone);
// When relativeTime of the same date next reads differently; none once it never will.
std::optional<Date> nextTimeUpdate(Date date, Date now, const QTimeZone& timeZone);
QString fullDate(Date date, const QTimeZone& timeZone);
QString compactCount(qint64 count);
// The palette's primary when it reads on the background, else black or white.
RGBAColor linkColor(const Palette& palette);
} // namespace FeedPresentation

struct FeedCollage {
    struct Tile {
        int photoIndex = 0;
        QRectF frame;
        int extraCount = 0;
        friend bool operator==(const Tile&, const Tile&) = default;
    };
    // A single photo's height is held to this, so a declared 1 x 100000 photo cannot
    // make a card taller than any widget can be; it is drawn cropped inside.
    static constexpr double maxHeight = 100000;

    QSizeF size{0, 0};
    std::vector<Tile> tiles;

    FeedCollage(const std::vector<PostPhoto>& photos, double width);

    friend bool operator==(const FeedCollage&, const FeedCollage&) = default;
};

} // namespace qelt
