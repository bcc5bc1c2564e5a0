/*
 * Exercises the card-drawing code from the bottom up: placeholder figures, pure geometry, the slot
 * that remembers its bitmap, the bitmap cache and finally the painter. Geometry is checked against
 * hand-worked rectangles, mostly for a card of 150 by 66 points or a compact one of 46 by 46.
 * Painter tests draw into images in memory and read pixels back, or compare whole images. Where
 * something is kept between calls, as with placeholders, cached bitmaps and plates, the order of
 * calls within a test is part of what it checks.
 */
#include "TreeCanvas/KinAvatar.h"
#include "TreeCanvas/KinCardPainter.h"
#include "TreeCanvas/KinCardSlot.h"
#include "TreeCanvas/LivingTreeGeometry.h"
#include "SoftShadowRows.h"

#include <QtGui/QAccessible>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace qelt {

using LivingTreeGeometry::CardMode;

TEST(KinAvatar, PlaceholderKeysRoundToTenthsAndFailuresAreNotKept)
{
    struct Case {
        const char* gender;
        double size;
        bool square;
        const char* key;
    };
    // A key is the gender, the size times ten as a whole number, and the shape. 44.04 gives 440.4
    // and so shares 440 with 44.0, while 44.05 gives 440.5 and rounds up to 441. An empty gender
    // and a zero size still make a well-formed key.
    const Case cases[] = {
        {"female", 52, false, "female|520|false"},
        {"male", 44.04, true, "male|440|true"},
        {"male", 44.0, true, "male|440|true"},
        {"male", 44.05, true, "male|441|true"},
        {"", 0, false, "|0|false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KinAvatar::placeholderKey(QString::fromUtf8(c.gender), c.size, c.square), QString::fromUtf8(c.key));

    const QImage image = KinAvatar::placeholderImage(QStringLiteral("female"), 52, false);
    EXPECT_EQ(image.size(), QSize(104, 104)); // twice the point size
    // The picture carries a device pixel ratio of 2: 104 pixels stand for 52 points. Without it
    // the figure would be laid out at double size.
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(52, 52));
    // QImage copies that share their pixels have the same cacheKey, and a fresh drawing gets a new
    // one. Equal keys therefore prove the second call returned the kept picture, not merely one
    // that looks alike.
    EXPECT_EQ(KinAvatar::placeholderImage(QStringLiteral("female"), 52, false).cacheKey(), image.cacheKey());
    EXPECT_TRUE(KinAvatar::placeholderImage(QStringLiteral("female"), 0, false).isNull());
}

// The avatar says nothing to a screen reader: the card or row holding it names the person.
TEST(KinAvatar, TheViewIsHiddenFromScreenReaders)
{
    QWidget holder;
    holder.setAccessibleName(QStringLiteral("Анна"));
    // The holder is the view's parent and deletes it when the test ends, so the raw pointer needs
    // no delete.
    auto* view = new KinAvatarView(KinAvatar{QStringLiteral("female"), std::nullopt, 44, false}, &holder);
    holder.show();
    // Qt owns the returned interface and it must not be deleted here. The assertion after it stops
    // the test before a null one could be used.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
    EXPECT_NE(element->role(), QAccessible::Graphic);
    EXPECT_EQ(element->childCount(), 0);
}

TEST(KinAvatar, GendersChooseTheirFiguresByExactText)
{
    // Drawing as squares gives the genders the same tile, so a difference between two images comes
    // from the figure. QImage compares pixel contents here, not identity.
    const auto render = [](const QString& gender) {
        return KinAvatar::placeholderImage(gender, 40, true).convertToFormat(QImage::Format_ARGB32);
    };
    // Any text other than the two known genders should fall back to this figure. "Female" with a
    // capital does so below, which pins the match as case-sensitive, and so does a null string.
    const QImage neutral = render(QStringLiteral("unspecified"));
    EXPECT_NE(render(QStringLiteral("female")), neutral);
    EXPECT_NE(render(QStringLiteral("male")), neutral);
    EXPECT_NE(render(QStringLiteral("male")), render(QStringLiteral("female")));
    EXPECT_EQ(render(QStringLiteral("Female")), neutral);
    EXPECT_EQ(render(QString()), neutral);
    // The tile's corner stays clear of a circle, filled in a square.
    const QImage circle = KinAvatar::placeholderImage(QStringLiteral("male"), 40, false);
    // At 40 points the image is 80 pixels wide, so the circle has radius 40 around (40, 40). Pixel
    // (1, 1) is about 54 from that centre, well outside.
    EXPECT_EQ(qAlpha(circle.pixel(1, 1)), 0);
    // Pixel (40, 4) is two points below the middle of the top edge, where the bare tile shows
    // above the figure.
    EXPECT_EQ(QColor(neutral.pixel(40, 4)), KinAvatar::colorFromArgb(KinAvatar::tileGrey));
}

TEST(KinAvatar, AspectFillCoversTheRectangleCentredAndColoursReadArgb)
{
    // The larger of the two ratios wins, so no gap is left. Here 50/200 and 50/100 give 0.5, a
    // picture of 100 by 50, and its spare 50 points of width are split evenly, putting the left
    // edge at -25.
    EXPECT_EQ(KinAvatar::aspectFillRect(QSizeF(200, 100), QRectF(0, 0, 50, 50)), QRectF(-25, 0, 100, 50));
    // The same rule for a tall picture: 0.5 makes it 50 by 200, and the top is 10 + (50 - 200) / 2
    // = -65. The result keeps the target's own offset of 10.
    EXPECT_EQ(KinAvatar::aspectFillRect(QSizeF(100, 400), QRectF(10, 10, 50, 50)), QRectF(10, -65, 50, 200));
    EXPECT_EQ(KinAvatar::colorFromArgb(0xFF2F6EA0), QColor(0x2F, 0x6E, 0xA0, 255));
    EXPECT_EQ(KinAvatar::colorFromArgb(0x00FFFFFF).alpha(), 0);
}

TEST(LivingTreeGeometry, ModesAndHalfFrames)
{
    // Detail numbers outside the range are clamped, not refused: anything under 2 is full, and 3
    // or more is compact.
    const std::pair<int, CardMode> modes[] = {{-1, CardMode::full}, {0, CardMode::full}, {1, CardMode::full},
                                              {2, CardMode::brief}, {3, CardMode::compact}, {7, CardMode::compact}};
    for (const auto& [detail, mode] : modes)
        EXPECT_EQ(LivingTreeGeometry::cardMode(detail), mode) << detail;
    // Raw mode values are a different numbering from detail levels, and here an unknown number
    // gives an empty result. Raw 2 is compact, while detail 2 is brief, so the two must not be
    // swapped.
    EXPECT_FALSE(LivingTreeGeometry::cardModeFromRaw(3));
    EXPECT_EQ(LivingTreeGeometry::cardModeFromRaw(2), CardMode::compact);
    EXPECT_EQ(LivingTreeGeometry::cardSize(CardMode::brief), QSizeF(150, 66));
    EXPECT_EQ(LivingTreeGeometry::contentDetail(CardMode::brief), 2);

    struct Case {
        QRectF rect;
        double radius, expected;
    };
    // The radius is held between 0 and the smaller of the width and half the height, because one
    // side carries two rounded corners above each other. For 20 by 10 and radius 8 that is min(8,
    // 20, 5) = 5; for 3 by 40 and radius 10 the width decides, giving 3.
    const Case radii[] = {{QRectF(0, 0, 20, 10), 8, 5}, {QRectF(0, 0, 3, 40), 10, 3}, {QRectF(0, 0, 20, 10), -2, 0},
                          {QRectF(0, 0, 0, 10), 4, 0}};
    for (const Case& c : radii)
        EXPECT_DOUBLE_EQ(LivingTreeGeometry::halfFrameRadius(c.rect, c.radius), c.expected);

    const QPainterPath left = LivingTreeGeometry::halfFramePath(QRectF(0, 0, 40, 20), 8, true);
    EXPECT_EQ(left.boundingRect(), QRectF(0, 0, 40, 20));
    // With radius 8 the corner's arc is centred on (8, 8). This point is about 10.6 away from it,
    // so it is cut off.
    EXPECT_FALSE(left.contains(QPointF(0.5, 0.5)));  // rounded left corner
    EXPECT_TRUE(left.contains(QPointF(39.5, 0.5)));  // square right corner
    const QPainterPath right = LivingTreeGeometry::halfFramePath(QRectF(0, 0, 40, 20), 8, false);
    EXPECT_TRUE(right.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(right.contains(QPointF(39.5, 19.5)));
    EXPECT_TRUE(LivingTreeGeometry::halfFramePath(QRectF(0, 0, 0, 20), 8, true).boundingRect().width() == 0);
}

TEST(KinCardSlot, ConfiguringKeepsOrBlanksTheBitmapAsTheModeSays)
{
    // The pixels are left unset, since this test looks at keys, buckets and rectangles and not at
    // the picture.
    const QImage bitmap(10, 10, QImage::Format_ARGB32_Premultiplied);
    const KinCardImageCache::Key key{42, CardMode::full};
    KinCardSlot slot;
    slot.configure(CardMode::full, false);
    slot.show(bitmap, key, 1);
    slot.configure(CardMode::full, false); // the same: nothing
    EXPECT_TRUE(slot.showsKey(key));
    slot.configure(CardMode::full, true); // the account alone keeps the bitmap
    EXPECT_TRUE(slot.showsKey(key));
    slot.configure(CardMode::brief, true); // same size, other mode: blank
    EXPECT_FALSE(slot.shownKey);
    EXPECT_EQ(slot.shownBucket, 0);

    slot.configure(CardMode::compact, false);
    // The ring width is given once, while the slot is not an account, and takes no room yet.
    // Turning the account on later must apply the remembered 3 points on both sides: 46 - 2 * 3 =
    // 40.
    slot.layoutRing(3);
    EXPECT_EQ(slot.bitmapRect(), QRectF(0, 0, 46, 46));
    slot.configure(CardMode::compact, true); // the ring shrinks the picture inside it
    EXPECT_EQ(slot.bitmapRect(), QRectF(3, 3, 40, 40));
    EXPECT_EQ(slot.ringCornerRadius(), 10);
}

TEST(KinCardImageCache, ASharperBitmapIsNeverReplacedByABlurrierOne)
{
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // The number after the bar is the raw mode, so compact is 2 here, and a negative id keeps its
    // sign.
    EXPECT_EQ((KinCardImageCache::Key{42, CardMode::compact}.storageKey()), QStringLiteral("42|2"));
    EXPECT_EQ((KinCardImageCache::Key{-7, CardMode::full}.storageKey()), QStringLiteral("-7|0"));
    struct Case {
        double held, stored, kept;
    };
    // A lower bucket is refused and a higher one replaces what is held. An equal one replaces it
    // too, which the widths show: the first image is 4 wide, the second 8.
    const Case cases[] = {{1.5, 1.0, 1.5}, {1.5, 1.5, 1.5}, {1.5, 2.0, 2.0}};
    for (const Case& c : cases) {
        KinCardImageCache cache;
        const KinCardImageCache::Key key{1, CardMode::full};
        QImage first(4, 4, QImage::Format_ARGB32_Premultiplied);
        QImage second(8, 8, QImage::Format_ARGB32_Premultiplied);
        cache.store(first, key, c.held);
        cache.store(second, key, c.stored);
        ASSERT_TRUE(cache.entry(key));
        EXPECT_EQ(cache.entry(key)->bucket, c.kept);
        EXPECT_EQ(cache.entry(key)->image.width(), c.stored >= c.held ? 8 : 4);
    }
    KinCardImageCache cache; // the budget counts real pixel bytes
    // One image costs 150 * 66 * 4 = 39,600 bytes, so 2000 of them come to about 79 MB. That total
    // must stay above costLimit, or nothing would be evicted and the count below would not match.
    for (int i = 0; i < 2000; ++i)
        cache.store(QImage(150, 66, QImage::Format_ARGB32_Premultiplied), {i, CardMode::full}, 1);
    EXPECT_LE(cache.totalCost(), KinCardImageCache::costLimit);
    EXPECT_EQ(cache.count(), KinCardImageCache::costLimit / (150 * 66 * 4));
}

TEST(KinCardPainter, TheColumnFollowsTheYearAndTheAccountInset)
{
    KinCardContent plain;
    plain.borderWidth = 2;
    plain.nameLines = {QStringLiteral("Анна")};
    const auto g = KinCardPainter::cardGeometry(plain);
    // Inside the 2-point border the padding is 7 on the left, 9 on the right and 6 above and
    // below, so the content is 130 by 50 starting at (9, 8).
    EXPECT_EQ(g.content, QRectF(9, 8, 150 - 4 - 16, 66 - 4 - 12));
    EXPECT_EQ(g.columnWidth, 34);
    EXPECT_DOUBLE_EQ(g.photo.center().y(), g.content.center().y()); // no year: centred
    EXPECT_FALSE(g.yearTopLeft);
    EXPECT_DOUBLE_EQ(g.firstLine.left(), g.content.left() + 34 + 8);

    KinCardContent account = plain;
    account.isAccount = true;
    // An account card is inset by a fixed 3.5 in place of its border width of 2; the left padding
    // of 7 stays the same.
    EXPECT_DOUBLE_EQ(KinCardPainter::cardGeometry(account).content.left(), 3.5 + 7);

    KinCardContent wide = plain;
    wide.yearText = QStringLiteral("1950 — 2020 гг.");
    const auto w = KinCardPainter::cardGeometry(wide);
    // The year's width depends on the font, so the test asks for a column wider than 34 and then
    // checks the photo and name against whatever width came out.
    EXPECT_GT(w.columnWidth, 34);
    EXPECT_DOUBLE_EQ(w.photo.center().x(), w.content.left() + w.columnWidth / 2);
    EXPECT_DOUBLE_EQ(w.firstLine.left(), w.content.left() + w.columnWidth + 8);

    KinCardContent three = plain;
    three.nameLines = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(KinCardPainter::cardGeometry(three).lineCount, 3);
    EXPECT_EQ(KinCardPainter::cardGeometry(KinCardContent{}).lineCount, 1); // "—"
}

TEST(KinCardPainter, AnAccountCardHasNoBorderAndAPhotoOfNoWidthIsNoPhoto)
{
    const auto draw = [](const KinCardContent& content, const QImage& photo) {
        QImage image(150, 66, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        KinCardPainter::drawCard(painter, content, photo);
        // Ending the painter first makes sure nothing is still drawing on the image when it is
        // returned.
        painter.end();
        return image;
    };
    KinCardContent content;
    content.fillColor = 0xffffffff;
    content.borderColor = 0xffff0000;
    content.borderWidth = 2;
    content.gender = QStringLiteral("male");
    const QImage bordered = draw(content, QImage());
    // Row 1 at the middle of the top edge lies within the 2-point border. The account card below
    // must show its white fill at the same pixel.
    EXPECT_GT(qRed(bordered.pixel(75, 1)), 200);
    EXPECT_LT(qGreen(bordered.pixel(75, 1)), 60);
    content.isAccount = true;
    const QImage account = draw(content, QImage());
    EXPECT_EQ(QColor(account.pixel(75, 1)), QColor(Qt::white));
    // Qt makes a null image when the width is 0. Comparing whole images shows the placeholder is
    // drawn exactly as when no photo is given.
    EXPECT_EQ(draw(content, QImage(0, 10, QImage::Format_ARGB32)), account);
    // One flat colour survives any scaling or cropping, so the centre pixel tells whether the
    // photo was drawn.
    QImage red(20, 20, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const QImage photo = draw(content, red);
    const QPointF centre = KinCardPainter::cardGeometry(content).photo.center();
    EXPECT_EQ(QColor(photo.pixel(centre.toPoint())), QColor(Qt::red));
}

TEST(KinCardPainter, AKeptPlateDrawsAsTheWholeCardAndKeepsNoNames)
{
    KinCardContent first;
    first.nameLines = {QStringLiteral("Мария"), QStringLiteral("Петрова-Водкина-Заозёрская")};
    first.yearText = QStringLiteral("1955");
    first.gender = QStringLiteral("female");
    first.fillColor = 0xfff5dde9;
    first.borderColor = 0xffd08aa8;
    first.borderWidth = 1.5;
    first.nameColor = 0xff3a2f26;
    // Both cards share fill, border and name colours but differ in names, year and gender, so
    // anything left over from the first would show up in the second.
    KinCardContent second = first;
    second.nameLines = {QStringLiteral("Иван")};
    second.yearText.reset();
    second.gender = QStringLiteral("male");
    // Draws the reference card directly, in one go. Size, format, resolution, antialiasing and
    // scale must match those of cardBitmap, since the images are compared pixel for pixel. 2835
    // dots per metre is 72 dpi, which makes a font point one unit; another resolution would change
    // the text size.
    const auto whole = [](const KinCardContent& content, double scale) {
        QImage image(int(std::ceil(150 * scale)), int(std::ceil(66 * scale)), QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        KinCardPainter::drawCard(painter, content, QImage());
        painter.end();
        return image;
    };
    // Scale 2.5 is there for fractional edges: a 1.5-point border becomes 3.75 pixels, so rounding
    // differences between the two ways of drawing would be seen.
    for (const double scale : {1.0, 2.5}) {
        SCOPED_TRACE(scale);
        const QImage a = KinCardPainter::cardBitmap(first, QImage(), scale, 0);
        EXPECT_EQ(a, whole(first, scale));
        // The second card on the same plate shows none of the first's names, and the first
        // comes back as it was.
        const QImage b = KinCardPainter::cardBitmap(second, QImage(), scale, 0);
        EXPECT_EQ(b, whole(second, scale));
        EXPECT_EQ(KinCardPainter::cardBitmap(first, QImage(), scale, 0), a);
        // A card of the same look without a year has its figure elsewhere on the plate.
        KinCardContent yearless = first;
        yearless.yearText.reset();
        EXPECT_EQ(KinCardPainter::cardBitmap(yearless, QImage(), scale, 0), whole(yearless, scale));
        EXPECT_EQ(KinCardPainter::cardBitmap(first, QImage(), scale, 0), a);
        // With a shadow the card sits inside its margin, the shadow under its bottom edge.
        const QImage shadowed = KinCardPainter::cardBitmap(first, QImage(), scale, 4);
        // A margin of 4 on both sides makes 158 by 74 points, which is 395 by 185 pixels at scale
        // 2.5.
        EXPECT_EQ(shadowed.size(), QSize(int(std::ceil(158 * scale)), int(std::ceil(74 * scale))));
        EXPECT_EQ(qAlpha(shadowed.pixel(1, 1)), 0);
        EXPECT_GT(qAlpha(shadowed.pixel(shadowed.width() / 2, int((4 + 66 + 1.5) * scale))), 0);
        EXPECT_EQ(shadowed.dotsPerMeterX(), 2835);
    }
}

// A plate too large to keep is drawn all the same, each time it is asked for.
TEST(KinCardPainter, ACardLargerThanThePlatesKeptIsStillDrawn)
{
    KinCardContent content;
    content.nameLines = {QStringLiteral("Анна")};
    content.fillColor = 0xfff5dde9;
    const double scale = 25; // about 27 MB of plate
    // The second round would reveal a bitmap that came out right only on the first request.
    for (int i = 0; i < 2; ++i) {
        const QImage card = KinCardPainter::cardBitmap(content, QImage(), scale, 0);
        ASSERT_EQ(card.size(), QSize(150 * 25, 66 * 25)) << i;
        // Row 30 at scale 25 is 1.2 points below the top edge, at the middle of the card's width.
        EXPECT_EQ(QColor(card.pixel(card.width() / 2, 30)), QColor(0xf5, 0xdd, 0xe9)) << i;
    }
}

// A full card's shadow is soft, black at 2/15 blurred 1.5 and one point down: under the
// card's middle it fades with every row to nothing inside the margin, never past 2/15, and
// above the card less of it shows than below.
TEST(KinCardPainter, AFullCardCastsASoftShadowOnePointDown)
{
    KinCardContent content;
    content.nameLines = {QStringLiteral("Анна")};
    content.fillColor = 0xfff5dde9;
    content.borderColor = 0xffd08aa8;
    content.borderWidth = 1.5;
    for (const double scale : {1.0, 2.5}) {
        SCOPED_TRACE(scale);
        const double margin = KinCardSlot::shadowMargin;
        const QImage card = KinCardPainter::cardBitmap(content, QImage(), scale, margin);
        const int x = card.width() / 2;
        std::vector<int> below;
        // Rounding up skips a pixel row that the card's own bottom edge may partly cover at a
        // fractional scale, which would read as far too dark for a shadow.
        for (int y = int(std::ceil((margin + 66) * scale)); y < card.height(); ++y)
            below.push_back(qAlpha(card.pixel(x, y)));
        ASSERT_GE(below.size(), 3u);
        // 255 * 2 / 15 is 34, the alpha of the shadow where the blur takes nothing away.
        EXPECT_LE(below.front(), int(std::lround(255 * 2.0 / 15)));
        EXPECT_GT(below.front(), 5);
        qelt::test::expectFadesRowByRow(below);
        // This is the last pixel row wholly above the card, the counterpart of the first row
        // measured below it.
        const int above = qAlpha(card.pixel(x, int(std::floor(margin * scale)) - 1));
        EXPECT_LT(above, below.front());
    }
}

// The compact badge's initial casts a soft shadow, black at 0.54 blurred 3 and one point
// down: it darkens the photo beside the letter and under it, a few points out, never
// beyond 0.54.
TEST(KinCardPainter, TheCompactInitialCastsASoftShadowAllRound)
{
    QImage photo(46, 46, QImage::Format_RGB32);
    photo.fill(QColor(150, 150, 150));
    KinCardContent content;
    content.initial = QStringLiteral("И");
    for (const double scale : {1.0, 2.5}) {
        SCOPED_TRACE(scale);
        // As the living canvas draws it: a bitmap at 72 dpi, one unit a card point.
        QImage badge(int(std::ceil(46 * scale)), int(std::ceil(46 * scale)), QImage::Format_ARGB32_Premultiplied);
        badge.setDotsPerMeterX(2835);
        badge.setDotsPerMeterY(2835);
        badge.fill(Qt::transparent);
        {
            QPainter painter(&badge);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            KinCardPainter::drawCompact(painter, content, photo, QSizeF(46, 46));
        }
        // The letter is found by its brightness, as the bounding box of pixels lighter than 240.
        // The photo's grey of 150 cannot be mistaken for it, and no font metrics are needed.
        QRect letter;
        for (int y = 0; y < badge.height(); ++y)
            for (int x = 0; x < badge.width(); ++x)
                if (QColor(badge.pixel(x, y)).lightness() > 240)
                    letter |= QRect(x, y, 1, 1);
        ASSERT_FALSE(letter.isEmpty());
        // Returns how many pixels in the band are darker than the photo and the darkest lightness
        // found. The threshold of 148 leaves two levels below 150 for rounding.
        const auto darkened = [&](const QRect& band) {
            int count = 0, darkest = 255;
            for (int y = band.top(); y <= band.bottom(); ++y)
                for (int x = band.left(); x <= band.right(); ++x) {
                    const int l = QColor(badge.pixel(x, y)).lightness();
                    count += l < 148;
                    darkest = std::min(darkest, l);
                }
            return std::pair(count, darkest);
        };
        // Two points and more from the letter, below it and beside it.
        const int d = int(std::lround(2 * scale)) + 1;
        const auto below = darkened(QRect(letter.left(), letter.bottom() + d, letter.width(), 1));
        const auto left = darkened(QRect(letter.left() - d, letter.top(), 1, letter.height()));
        EXPECT_GT(below.first, 5);
        EXPECT_GT(left.first, 5);
        // At its darkest, next to the letter, black at 0.54 at the most.
        const auto next = darkened(QRect(letter.left() - 1, letter.top() - 1, letter.width() + 2, letter.height() + 3));
        EXPECT_LT(next.second, 140);
        // Black at 0.54 over 150 leaves 150 * 0.46 = 69, and two levels are allowed for rounding.
        EXPECT_GE(next.second, int(150 * (1 - 0.54)) - 2);
        // The shadow's letter is the letter's size: beyond the blur on either side, the photo.
        const int beyond = int(std::lround(3 * scale)) + 2;
        EXPECT_EQ(darkened(QRect(letter.left() - beyond, letter.top(), 1, letter.height())).first, 0);
        EXPECT_EQ(darkened(QRect(letter.right() + beyond, letter.top(), 1, letter.height())).first, 0);
        // Far above, the photo as it is.
        EXPECT_EQ(darkened(QRect(letter.left(), 0, letter.width(), 2)).first, 0);
    }
}

} // namespace qelt
