// The kept drawings against the painter's own: a rounded box made of stretched corners
// has the pixels of the antialiased box it stands for, and a drawing blitted from a kept
// image those of drawing it there.

#include "ViewKit/KitIcons.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/RowPictures.h"
#include "ViewKit/ViewTheme.h"

#include "Appearance/Palette.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace qelt {
namespace {

struct BoxCase {
    QRectF box;
    qreal radius;
    QColor fill;
    QPen outline;
    qreal dpr;
    QPoint moved; // the painter's translation
};

QImage painted(const BoxCase& c, bool kept)
{
    QImage image(QSize(320, 200) * c.dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(c.dpr);
    image.fill(QColor(240, 240, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(c.moved);
    if (kept) {
        PaintCache::drawRoundedBox(p, c.box, c.radius, c.fill, c.outline);
    } else {
        p.setPen(c.outline);
        p.setBrush(c.fill);
        p.drawRoundedRect(c.box, c.radius, c.radius);
    }
    return image;
}

// The largest difference of one channel over the image.
int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                                std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
        }
    }
    return largest;
}

TEST(PaintCache, ARoundedBoxOfStretchedCornersHasThePixelsOfThePaintersBox)
{
    const QColor card(255, 255, 255), hover(0, 0, 0, 20), line(210, 210, 205);
    const BoxCase cases[] = {
        // A card: a one-pixel outline on the half pixel.
        {QRectF(8.5, 8.5, 283, 150), 12, card, QPen(line, 1), 1, {0, 0}},
        {QRectF(8.5, 8.5, 283, 150), 12, card, QPen(line, 1), 2, {0, 0}},
        {QRectF(8.5, 8.5, 283, 150), 12, hover, QPen(line, 1), 1, {3, 17}},
        // A translucent selection as the chat list draws it, and an outline with no fill.
        {QRectF(6, 2, 300, 68), 10, QColor(60, 130, 240, 46), QPen(Qt::NoPen), 2, {0, 0}},
        {QRectF(8.5, 8.5, 283, 150), 12, QColor(Qt::transparent), QPen(line, 1), 1, {0, 0}},
        // A button: a wider outline that spills past its pixels.
        {QRectF(20.5, 30.5, 119, 29), 8, card, QPen(QColor(200, 40, 40, 178), 1.2), 1, {0, 0}},
        {QRectF(20.5, 30.5, 119, 29), 8, card, QPen(QColor(200, 40, 40, 178), 1.2), 2, {5, 0}},
        // No outline, and a box too small to stretch.
        {QRectF(10, 10, 200, 100), 14, card, QPen(Qt::NoPen), 1, {0, 0}},
        {QRectF(10.5, 10.5, 20, 12), 8, card, QPen(line, 1), 1, {0, 0}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 at %3, dpr %4").arg(c.box.width()).arg(c.box.height()).arg(c.box.x()).arg(c.dpr).toStdString());
        const QImage drawn = painted(c, false);
        const QImage kept = painted(c, true);
        EXPECT_LE(largestDifference(drawn, kept), 2);
        // Drawn again from the kept corners, the same.
        EXPECT_EQ(painted(c, true), kept);
    }
}

// A plate's straight sides copied from its repeated middle column and row against the
// same plate with its one middle column and row stretched over them, piece by piece as the
// engine scales them: the same pixels, over an opaque picture (whose sides the copies
// replace) and over a transparent one (where they blend, or are copied when it is known to
// be clear there), for sides longer than one copy, at whole-pixel moves of the painter and
// at a ratio of 2 (which stretches).
TEST(PaintCache, APlatesStraightSidesCopiedHaveThePixelsOfTheSidesStretched)
{
    struct Case {
        QRectF box;
        QColor under, fill, ring;
        QImage::Format format;
        qreal dpr;
        QPoint moved;
        bool clear = false;
    };
    const QColor paper(243, 244, 246), bubble(255, 255, 255), mine(0, 122, 255), ring(0, 122, 255, 46);
    const Case cases[] = {
        {QRectF(10, 4, 300, 41), paper, bubble, ring, QImage::Format_RGB32, 1, {0, 0}},
        {QRectF(10, 4, 300, 41), paper, bubble, ring, QImage::Format_ARGB32_Premultiplied, 1, {3, 7}},
        {QRectF(12.5, 6.5, 620, 333.25), paper, mine, QColor(Qt::transparent), QImage::Format_RGB32, 1, {0, 0}},
        {QRectF(12.5, 6.5, 620, 333.25), Qt::transparent, QColor(60, 130, 240, 46), ring,
         QImage::Format_ARGB32_Premultiplied, 1, {-2, 1}},
        {QRectF(10, 4, 300, 41), paper, bubble, ring, QImage::Format_ARGB32_Premultiplied, 2, {0, 0}},
        {QRectF(10.5, 4.25, 300, 41), Qt::transparent, bubble, ring, QImage::Format_ARGB32_Premultiplied, 1, {1, -2}, true},
        {QRectF(12.5, 6.5, 620, 333.25), Qt::transparent, QColor(60, 130, 240, 46), ring,
         QImage::Format_ARGB32_Premultiplied, 1, {0, 0}, true},
        {QRectF(10, 4, 300, 41), Qt::transparent, mine, ring, QImage::Format_ARGB32_Premultiplied, 2, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 at %3,%4 over %5, dpr %6")
                         .arg(c.box.width()).arg(c.box.height()).arg(c.box.x()).arg(c.box.y())
                         .arg(c.under.name(QColor::HexArgb)).arg(c.dpr).toStdString());
        const qreal corners[4] = {12.5, 12.5, 12.5, 12.5};
        const std::optional<PaintCache::PlateCut> cut = PaintCache::PlateCut::of(c.box, corners);
        ASSERT_TRUE(cut);
        const PaintCache::Plate plate =
            PaintCache::makePlate(*cut, c.dpr, c.under, c.fill, [&](QPainter& p, const QRectF& on) {
                p.setRenderHint(QPainter::Antialiasing);
                QPainterPath outer, inner;
                outer.addRoundedRect(on, 12, 12);
                inner.addRoundedRect(on.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
                p.fillPath(outer, c.ring);
                p.fillPath(inner, c.fill);
            });
        const auto picture = [&] {
            QImage image(QSize(660, 360) * c.dpr, c.format);
            image.setDevicePixelRatio(c.dpr);
            image.fill(c.under.alpha() == 255 ? c.under : QColor(Qt::transparent));
            return image;
        };
        QImage copied = picture(), stretched = picture();
        {
            QPainter p(&copied);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.moved);
            PaintCache::drawPlate(p, *cut, plate, c.fill, c.clear);
        }
        {
            QPainter p(&stretched);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(c.moved);
            const int sx[4] = {0, cut->corner[0], cut->corner[0] + 1, cut->corner[0] + 1 + cut->corner[2]};
            const int sy[4] = {0, cut->corner[1], cut->corner[1] + 1, cut->corner[1] + 1 + cut->corner[3]};
            const int tx[4] = {cut->left, cut->left + cut->corner[0], cut->right - cut->corner[2], cut->right};
            const int ty[4] = {cut->top, cut->top + cut->corner[1], cut->bottom - cut->corner[3], cut->bottom};
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column) {
                    const QRectF target(tx[column], ty[row], tx[column + 1] - tx[column], ty[row + 1] - ty[row]);
                    if (row == 1 && column == 1 && plate.middleIsFill) {
                        p.fillRect(target, c.fill);
                        continue;
                    }
                    p.drawImage(target, plate.image,
                                QRectF(sx[column] * c.dpr, sy[row] * c.dpr, (sx[column + 1] - sx[column]) * c.dpr,
                                       (sy[row + 1] - sy[row]) * c.dpr));
                }
        }
        EXPECT_EQ(largestDifference(copied, stretched), 0);
    }
}

// What a kept drawing of the test is drawn from.
struct Look {
    QString text; // none for a row's plate
    QColor fill;
    QColor ink;
    friend bool operator==(const Look&, const Look&) = default;
    friend size_t qHash(const Look& l, size_t seed = 0) { return qHashMulti(seed, l.text, l.fill.rgba(), l.ink.rgba()); }
};

// A list row's plate and counter, as the chat list draws them, in the looks of both
// palettes: drawn from one kept set, each at its place (in whole and in part pixels) and
// pixel ratio, over a list and over the open row's selection, has the pixels of drawing it
// there, and a look never stands in for another.
TEST(PaintCache, AKeptDrawingBlittedHasThePixelsOfDrawingItThere)
{
    const QFont font = KitFonts::font(11, QFont::DemiBold);
    const auto drawing = [&](const Look& look, const QSizeF& size) {
        return [&look, size, &font](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box(QPointF(0, 0), size);
            if (look.text.isEmpty()) {
                PaintCache::drawRoundedBox(p, box, 9, look.fill, Qt::NoPen);
                return;
            }
            QPainterPath capsule;
            capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
            p.fillPath(capsule, look.fill);
            p.setFont(font);
            p.setPen(look.ink);
            p.drawText(box, Qt::AlignCenter, look.text);
        };
    };
    struct Case {
        const char* what;
        Look look;
        QRectF box;
        QColor ground; // the list's background
        std::optional<QColor> selection; // the open row's, beneath
        qreal dpr;
    };
    std::vector<Case> cases;
    for (const Palette* palette : {&Palette::lightDefault(), &Palette::darkDefault()}) {
        const KitColors colors = KitColors::fromPalette(*palette);
        const Look counter{QStringLiteral("4"), colors.primary, colors.onPrimary};
        for (const qreal dpr : {1.0, 2.0}) {
            cases.push_back({"the open row's plate", {QString(), colors.selection, {}}, QRectF(6, 66, 348, 66),
                             colors.background, std::nullopt, dpr});
            cases.push_back({"a hovered row's plate", {QString(), colors.hover, {}}, QRectF(6, 132, 348, 66),
                             colors.background, std::nullopt, dpr});
            cases.push_back({"a counter", counter, QRectF(319.37, 12.61, 18, 16.2), colors.background, std::nullopt, dpr});
            cases.push_back({"a counter on the open row", counter, QRectF(319.37, 102.61, 18, 16.2), colors.background,
                             colors.selection, dpr});
            cases.push_back({"a wider counter", {QStringLiteral("999+"), colors.primary, colors.onPrimary},
                             QRectF(300.5, 103.25, 37.4, 16.2), colors.background, colors.selection, dpr});
        }
    }
    PaintCache::KeptSet<Look> kept(64);
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1, dpr %2, round %3").arg(QLatin1String(c.what)).arg(c.dpr).arg(round).toStdString());
            QImage direct(QSize(360, 200) * c.dpr, QImage::Format_ARGB32_Premultiplied);
            direct.setDevicePixelRatio(c.dpr);
            direct.fill(c.ground);
            if (c.selection) {
                QPainter p(&direct);
                p.setRenderHint(QPainter::Antialiasing);
                PaintCache::drawRoundedBox(p, QRectF(6, 66, 348, 66), 9, *c.selection, Qt::NoPen);
            }
            QImage blitted = direct;
            {
                QPainter p(&direct);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(c.box.topLeft());
                drawing(c.look, c.box.size())(p);
            }
            {
                QPainter p(&blitted);
                p.setRenderHint(QPainter::Antialiasing);
                kept.draw(p, c.box.topLeft(), c.box.size(), c.look, drawing(c.look, c.box.size()));
            }
            EXPECT_EQ(largestDifference(direct, blitted), 0);
        }
    }
    // One image per look, size, place within a pixel and ratio: the two counters of one
    // palette and ratio, placed alike within their pixels, share theirs.
    EXPECT_EQ(kept.count(), qsizetype(cases.size() - 4));
}

// A kept drawing made opaque over the one colour a device holds where it goes, copied
// there, has the pixels of blending the kept drawing there: a translucent plate, an opaque
// counter with its antialiased rim, at a whole and at a part pixel, at both ratios.
TEST(PaintCache, AKeptDrawingMadeOpaqueOverItsGroundHasThePixelsOfItsBlendThere)
{
    const auto plate = [](const QColor& fill, const QSizeF& size) {
        return [fill, size](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            PaintCache::drawRoundedBox(p, QRectF(QPointF(0, 0), size), 9, fill, Qt::NoPen);
        };
    };
    struct Case {
        const char* what;
        QColor fill;
        QRectF box;
    };
    for (const Palette* palette : {&Palette::lightDefault(), &Palette::darkDefault()}) {
        const KitColors colors = KitColors::fromPalette(*palette);
        const Case cases[] = {
            {"the open row's plate", colors.selection, QRectF(6, 66, 348, 66)},
            {"a hovered row's plate", colors.hover, QRectF(6, 132, 348, 66)},
            {"a counter's capsule in part pixels", colors.primary, QRectF(319.37, 12.61, 18, 16.2)},
        };
        for (const qreal dpr : {1.0, 2.0}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(QStringLiteral("%1, dpr %2").arg(QLatin1String(c.what)).arg(dpr).toStdString());
                PaintCache::KeptSet<Look> kept(8);
                const Look look{QString(), c.fill, {}};
                QImage blended(QSize(360, 200) * dpr, QImage::Format_ARGB32_Premultiplied);
                blended.setDevicePixelRatio(dpr);
                blended.fill(colors.background);
                QImage copied = blended;
                {
                    QPainter p(&blended);
                    kept.draw(p, c.box.topLeft(), c.box.size(), look, plate(c.fill, c.box.size()));
                }
                const QImage opaque = PaintCache::over(
                    kept.keep(c.box.topLeft(), c.box.size(), dpr, look, plate(c.fill, c.box.size())), colors.background);
                EXPECT_FALSE(opaque.hasAlphaChannel());
                {
                    QPainter p(&copied);
                    p.drawImage(PaintCache::placed(c.box.topLeft(), dpr).origin, opaque);
                }
                EXPECT_EQ(largestDifference(blended, copied), 0);
            }
        }
    }
}

TEST(RowPictures, AKeptAvatarDiscPlainOrDecoratedHasThePixelsOfOneDrawnAfreshAtEachSizeAndPixelRatio)
{
    // Still, so that no sparkle follows the clock.
    const AvatarDecorationLook decorated = AvatarDecorationLook::of({true, AvatarStoryState115::unseen}, true);
    ASSERT_FALSE(decorated.isBare());
    UserAvatarInput input;
    input.firstName = QStringLiteral("Анна");
    input.lastName = QStringLiteral("Петрова");
    input.colorUserID = QStringLiteral("u1");
    const QString key = QStringLiteral("Анна Петрова|u1|d");
    const auto paint = [&](const RowPictures& pictures, double radius, qreal dpr, const AvatarDecorationLook& look) {
        QImage image(QSize(64, 64) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        QPainter p(&image);
        UserAvatarInput sized = input;
        sized.radius = radius;
        pictures.paintAvatar(p, QRectF(6, 6, 52, 52), sized, key, look);
        return image;
    };
    // One set of pictures, the same look's key at every size and ratio, with its decoration
    // and without: each is served its own disc.
    RowPictures kept;
    for (int round = 0; round < 2; ++round) {
        for (const bool decorate : {false, true}) {
            const AvatarDecorationLook look = decorate ? decorated : AvatarDecorationLook{};
            for (const double radius : {24.0, 24.004, 17.5}) {
                for (const qreal dpr : {1.0, 2.0, 1.25}) {
                    SCOPED_TRACE(QStringLiteral("radius %1, dpr %2, decorated %3, round %4")
                                     .arg(radius)
                                     .arg(dpr)
                                     .arg(decorate)
                                     .arg(round)
                                     .toStdString());
                    const RowPictures fresh;
                    EXPECT_TRUE(paint(kept, radius, dpr, look) == paint(fresh, radius, dpr, look));
                }
            }
        }
    }
}

TEST(RowPictures, AKeptIconIsKeptApartForEachWeight)
{
    // A row's semibold symbol is never the regular one kept earlier for the same place:
    // each weight keeps the pixels of the icon painted fresh at that weight.
    const QRectF box(0, 0, 14, 14);
    const auto shot = [&](const auto& draw) {
        QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
        painter.end();
        return image;
    };
    RowPictures kept;
    for (const KitIcons::Weight weight : {KitIcons::Weight::regular, KitIcons::Weight::semibold}) {
        SCOPED_TRACE(int(weight));
        const QImage fromRow =
            shot([&](QPainter& p) { kept.paintIcon(p, QStringLiteral("chevron.right"), box, Qt::black, weight); });
        const QImage fresh =
            shot([&](QPainter& p) { KitIcons::paint(p, QStringLiteral("chevron.right"), box, Qt::black, weight); });
        EXPECT_EQ(fromRow, fresh);
    }
}

} // namespace
} // namespace qelt
