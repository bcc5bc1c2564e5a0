/*
 * Lays out and paints one person of the tree, either as a fixed-size card with photo, year and
 * name lines or as a compact picture with an initial over it. cardGeometry() does the measuring
 * and drawCard() paints into the rectangles it returns; both use the same shared fonts, so the
 * text fits what was measured. Both painting functions draw from the origin (0, 0), so the caller
 * moves the painter to the card's place first, and both restore the painter's state at the end. A
 * photo without pixels is replaced by the grey figure for the gender.
 */
#include "TreeCanvas/KinCardPainter.h"

#include "TreeCanvas/KinAvatar.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace qelt::KinCardPainter {

namespace {

// No family is named, so the font takes the application's default one.
QFont makeFont(double points, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

bool hasPixels(const QImage& photo)
{
    return !photo.isNull() && photo.width() > 0 && photo.height() > 0;
}

} // namespace

// Built on the first call, not at program start, when no application object exists yet to supply
// the default font. The reference stays valid for the rest of the run.
const QFont& nameFont()
{
    static const QFont font = makeFont(12, QFont::Bold);
    return font;
}

const QFont& yearFont()
{
    static const QFont font = makeFont(10.5, QFont::DemiBold);
    return font;
}

const QFont& initialFont()
{
    static const QFont font = makeFont(18, QFont::Black);
    return font;
}

// Works out every position in the card's own coordinates, without a painter, from the content and
// the font metrics alone.
CardGeometry cardGeometry(const KinCardContent& content)
{
    CardGeometry g;
    const double f = content.isAccount ? accountInset : content.borderWidth;
    // The margins inside the frame are 7 left, 9 right and 6 above and below. With f = 2 the
    // content starts at (9, 8) and its right edge is 11 short of the card's.
    g.content = QRectF(f + 7, f + 6, cardWidth - 2 * f - 16, cardHeight - 2 * f - 12);
    double yw = 0, yh = 0;
    if (content.yearText) {
        const QFontMetricsF metrics(yearFont());
        yw = metrics.horizontalAdvance(*content.yearText);
        yh = metrics.height();
    }
    // The column is as wide as the wider of the photo and the year, and the narrower one is
    // centred in it. The names start after this column, so a wide year pushes them right.
    g.columnWidth = content.yearText ? std::max(photoSide, std::ceil(yw)) : photoSide;
    // Half the height of the stack of photo, gap of 3 and year, which is centred as a whole. A
    // year 12.4 high counts as 13, so the photo sits (13 + 3) / 2 = 8 higher than it would without
    // a year.
    const double half = content.yearText ? (std::ceil(yh) + 3 + photoSide) / 2 : photoSide / 2;
    g.photo = QRectF(g.content.left() + (g.columnWidth - photoSide) / 2, g.content.center().y() - half, photoSide,
                     photoSide);
    if (content.yearText)
        g.yearTopLeft = QPointF(g.content.left() + (g.columnWidth - yw) / 2, g.photo.bottom() + 3);
    g.lineCount = std::max<int>(1, int(content.nameLines.size()));
    const QFontMetricsF names(nameFont());
    const double u = std::ceil(names.ascent() + names.descent() + names.leading());
    const double x = g.content.left() + g.columnWidth + 8;
    // A very wide year can leave no room for names; the width then stops at 0 and does not go
    // negative.
    const double tw = std::max(0.0, g.content.right() - x);
    const double y0 = g.content.center().y() - g.lineCount * linePitch / 2;
    // Centres the text height u within its line pitch. drawCard() gets the later lines by moving
    // this rectangle down one pitch at a time.
    g.firstLine = QRectF(x, y0 + (linePitch - u) / 2, tw, u);
    return g;
}

void drawCard(QPainter& painter, const KinCardContent& content, const QImage& photo)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card(0, 0, cardWidth, cardHeight);
    QPainterPath body;
    body.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(body, KinAvatar::colorFromArgb(content.fillColor));
    if (!content.isAccount && content.borderWidth > 0) {
        // A pen straddles its path, so the path is moved in by half the width: with w = 3 it runs
        // at 1.5 and the stroke covers 0 to 3, none of it outside the card. The radius shrinks by
        // the same half to stay concentric with the card's corner.
        const double w = content.borderWidth;
        painter.setPen(QPen(KinAvatar::colorFromArgb(content.borderColor), w));
        painter.setBrush(Qt::NoBrush);
        const double r = std::max(0.0, cornerRadius - w / 2);
        painter.drawRoundedRect(card.adjusted(w / 2, w / 2, -w / 2, -w / 2), r, r);
    }
    const CardGeometry g = cardGeometry(content);
    if (hasPixels(photo)) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(g.photo, 0.18 * photoSide, 0.18 * photoSide);
        // Intersects with the clip the caller may have set, where replacing it would let the card
        // paint outside. The clip is needed because the aspect fill draws past the photo's box.
        painter.setClipPath(clip, Qt::IntersectClip);
        KinAvatar::drawAspectFill(painter, photo, g.photo);
        painter.restore();
    } else {
        // The figure comes from the placeholder cache at the bitmap's own resolution:
        // drawing its paths into every card would cost more than the card's text.
        const double pixels = g.photo.width() * painter.transform().m11();
        const QImage figure = KinAvatar::placeholderImage(content.gender, std::ceil(pixels) / 2, true);
        if (figure.isNull())
            KinAvatar::drawPlaceholder(painter, g.photo, content.gender, true);
        else
            painter.drawImage(g.photo, figure);
    }
    QColor ink = KinAvatar::colorFromArgb(content.nameColor);
    if (g.yearTopLeft) {
        QColor year = ink;
        // Scales the name colour's own alpha instead of replacing it: 0.8 becomes 0.56.
        year.setAlphaF(year.alphaF() * 0.7);
        painter.setPen(year);
        painter.setFont(yearFont());
        const QFontMetricsF metrics(yearFont());
        // Drawing at a point places the baseline there, so the ascent is added to the top edge.
        painter.drawText(QPointF(g.yearTopLeft->x(), g.yearTopLeft->y() + metrics.ascent()), *content.yearText);
    }
    const QStringList lines = content.nameLines.isEmpty() ? QStringList{KinCardContent::emptyName} : content.nameLines;
    painter.setPen(ink);
    painter.setFont(nameFont());
    const QFontMetricsF names(nameFont());
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF line = g.firstLine.translated(0, i * linePitch);
        // Each line is shortened on its own, so one long name does not affect the others.
        const QString shown = names.elidedText(lines[i], Qt::ElideRight, line.width());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    }
    painter.restore();
}

// Fills `size` with the picture and centres the initial on it. The corner radius follows the width
// alone.
void drawCompact(QPainter& painter, const KinCardContent& content, const QImage& photo, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(QPointF(0, 0), size);
    if (hasPixels(photo)) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(box, 0.18 * size.width(), 0.18 * size.width());
        painter.setClipPath(clip, Qt::IntersectClip);
        KinAvatar::drawAspectFill(painter, photo, box);
        painter.restore();
    } else {
        KinAvatar::drawPlaceholder(painter, box, content.gender, true);
    }
    painter.setFont(initialFont());
    const QFontMetricsF metrics(initialFont());
    const QSizeF glyph(metrics.horizontalAdvance(content.initial), metrics.height());
    // Centres the line box of the initial, then adds the ascent to get from its top to the
    // baseline.
    const QPointF at(size.width() / 2 - glyph.width() / 2, size.height() / 2 - glyph.height() / 2 + metrics.ascent());
    // The shadow: black at 0.54, softened by a few offsets around one point down.
    painter.setPen(QColor(0, 0, 0, int(255 * 0.54 / 3)));
    for (const QPointF d : {QPointF(0, 1), QPointF(-0.75, 1.5), QPointF(0.75, 1.5)})
        painter.drawText(at + d, content.initial);
    // The white initial comes after the shadow passes, which would otherwise darken it.
    painter.setPen(Qt::white);
    painter.drawText(at, content.initial);
    painter.restore();
}

} // namespace qelt::KinCardPainter
