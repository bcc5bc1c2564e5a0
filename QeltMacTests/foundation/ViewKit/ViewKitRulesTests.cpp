/*
 * Pins the numbers and rules of the view kit: tick geometry, avatar initials and colours, photo
 * addresses, bounded decoding, spoken values, layout, toast timing and icon painting. Many tests
 * walk a table of inputs through one function and name the failing row in the message. The photo
 * and system colour tests replace a shared image source or theme, and a scope guard puts it back.
 * The icon tests paint into images and compare pixels or summed coverage, so they check what is
 * drawn and not how.
 */
#include "Api/AppConfig.h"
#include "Appearance/ChatAccents.h"
#include "ViewKit/HubKit.h"
#include "ViewKit/IconButton.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/NetStatusLine.h"
#include "ViewKit/NetworkImageSource.h"
#include "ViewKit/TicksShape.h"
#include "ViewKit/Toast.h"
#include "ViewKit/UserAvatar.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QScopeGuard>
#include <QtGui/QImage>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtNetwork/QNetworkAccessManager>
#include <gtest/gtest.h>

#include <cmath>

namespace qelt {

namespace {

// Keeps the coordinates alone and drops the element kind, so whether a point starts a new polyline
// has to be asked of the path itself.
std::vector<QPointF> points(const QPainterPath& path)
{
    std::vector<QPointF> out;
    for (int i = 0; i < path.elementCount(); ++i)
        out.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return out;
}

void expectNear(const QPointF& a, const QPointF& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
}

} // namespace

TEST(TicksShape, DrawsOneTickBelowTwoAndTwoFromTwoOn)
{
    // One tick is a move and two lines, three elements. The second adds only a move and a line,
    // hence five and not six. Zero and negative counts still draw one tick, and counts above two
    // draw no more than two.
    const struct {
        int count;
        int elements;
    } cases[] = {{-1, 3}, {0, 3}, {1, 3}, {2, 5}, {5, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(TicksShape{c.count}.path(QRectF(0, 0, 30, 10)).elementCount(), c.elements) << c.count;
}

TEST(TicksShape, PlacesTheTicksFromTheOriginAndHeightOnly)
{
    // The rectangle is only 3 wide while the ticks reach x = 17.75, which shows that the width
    // neither scales nor clips them.
    const auto two = points(TicksShape{2}.path(QRectF(0, 0, 3, 10)));
    ASSERT_EQ(two.size(), 5u);
    expectNear(two[0], {0, 5.2});
    expectNear(two[1], {4.25, 9.2});
    expectNear(two[2], {12.5, 0.8});
    expectNear(two[3], {10.5, 7.8});
    expectNear(two[4], {17.75, 0.8});
    // The second polyline starts afresh instead of joining C.
    const QPainterPath path = TicksShape{2}.path(QRectF(0, 0, 3, 10));
    EXPECT_TRUE(path.elementAt(3).isMoveTo());
    // With a height of zero, all the vertical offsets vanish and each point lies on the
    // rectangle's top, y = 7; the width of 100 again plays no part.
    const auto moved = points(TicksShape{1}.path(QRectF(5, 7, 100, 0)));
    for (const QPointF& p : moved)
        EXPECT_DOUBLE_EQ(p.y(), 7);
}

TEST(UserAvatarInitials, TakesTheLastNameFirstInFullUpperCase)
{
    using N = std::optional<QString>;
    // The first grapheme is taken before upper-casing: "ßmith" gives "ß", which grows to "SS", and
    // with "anna" the result is "SSA". Upper-casing the whole name first would leave a single "S".
    // An empty name counts as absent, and "?" appears when both names give nothing.
    const struct {
        N first;
        N last;
        QString initials;
    } cases[] = {
        {u"Анна"_qs, u"Петрова"_qs, u"ПА"_qs},
        {u"анна"_qs, u"петрова"_qs, u"ПА"_qs},
        {std::nullopt, u"Петрова"_qs, u"П"_qs},
        {u"анна"_qs, std::nullopt, u"А"_qs},
        {std::nullopt, std::nullopt, u"?"_qs},
        {u""_qs, u""_qs, u"?"_qs},
        {u"anna"_qs, u"ßmith"_qs, u"SSA"_qs},
        // A whole grapheme: the flag stays in one piece.
        {std::nullopt, u"🇷🇺x"_qs, u"🇷🇺"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserAvatar::initials(c.first, c.last), c.initials) << c.initials.toStdString();
}

TEST(UserAvatarLook, ChoosesColoursByTheRules)
{
    const Palette& palette = Palette::lightDefault();
    const QColor paletteDisc = kitColor(ChatAccents::of(palette).avatar.withAlpha(1));
    const QColor ownDisc = kitColor(UserAvatarColor121::colors(u"u-1"_qs)->background);
    // Were the two discs equal, the checks below could not tell which rule had chosen the colour.
    ASSERT_NE(paletteDisc, ownDisc);

    UserAvatarInput person{std::nullopt, u"Анна"_qs, u"Петрова"_qs, 20, std::nullopt, std::nullopt, u"u-1"_qs,
                           std::nullopt};
    EXPECT_EQ(UserAvatar::look(person, palette).disc, ownDisc);
    EXPECT_EQ(UserAvatar::look(person, palette).initials, u"ПА"_qs);
    EXPECT_DOUBLE_EQ(UserAvatar::look(person, palette).glyphSize, 14);

    // An empty colour ID is not skipped in favour of the user ID: "u-1" is still set here, yet the
    // disc falls back to the palette's.
    UserAvatarInput emptyColorID = person;
    emptyColorID.colorUserID = u""_qs;
    EXPECT_EQ(UserAvatar::look(emptyColorID, palette).disc, paletteDisc);

    // The colour ID is enough by itself to give a person's own colour, with no user ID present.
    UserAvatarInput colorOnly = person;
    colorOnly.userID = std::nullopt;
    colorOnly.colorUserID = u"u-1"_qs;
    EXPECT_EQ(UserAvatar::look(colorOnly, palette).disc, ownDisc);

    // A symbol avatar takes the palette disc even though the user ID is still set. Its glyph is
    // also larger: 18 against 14 for initials, or 0.9 and 0.7 of the same 20.
    UserAvatarInput symbol = person;
    symbol.fallbackSystemImage = u"person.2.fill"_qs;
    const AvatarLook symbolLook = UserAvatar::look(symbol, palette);
    EXPECT_EQ(symbolLook.disc, paletteDisc);
    EXPECT_EQ(symbolLook.symbol, u"person.2.fill"_qs);
    EXPECT_DOUBLE_EQ(symbolLook.glyphSize, 18);

    // An explicit background outranks the colour derived from the user ID, while the glyph keeps
    // the palette's colour for content on avatars.
    UserAvatarInput explicitDisc = person;
    explicitDisc.background = QColor(Qt::blue);
    EXPECT_EQ(UserAvatar::look(explicitDisc, palette).disc, QColor(Qt::blue));
    EXPECT_EQ(UserAvatar::look(explicitDisc, palette).glyph, kitColor(ChatAccents::of(palette).onAvatar));
}

TEST(UserAvatarColor, DerivesTheSameOwnPairFromAnId)
{
    // Absent, empty and blank IDs give no pair, and neither does this one reserved ID, so callers
    // must handle an empty result.
    EXPECT_FALSE(UserAvatarColor121::colors(std::nullopt));
    EXPECT_FALSE(UserAvatarColor121::colors(u""_qs));
    EXPECT_FALSE(UserAvatarColor121::colors(u"  "_qs));
    EXPECT_FALSE(UserAvatarColor121::colors(u"vamo-system"_qs));
    const auto pair = UserAvatarColor121::colors(u"abc"_qs);
    ASSERT_TRUE(pair);
    // SHA-256("abc") starts ba 78 16: (186·160/256 + 64) / 255 and so on.
    EXPECT_DOUBLE_EQ(pair->background.r, (186 * 160 / 256 + 64) / 255.0);
    // The division is between integers and drops the fraction. Green: 120 · 160 / 256 = 75, plus
    // 64 is 139, over 255. A byte of 0 gives 64 and a byte of 255 gives 223, so no channel leaves
    // that range.
    EXPECT_DOUBLE_EQ(pair->background.g, (120 * 160 / 256 + 64) / 255.0);
    EXPECT_DOUBLE_EQ(pair->background.b, (22 * 160 / 256 + 64) / 255.0);
    EXPECT_EQ(UserAvatarColor121::colors(u"abc"_qs), pair);
}

TEST(ChatAvatar, MakesOneAvatarFromNamesAndKind)
{
    const UserAvatarInput group = chatAvatarInput({u"Семья"_qs, std::nullopt, std::nullopt, false, 20, u"u-9"_qs});
    EXPECT_EQ(group.fallbackSystemImage, u"person.2.fill"_qs);
    // The ID "u-9" was passed in, but a group drops it, so no person's colour can be derived for
    // it.
    EXPECT_FALSE(group.userID);
    const UserAvatarInput direct =
        chatAvatarInput({u"Петров"_qs, u"Иван"_qs, u"/a.png"_qs, true, 24, u"u-9"_qs});
    EXPECT_FALSE(direct.fallbackSystemImage);
    EXPECT_EQ(direct.userID, u"u-9"_qs);
    EXPECT_EQ(direct.url, u"/a.png"_qs);
    EXPECT_EQ(direct.radius, 24);
    // Initials put the last name first, so "ПИ" shows that the first value passed, "Петров", ends
    // up as the last name and "Иван" as the first.
    EXPECT_EQ(UserAvatar::initials(direct.firstName, direct.lastName), u"ПИ"_qs);
    const UserAvatarInput empty = chatAvatarInput({std::nullopt, std::nullopt, std::nullopt, true, 20, std::nullopt});
    EXPECT_EQ(UserAvatar::initials(empty.firstName, empty.lastName), u"?"_qs);
}

TEST(UserAvatarPhoto, LoadsOnlyAUsableAddressAsTheImageSourceResolvesIt)
{
    EXPECT_FALSE(UserAvatar::photoURL(std::nullopt));
    EXPECT_FALSE(UserAvatar::photoURL(u""_qs));
    // Without a source a server's path is no address.
    EXPECT_FALSE(UserAvatar::photoURL(u"/uploads/a.png"_qs));
    EXPECT_EQ(UserAvatar::photoURL(u"https://cdn.example.org/a.png"_qs),
              QUrl(u"https://cdn.example.org/a.png"_qs));

    QNetworkAccessManager network;
    NetworkImageSource server(network, KitImageSource::kMaxSide, &AppConfig::mediaURL);
    KitImageSource::setCurrent(&server);
    // The current source is shared by the whole process and points at a local object. The guard
    // clears it even when an ASSERT returns early; otherwise later tests would reach a destroyed
    // source.
    const auto restore = qScopeGuard([] { KitImageSource::setCurrent(nullptr); });
    const auto absolute = UserAvatar::photoURL(u"https://cdn.example.org/a.png"_qs);
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->toString(), u"https://cdn.example.org/a.png"_qs);
    // The same path was refused before a source was set. With one, its resolver turns the path
    // into an address under the API base.
    const auto relative = UserAvatar::photoURL(u"/uploads/a.png"_qs);
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->toString(), AppConfig::apiBaseURL() + u"/uploads/a.png"_qs);
    EXPECT_FALSE(UserAvatar::photoURL(u""_qs));

    // This resolver refuses everything, including the absolute address accepted without a source:
    // once a source is set, its answer decides.
    NetworkImageSource refusing(network, KitImageSource::kMaxSide,
                                [](const std::optional<QString>&) { return std::optional<QString>(); });
    KitImageSource::setCurrent(&refusing);
    EXPECT_FALSE(UserAvatar::photoURL(u"https://cdn.example.org/a.png"_qs));
}

TEST(DecodeBoundedImage, NeverDecodesAPictureBeyondTheCap)
{
    QImage huge(4000, 3000, QImage::Format_RGB32);
    huge.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(huge.save(&buffer, "PNG"));
    const QImage decoded = decodeBoundedImage(png, KitImageSource::kMaxSide);
    // The longer side is brought to 512 and the other follows in proportion: 512 / 4000 = 0.128,
    // and 3000 · 0.128 = 384.
    EXPECT_EQ(decoded.size(), QSize(512, 384));
    // A cap above the picture's size leaves it alone; decoding never enlarges to reach the cap.
    const QImage small = decodeBoundedImage(QByteArray(png), 8000);
    EXPECT_EQ(small.size(), QSize(4000, 3000));
    // Bytes that are no picture give a null image, which is how a caller recognises the failure.
    EXPECT_TRUE(decodeBoundedImage("not a picture", 512).isNull());
}

TEST(HubLinkRowAccessibility, JoinsValueAndTheNewMessagesPhrase)
{
    using V = std::optional<QString>;
    // Russian plurals go by the last digits: 1 and 21 take the singular, 2 and 3 the second form,
    // but 11 takes the third although it ends in 1. A badge of zero or less adds no phrase, and an
    // empty value adds no comma before the phrase.
    const struct {
        V value;
        int badge;
        QString expected;
    } cases[] = {
        {std::nullopt, 0, u""_qs},
        {std::nullopt, -3, u""_qs},
        {std::nullopt, 1, u"1 новое сообщение"_qs},
        {std::nullopt, 3, u"3 новых сообщения"_qs},
        {std::nullopt, 11, u"11 новых сообщений"_qs},
        {std::nullopt, 21, u"21 новое сообщение"_qs},
        {u"Включены"_qs, 2, u"Включены, 2 новых сообщения"_qs},
        {u""_qs, 0, u""_qs},
        {u""_qs, 2, u"2 новых сообщения"_qs},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hubLinkAccessibleValue(c.value, c.badge), c.expected) << c.badge;
}

TEST(HubLayout, ColumnAndTileNumbers)
{
    // The column is the smaller of the available width and the maximum, with equality giving that
    // same number.
    EXPECT_EQ(hubColumnWidth(1200, 620), 620);
    EXPECT_EQ(hubColumnWidth(500, 620), 500);
    EXPECT_EQ(hubColumnWidth(620, 620), 620);
    // Both measures are shares of the tile's side: 0.24 for the corner and 0.52 for the symbol.
    // For 24 that is 5.76 and 12.48, for 22 it is 5.28 and 11.44.
    EXPECT_DOUBLE_EQ(HubIcon::cornerRadius(24), 5.76);
    EXPECT_DOUBLE_EQ(HubIcon::symbolSize(24), 12.48);
    EXPECT_DOUBLE_EQ(HubIcon::cornerRadius(22), 5.28);
    EXPECT_DOUBLE_EQ(HubIcon::symbolSize(22), 11.44);
    EXPECT_EQ(HubTint::orange(), QColor(240, 138, 0));
    EXPECT_EQ(HubTint::pink(), QColor(232, 51, 90));
}

TEST(SystemColor, EachHasItsLightAndDarkVariantAndTheThemeInForcePicks)
{
    struct Case {
        SystemColor color;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {SystemColor::green, QColor(52, 199, 89), QColor(48, 209, 88)},
        {SystemColor::orange, QColor(255, 149, 0), QColor(255, 159, 10)},
        {SystemColor::red, QColor(255, 59, 48), QColor(255, 69, 58)},
        {SystemColor::blue, QColor(0, 122, 255), QColor(10, 132, 255)},
        {SystemColor::gray, QColor(142, 142, 147), QColor(142, 142, 147)},
        {SystemColor::yellow, QColor(255, 204, 0), QColor(255, 214, 10)},
        {SystemColor::indigo, QColor(88, 86, 214), QColor(94, 92, 230)},
        {SystemColor::pink, QColor(255, 45, 85), QColor(255, 55, 95)},
        {SystemColor::purple, QColor(175, 82, 222), QColor(191, 90, 242)},
        {SystemColor::teal, QColor(48, 176, 199), QColor(64, 200, 224)},
    };
    ViewTheme& theme = ViewTheme::current();
    // Held by value, because the loop overwrites the theme's colours. The guard restores this
    // copy, so tests that run later see the theme they would have had.
    const KitColors before = theme.colors();
    const auto restore = qScopeGuard([&] { theme.setColors(before); });
    for (const Case& c : cases) {
        const int which = int(c.color);
        EXPECT_EQ(systemColor(c.color, false), c.light) << which;
        EXPECT_EQ(systemColor(c.color, true), c.dark) << which;
        // The call with one argument reads the theme in force, so the palette has to be set before
        // each such check. Gray has equal variants and cannot show the switch; the other rows do.
        theme.setColors(KitColors::fromPalette(Palette::lightDefault()));
        EXPECT_EQ(systemColor(c.color), c.light) << which;
        theme.setColors(KitColors::fromPalette(Palette::darkDefault()));
        EXPECT_EQ(systemColor(c.color), c.dark) << which;
    }
}

TEST(ToastTimer, StartsRestartsAndStopsByText)
{
    using M = std::optional<QString>;
    // An empty string counts as a text here, unlike in the initials: going from none to "" starts
    // the timer, and from "" to "a" restarts it. The same text again leaves the running timer
    // alone, so repeating a notice does not prolong it.
    const struct {
        M before;
        M after;
        ToastTimerStep step;
    } cases[] = {
        {std::nullopt, std::nullopt, ToastTimerStep::none},
        {std::nullopt, u"a"_qs, ToastTimerStep::start},
        {std::nullopt, u""_qs, ToastTimerStep::start},
        {u"a"_qs, u"a"_qs, ToastTimerStep::none},
        {u"a"_qs, u"b"_qs, ToastTimerStep::restart},
        {u"a"_qs, std::nullopt, ToastTimerStep::stop},
        {u""_qs, u"a"_qs, ToastTimerStep::restart},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toastTimerStep(c.before, c.after), c.step);
}

TEST(ToastLayout, SitsTwentyAboveTheBottomWithinTheSideMargins)
{
    // Padding adds 16 at each side and 10 above and below, so 100×18 becomes 132×38. It is centred
    // at (400 − 132) / 2 = 134, and its top is 300 − 20 − 38 = 242. In the narrow host below, 500
    // + 32 exceeds 200 − 2 · 20, so the width stops at 160.
    EXPECT_EQ(Toast::noticeRect(QSize(400, 300), QSize(100, 18)), QRect(134, 242, 132, 38));
    // A text wider than the host is held inside the 20-point margins.
    EXPECT_EQ(Toast::noticeRect(QSize(200, 300), QSize(500, 54)).width(), 160);
    // Empty text: padding only.
    EXPECT_EQ(Toast::noticeRect(QSize(400, 300), QSize(0, 0)).size(), QSize(32, 20));
}

TEST(NetStatusLook, EachVerdictHasItsMarkAndText)
{
    // Online equals a default-made look, which lets a caller compare against that to learn that
    // there is nothing to show.
    EXPECT_EQ(netStatusLook(NetStatus::online), NetStatusLook{});
    EXPECT_EQ(netStatusLook(NetStatus::noInternet).text, u"Нет интернета"_qs);
    EXPECT_EQ(netStatusLook(NetStatus::noInternet).mark, u"wifi.slash"_qs);
    EXPECT_EQ(netStatusLook(NetStatus::connecting).mark, u"spinner"_qs);
    EXPECT_EQ(netStatusLook(NetStatus::connecting).text, u"Переподключение…"_qs);
    // These two verdicts share one mark, so only the text tells them apart.
    EXPECT_EQ(netStatusLook(NetStatus::serviceUnavailable).mark, netStatusLook(NetStatus::vamoUnreachable).mark);
    EXPECT_EQ(netStatusLook(NetStatus::serviceUnavailable).text, u"Сервис VAMO временно недоступен"_qs);
    EXPECT_EQ(netStatusLook(NetStatus::vamoUnreachable).text, u"Нет связи с VAMO"_qs);
}

TEST(KitIcons, EveryMappedSymbolHasAReadableFile)
{
    for (const char* name :
         {"bubble.left.and.bubble.right", "phone", "circle.dashed", "newspaper", "person.2", "house", "gearshape",
          "chevron.left", "xmark", "person.2.fill", "person.crop.circle", "person.crop.circle.fill", "wifi.slash", "exclamationmark.icloud",
          "magnifyingglass", "xmark.circle.fill", "clock", "exclamationmark.circle.fill", "chevron.right", "person",
          "lock", "qrcode", "key", "checkmark.circle.fill", "eye"}) {
        const auto path = KitIcons::resourceFor(QString::fromLatin1(name));
        // ASSERT and not EXPECT, since the next line dereferences the path. That line is needed as
        // well: a name can be mapped while its file is absent from the resources.
        ASSERT_TRUE(path) << name;
        EXPECT_TRUE(QFile::exists(*path)) << name;
    }
    EXPECT_FALSE(KitIcons::resourceFor(u"no.such.symbol"_qs));
}

TEST(KitIcons, PaintsOnlyInTheTint)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before any pixel is read.
        QPainter p(&image);
        KitIcons::paint(p, u"xmark.circle.fill"_qs, QRectF(0, 0, 24, 24), QColor(0, 0, 255));
    }
    // The centre of the filled circle's cross is transparent; its rim is the tint.
    EXPECT_EQ(QColor(image.pixel(12, 3)).rgb(), QColor(0, 0, 255).rgb());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// Each weight draws an outline symbol's strokes wider than the one below it, by its stroke's
// share of the regular 2 units; a filled symbol has no strokes and looks the same at all.
TEST(KitIcons, EachWeightWidensTheOutlineStrokes)
{
    // Measures ink as the sum of alpha over the image, in whole pixels: two half-covered pixels
    // count as one. Antialiased edges thus add their true share, and widths that differ by a
    // fraction of a pixel can still be told apart.
    const auto ink = [](const QString& symbol, KitIcons::Weight weight) {
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            KitIcons::paint(p, symbol, QRectF(0, 0, 96, 96), Qt::black, weight);
        }
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qAlpha(image.pixel(x, y)) / 255.0;
        return sum;
    };
    struct Row {
        KitIcons::Weight weight;
        double stroke;
    };
    const Row rows[] = {{KitIcons::Weight::regular, 2},
                        {KitIcons::Weight::medium, 2.25},
                        {KitIcons::Weight::semibold, 2.5},
                        {KitIcons::Weight::bold, 2.75}};
    const double regular = ink(u"minus"_qs, KitIcons::Weight::regular);
    ASSERT_GT(regular, 0);
    // Carries the ink of the previous row, so the rows must stay ordered from lightest to
    // heaviest. Starting at zero, the first row need only draw something.
    double below = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stroke);
        EXPECT_DOUBLE_EQ(KitIcons::strokeWidth(row.weight), row.stroke);
        // A straight line with round caps: its ink grows with the width, a little more for the caps.
        const double drawn = ink(u"minus"_qs, row.weight);
        EXPECT_GT(drawn, below);
        // For a straight line, ink follows stroke width: bold should give 2.75 / 2 = 1.375 times
        // the regular ink. The six percent of slack, about 0.08 here, is for the round caps, whose
        // area grows with the square of the width.
        EXPECT_NEAR(drawn / regular, row.stroke / 2, 0.06 * row.stroke / 2);
        below = drawn;
        EXPECT_DOUBLE_EQ(ink(u"xmark.circle.fill"_qs, row.weight), ink(u"xmark.circle.fill"_qs, KitIcons::Weight::regular));
    }
}

// A filled seal keeps its check cut out, as every filled symbol keeps its inner mark: the
// tint covers the seal, and the check shows what lies under it.
TEST(KitIcons, TheFilledSealsCheckIsCutOutOfTheTint)
{
    // On a transparent ground, alpha alone separates the cut-out check from the painted seal. The
    // points on the check may reach an alpha just below 40, which leaves room for soft edges.
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        KitIcons::paint(p, u"checkmark.seal.fill"_qs, QRectF(0, 0, 48, 48), QColor(0, 0, 255));
    }
    // On the check's stroke, at its lowest bend and along both arms: nothing painted.
    for (const QPoint at : {QPoint(21, 27), QPoint(18, 24), QPoint(26, 23)})
        EXPECT_LT(qAlpha(image.pixel(at)), 40) << at.x() << "," << at.y();
    // The seal around it, above and below the check: the tint.
    for (const QPoint at : {QPoint(24, 10), QPoint(24, 34), QPoint(10, 24)})
        EXPECT_EQ(QColor(image.pixel(at)).rgb(), QColor(0, 0, 255).rgb()) << at.x() << "," << at.y();
}

// Under a painter that magnifies (a card drawn into a bitmap at a zoom's resolution) the icon
// is drawn at the size it lands on: the same pixels as one painted that large, not a small
// one blown up and blurred.
TEST(KitIcons, AMagnifyingPainterGetsTheIconDrawnAtTheSizeItLandsOn)
{
    const QColor tint(30, 120, 60);
    // The box shrinks as the painter magnifies: at scale 4 it is 12 units wide and still covers
    // the same 48 pixels. Both images can therefore be compared pixel by pixel.
    const auto paintAt = [&](qreal scale) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.scale(scale, scale);
        KitIcons::paint(p, u"checkmark.seal.fill"_qs, QRectF(0, 0, 48 / scale, 48 / scale), tint);
        return image;
    };
    const QImage direct = paintAt(1);
    const QImage magnified = paintAt(4);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            worst = std::max(worst, std::abs(qAlpha(direct.pixel(x, y)) - qAlpha(magnified.pixel(x, y))));
    // Rasterising at a different scale may round edges differently, so up to 8 of 255 alpha levels
    // may differ. An enlarged small icon would show far greater gaps along its edges.
    EXPECT_LE(worst, 8);
}

// Drawn when first asked, at the scale asked: the same picture as the icon painted at once
// onto its canvas at that scale.
TEST(KitIcons, ADrawnIconIsTheIconPaintedOntoItsCanvasAtTheScaleItIsDrawnAt)
{
    const QColor tint(200, 40, 40);
    const QIcon icon = KitIcons::drawnIcon(u"ellipsis"_qs, 15, QSizeF(30, 30), tint);
    for (const qreal scale : {1.0, 2.0}) {
        // At scale 2 the image has 60×60 pixels, and its device pixel ratio lets the painter keep
        // working in 30×30 units, so the same centred box serves both scales.
        QImage expected(QSize(30, 30) * scale, QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(scale);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            const double side = KitIcons::boxFor(15);
            KitIcons::paint(p, u"ellipsis"_qs, QRectF((30 - side) / 2, (30 - side) / 2, side, side), tint);
        }
        const QImage drawn =
            icon.pixmap(QSize(30, 30), scale).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The loops run over the drawn image's size and read the expected one at the same place,
        // so a mismatch has to stop the test here.
        ASSERT_EQ(drawn.size(), expected.size()) << scale;
        EXPECT_DOUBLE_EQ(drawn.devicePixelRatio(), scale);
        // Two blank images would also match at every pixel; counting the inked ones rules that
        // out.
        int inked = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                ASSERT_EQ(drawn.pixel(x, y), expected.pixel(x, y)) << scale << " at " << x << "," << y;
                inked += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
            }
        EXPECT_GT(inked, 0) << scale;
    }
}

// An icon drawn ahead on the worker paints as one drawn at once: the same coverage at
// every pixel, at the scale of the device, in its own tint. Each case's tints are its own,
// so that neither paint finds the other's icon kept.
TEST(KitIcons, AnIconDrawnAheadPaintsAsOneDrawnAtOnce)
{
    struct Case {
        const char* symbol;
        double side;
        qreal dpr;
        QColor atOnce, ahead;
    };
    const Case cases[] = {
        {"bubble.left.and.bubble.right", KitIcons::boxFor(17), 1.0, QColor(10, 20, 30), QColor(40, 50, 60)},
        {"gearshape", KitIcons::boxFor(17), 2.0, QColor(11, 21, 31), QColor(41, 51, 61)},
        {"xmark.circle.fill", 24, 1.5, QColor(12, 22, 32), QColor(42, 52, 62)},
    };
    const auto paintOn = [](const Case& c, const QColor& tint) {
        // Leaves two units of margin on both sides of the icon, so soft edges are not cut off. For
        // the 24-unit case the canvas is 28 units, or 42 pixels at 1.5.
        const int canvas = int(std::ceil(c.side)) + 4;
        QImage image(QSize(canvas, canvas) * c.dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(c.dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        KitIcons::paint(p, QString::fromLatin1(c.symbol), QRectF(2, 2, c.side, c.side), tint);
        return image;
    };
    for (const Case& c : cases) {
        const QImage atOnce = paintOn(c, c.atOnce);
        QFuture<void> drawn =
            KitIcons::drawAhead({{QString::fromLatin1(c.symbol), QSizeF(c.side, c.side), c.ahead, c.dpr}});
        // Without this wait the paint below could come before the worker's icon is ready, and the
        // test would no longer show that an icon drawn ahead was used.
        drawn.waitForFinished();
        const QImage ahead = paintOn(c, c.ahead);
        ASSERT_EQ(ahead.size(), atOnce.size()) << c.symbol;
        int inked = 0;
        for (int y = 0; y < ahead.height(); ++y)
            for (int x = 0; x < ahead.width(); ++x) {
                const int alpha = qAlpha(atOnce.pixel(x, y));
                ASSERT_EQ(qAlpha(ahead.pixel(x, y)), alpha) << c.symbol << " at " << x << "," << y;
                // For this format pixel() returns the stored, premultiplied value, so the expected
                // tint is scaled by the alpha as well: (40, 50, 60) at alpha 51 becomes (8, 10,
                // 12).
                ASSERT_EQ(ahead.pixel(x, y), qPremultiply(qRgba(c.ahead.red(), c.ahead.green(), c.ahead.blue(), alpha)))
                    << c.symbol << " at " << x << "," << y;
                inked += alpha > 0 ? 1 : 0;
            }
        EXPECT_GT(inked, 0) << c.symbol;
    }
    // Nothing to draw for a name without an icon or an empty box, and it still ends.
    QFuture<void> none =
        KitIcons::drawAhead({{u"no.such.symbol"_qs, QSizeF(20, 20), Qt::red, 1}, {u"gearshape"_qs, QSizeF(), Qt::red, 1}});
    none.waitForFinished();
    EXPECT_TRUE(none.isFinished());
}

TEST(CountBadgeSize, IsAtLeastEighteenWideAndThreeTallerThanTheLine)
{
    const QFont font = ViewTheme::current().sizeFont(12, QFont::Bold);
    const QFontMetricsF metrics(font);
    // The text's advance plus 12 would give just 12 for an empty text, so the minimum of 18
    // applies. It stops mattering once the advance passes 6, as the long text below shows.
    EXPECT_DOUBLE_EQ(CountBadge::sizeFor(u""_qs, font).width(), 18);
    EXPECT_DOUBLE_EQ(CountBadge::sizeFor(u"1"_qs, font).height(), metrics.height() + 3);
    const QString longText = u"1234567890"_qs;
    EXPECT_DOUBLE_EQ(CountBadge::sizeFor(longText, font).width(), metrics.horizontalAdvance(longText) + 12);
}

} // namespace qelt
