/*
 * Turns dates, counts, colours and photo lists into what the feed shows. The age label and the
 * time of its next change use the same thresholds of a minute, an hour and a day, so a change to
 * one must be made in the other. The collage computes its size and tiles once in the constructor,
 * from the photos and the width.
 */
#include "Feed/FeedPresentation.h"

#include "Dates/RuDateFormat.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

int yearIn(Date date, const QTimeZone& zone)
{
    return date.toUTCDateTime().toTimeZone(zone).date().year();
}

double elapsedSeconds(Date date, Date now)
{
    // Negative when the date lies after now. Subtracting whole microseconds first keeps the
    // precision that converting each large value to double could lose.
    return double(now.microsecondsSinceEpoch - date.microsecondsSinceEpoch) / 1e6;
}

Date plusSeconds(Date date, qint64 seconds)
{
    return Date::fromMicroseconds(date.microsecondsSinceEpoch + seconds * 1000000);
}

} // namespace

QString FeedPresentation::relativeTime(Date date, Date now, const QTimeZone& timeZone)
{
    const double elapsed = elapsedSeconds(date, now);
    // Dates in the future land here too. Values are cut, not rounded: 3599 seconds reads 59
    // minutes and 3600 reads 1 hour.
    if (!(elapsed >= 60))
        return QStringLiteral("сейчас");
    if (elapsed < 3600)
        return QString::number(qint64(elapsed / 60)) + QStringLiteral(" мин");
    if (elapsed < 86400)
        return QString::number(qint64(elapsed / 3600)) + QStringLiteral(" ч");
    const bool sameYear = yearIn(date, timeZone) == yearIn(now, timeZone);
    return RuDateFormat::format(date, sameYear ? u"d MMM" : u"d MMM yyyy", timeZone);
}

std::optional<Date> FeedPresentation::nextTimeUpdate(Date date, Date now, const QTimeZone& timeZone)
{
    const double elapsed = elapsedSeconds(date, now);
    if (!(elapsed >= 60))
        return plusSeconds(date, 60);
    if (elapsed < 3600)
        return plusSeconds(date, (qint64(elapsed / 60) + 1) * 60);
    if (elapsed < 86400)
        return plusSeconds(date, (qint64(elapsed / 3600) + 1) * 3600);
    const int year = yearIn(date, timeZone);
    if (year != yearIn(now, timeZone))
        return std::nullopt;
    // A label without a year gains one when the year turns in the given zone, so the next change
    // is local midnight on 1 January.
    const QDateTime newYear(QDate(year + 1, 1, 1), QTime(0, 0), timeZone);
    return Date::fromMilliseconds(newYear.toMSecsSinceEpoch());
}

QString FeedPresentation::fullDate(Date date, const QTimeZone& timeZone)
{
    return RuDateFormat::format(date, u"d MMMM yyyy, HH:mm", timeZone);
}

QString FeedPresentation::compactCount(qint64 count)
{
    const qint64 m = std::max<qint64>(count, 0);
    if (m <= 999)
        return QString::number(m);
    const bool thousands = m < 1000000;
    const qint64 unit = thousands ? 1000 : 1000000;
    const qint64 step = thousands ? 100 : 100000;
    const qint64 rest = m % unit;
    QString text = QString::number(m / unit);
    // The decimal is cut as well, and a zero is left out: 1250 gives "1,2 тыс.", 1050 gives "1
    // тыс.", and 999999 stays "999,9 тыс.".
    if (rest >= step)
        text += u',' + QString::number(rest / step);
    return text + (thousands ? QStringLiteral(" тыс.") : QStringLiteral(" млн"));
}

RGBAColor FeedPresentation::linkColor(const Palette& palette)
{
    const RGBAColor background = palette.background.withAlpha(1);
    const RGBAColor accent = palette.primary.withAlpha(1);
    const RGBAColor candidate = Palette::readable(accent, background, 4.5);
    // The adjusted colour is measured again; if it still falls short, whichever of black and white
    // contrasts more is used.
    if (candidate.contrastRatio(background) >= 4.5)
        return candidate;
    const RGBAColor black = RGBAColor::black(), white = RGBAColor::white();
    return black.contrastRatio(background) >= white.contrastRatio(background) ? black : white;
}

FeedCollage::FeedCollage(const std::vector<PostPhoto>& photos, double width)
{
    const double w = std::isfinite(width) && width > 0 ? width : 0;
    const qsizetype n = qsizetype(photos.size());
    if (n == 0 || w <= 0)
        return;
    if (n == 1) {
        const PostPhoto& photo = photos.front();
        double aspect = 4.0 / 3.0;
        // Both declared sides must be present and at least 1, which also rules out division by
        // zero; otherwise 4:3 applies, so a width of 300 gives a height of 225.
        if (photo.width && photo.height && *photo.width >= 1 && *photo.height >= 1)
            aspect = double(*photo.width) / double(*photo.height);
        const double h = std::min(w / aspect, maxHeight);
        size = QSizeF(w, h);
        tiles.push_back({0, QRectF(0, 0, w, h), 0});
        return;
    }
    const double h = w / 1.5;
    // The gap shrinks with a tiny collage so that no tile gets a negative side. At width 300 the
    // height is 200, the gap 2 and a quarter tile 149 by 99.
    const double g = std::min({h, w, 2.0});
    const double cw = (w - g) / 2, ch = (h - g) / 2;
    size = QSizeF(w, h);
    if (n == 2) {
        tiles = {{0, QRectF(0, 0, cw, h), 0}, {1, QRectF(cw + g, 0, cw, h), 0}};
    } else if (n == 3) {
        tiles = {{0, QRectF(0, 0, cw, h), 0}, {1, QRectF(cw + g, 0, cw, ch), 0}, {2, QRectF(cw + g, ch + g, cw, ch), 0}};
    } else {
        // Only the first four photos get tiles; the fourth carries the number left over, so six
        // photos give 2 and four give 0.
        tiles = {{0, QRectF(0, 0, cw, ch), 0},
                 {1, QRectF(cw + g, 0, cw, ch), 0},
                 {2, QRectF(0, ch + g, cw, ch), 0},
                 {3, QRectF(cw + g, ch + g, cw, ch), int(n - 4)}};
    }
}

} // namespace qelt
