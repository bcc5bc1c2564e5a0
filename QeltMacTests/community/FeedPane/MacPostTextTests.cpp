// A post's text block: the body, then a card per service link, then a row per source,
// ten apart and at full width; clicks answer the address under them.

#include "Channels/ChannelLinks.h"
#include "FeedParts/MacPostText.h"
#include "ViewKit/ViewTheme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cmath>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

MacPostText block(const QString& text, double width = 400)
{
    // The body font is taken from the current theme, so tests that measure text must ask the theme
    // for the same font.
    return MacPostText(text, width, {ViewTheme::current().styleFont(KitTextStyle::body), 3});
}

// The host comes from ChannelLinks and is not spelled out, so the address keeps matching whatever
// host the application treats as its own.
QString channelLink() { return QStringLiteral("https://") + ChannelLinks::webHost() + QStringLiteral("/api/channels/link/news"); }

} // namespace

TEST(MacPostText, TheTextSplitsIntoBodyCardsAndRowsInThatOrder)
{
    struct Case {
        const char* name;
        QString text;
        QString body;
        size_t cards;
        size_t rows;
    };
    // Expected counts follow from the text: two different source lines give two rows, the same
    // source written twice gives one. "Source :" with a space before the colon still counts as a
    // label, and a bare address on the last line becomes a row without any label.
    const Case cases[] = {
        {"empty", QString(), QString(), 0, 0},
        {"plain", QStringLiteral("Привет всем"), QStringLiteral("Привет всем"), 0, 0},
        {"sources only", QStringLiteral("Источник: https://example.org/a\nSource : https://example.net/b"), QString(), 0, 2},
        {"one source twice", QStringLiteral("Новость\nИсточник: https://example.org/a\nИсточник: https://example.org/a"),
         QStringLiteral("Новость"), 0, 1},
        {"a channel link in a sentence", QStringLiteral("Смотрите ") + channelLink() + QStringLiteral(" сегодня"),
         QStringLiteral("Смотрите сегодня"), 1, 0},
        {"a trailing bare address", QStringLiteral("Новость\nhttps://example.org/story"), QStringLiteral("Новость"), 0, 1},
    };
    for (const Case& c : cases) {
        const MacPostText text = block(c.text);
        // Taking a link out of a sentence can leave two spaces or a line break behind, so both
        // sides are simplified before they are compared: the words matter here, not the gaps.
        EXPECT_EQ(text.shownText().simplified(), c.body.simplified()) << c.name;
        EXPECT_EQ(text.linkCards().size(), c.cards) << c.name;
        EXPECT_EQ(text.sourceRows().size(), c.rows) << c.name;
        // Emptiness is that of the whole block and not of the body: "sources only" has an empty
        // body and two rows, so the block is not empty while its bodyRect is.
        EXPECT_EQ(text.isEmpty(), c.text.isEmpty()) << c.name;
        EXPECT_EQ(text.bodyRect().isEmpty(), c.body.isEmpty()) << c.name;
    }
}

TEST(MacPostText, CardsAndRowsTakeTheFullWidthTenApartAndAnswerTheirAddresses)
{
    const MacPostText text =
        block(QStringLiteral("Новости семьи\n") + channelLink() + QStringLiteral("\nИсточник: https://example.org/story"));
    // These two must stop the test, because the lines below index the first card and the first
    // row.
    ASSERT_EQ(text.linkCards().size(), 1u);
    ASSERT_EQ(text.sourceRows().size(), 1u);
    const QRectF card = text.linkCards()[0].rect;
    const QRectF row = text.sourceRows()[0].rect;
    EXPECT_EQ(card.width(), 400);
    EXPECT_GE(card.height(), MacPostText::cardMinHeight);
    // The order down the block is checked by edges: the card starts one spacing below the body,
    // the row one spacing below the card, and the block ends exactly at the row's bottom with no
    // margin after it.
    EXPECT_EQ(card.top(), text.bodyRect().bottom() + MacPostText::spacing);
    // The link itself carries no title, so the card takes the text line that stands before it.
    EXPECT_EQ(text.linkCards()[0].title, QStringLiteral("Новости семьи"));
    EXPECT_EQ(text.linkCards()[0].symbol, QStringLiteral("newspaper"));
    EXPECT_EQ(row.width(), 400);
    EXPECT_GE(row.height(), MacPostText::rowMinHeight);
    EXPECT_EQ(row.top(), card.bottom() + MacPostText::spacing);
    EXPECT_EQ(text.height(), row.bottom());

    // Hit tests use the same coordinates as the rects, with the block's top left corner as the
    // origin. A row names its host in the tooltip, whereas a card answers clicks but has no
    // tooltip.
    EXPECT_EQ(text.linkAt(card.center()), text.linkCards()[0].url);
    EXPECT_EQ(text.linkAt(row.center()), QUrl(QStringLiteral("https://example.org/story")));
    EXPECT_EQ(text.toolTipAt(row.center()), QStringLiteral("example.org"));
    EXPECT_EQ(text.toolTipAt(card.center()), QString());
    // The point is level with the body but near the right edge, where no address lies, so the
    // answer must be nullopt and not the nearest link.
    EXPECT_EQ(text.linkAt(QPointF(390, text.bodyRect().center().y())), std::nullopt);
}

TEST(MacPostText, ALinkInTheBodyIsClickableAndTheBlockPaintsItsRows)
{
    const MacPostText text = block(QStringLiteral("Вот https://example.org/a и ещё текст\nИсточник: https://example.net/b"));
    ASSERT_EQ(text.sourceRows().size(), 1u);
    const QFontMetricsF metrics(ViewTheme::current().styleFont(KitTextStyle::body));
    // The address begins where "Вот " ends, and five more pixels put the point inside its first
    // letters. Half the line height keeps it on the first line, so this relies on the body
    // starting at the block's origin.
    const double x = metrics.horizontalAdvance(QStringLiteral("Вот ")) + 5;
    EXPECT_EQ(text.linkAt(QPointF(x, metrics.height() / 2)), QUrl(QStringLiteral("https://example.org/a")));

    // The height may be fractional, so one pixel is added after truncation to keep the last
    // partial line of pixels inside the image.
    QImage image(400, int(text.height()) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        KitColors colors = ViewTheme::current().colors();
        // Grey differs from the white the image is filled with, so a plate that was not painted
        // would show up as white at the sampled points.
        colors.surface = QColor(200, 200, 200);
        text.paint(painter, {}, colors, Qt::black, Qt::blue);
    }
    // The row's plate is painted across the width.
    const QRectF row = text.sourceRows()[0].rect;
    // Samples 20 pixels from either side show that the plate spans the row and does not just hug
    // its label.
    EXPECT_EQ(QColor(image.pixel(20, int(row.center().y()))), QColor(200, 200, 200));
    EXPECT_EQ(QColor(image.pixel(380, int(row.center().y()))), QColor(200, 200, 200));
}

// The card's "VAMO" is in the system teal of the colours it is painted with.
TEST(MacPostText, TheCardsServiceLabelIsTheSystemTealOfTheTheme)
{
    const MacPostText text = block(QStringLiteral("Новости семьи\n") + channelLink());
    ASSERT_EQ(text.linkCards().size(), 1u);
    const QRectF card = text.linkCards()[0].rect;
    const std::pair<const Palette*, QColor> cases[] = {{&Palette::lightDefault(), QColor(48, 176, 199)},
                                                       {&Palette::darkDefault(), QColor(64, 200, 224)}};
    // One layout is painted with both palettes: colours arrive with paint, so nothing about them
    // may be fixed when the block is built.
    for (const auto& [palette, teal] : cases) {
        SCOPED_TRACE(palette->isDark() ? "dark" : "light");
        QImage image(400, int(text.height()) + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            text.paint(painter, {}, KitColors::fromPalette(*palette), Qt::black, Qt::blue);
        }
        // Only exact matches are counted. Smoothed letter edges blend with the card behind them,
        // so just the fully covered pixels inside the strokes have the pure teal, and a few of
        // them are enough.
        int found = 0;
        // The label stands at the card's trailing edge.
        for (int y = int(card.top()); y < int(card.bottom()); ++y)
            for (int x = int(card.right()) - 60; x < int(card.right()); ++x)
                found += image.pixelColor(x, y).rgb() == teal.rgb();
        EXPECT_GT(found, 3);
    }
}

TEST(MacPostText, ALongCardTitleEndsInAnEllipsisOnItsSecondLine)
{
    // Long, but still a title line (the rule takes lines of up to 100 characters).
    const QString longTitle = QStringLiteral("Очень длинный заголовок новости нашей большой семьи о летнем отдыхе на даче");
    // At 240 pixels the title needs more than the two lines a card gives it, so it has to be cut.
    const MacPostText text = block(longTitle + QStringLiteral("\n") + channelLink(), 240);
    ASSERT_EQ(text.linkCards().size(), 1u);
    const MacPostText::LinkCard& card = text.linkCards()[0];
    // The cut touches titleLines alone; the title keeps the full text.
    EXPECT_EQ(card.title, longTitle);
    ASSERT_EQ(card.titleLines.size(), 2);
    // U+2026 is the single ellipsis character, so three separate dots would fail.
    EXPECT_TRUE(card.titleLines[1].endsWith(QChar(0x2026))) << card.titleLines[1].toStdString();
    // The same width with a title that fits gives one line and no ellipsis, which shows that the
    // cut depends on the length.
    const MacPostText shortOne = block(QStringLiteral("Новости\n") + channelLink(), 240);
    EXPECT_EQ(shortOne.linkCards()[0].titleLines, QStringList{QStringLiteral("Новости")});
}

TEST(MacPostText, TheSourceRowsLabelIsInTheTextsColourNotTheLinkTint)
{
    const MacPostText text = block(QStringLiteral("Источник: https://example.net/b"));
    ASSERT_EQ(text.sourceRows().size(), 1u);
    QImage image(400, int(text.height()) + 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        KitColors colors = ViewTheme::current().colors();
        // With the plate as white as the image, the plate adds nothing to either count below.
        colors.surface = Qt::white;
        text.paint(painter, {}, colors, Qt::black, Qt::blue);
    }
    int dark = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Pure blue has red 0 and blue 255 and lands in the first branch. Its lightness is
            // about 127, so it would not pass as dark either. A smoothed edge such as (128, 128,
            // 255) is counted in neither.
            if (c.blue() > 150 && c.red() < 100)
                ++blue;
            else if (c.lightness() < 100)
                ++dark;
        }
    EXPECT_GT(dark, 20);
    // Not one pixel may carry the link colour passed to paint, although the row as a whole is a
    // link.
    EXPECT_EQ(blue, 0);
}

TEST(MacPostText, AnAddressTheURLParserRefusesIsPaintedAsPlainText)
{
    // The refused address first, a good one after it: only the second takes the link colour.
    const MacPostText text = block(QStringLiteral("см. https://example.org/%zz и https://example.org/y"));
    // "%zz" is no valid percent escape, so the first address yields no link and the list holds the
    // second one alone.
    const std::vector<MacPostText::BodyLink> links = text.bodyLinks();
    ASSERT_EQ(links.size(), 1u);
    const QRectF good = links[0].rect;
    QImage image(QSize(400, int(std::ceil(text.height())) + 2), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // Links are painted red and text black, so red pixels mark exactly what was treated as a
        // link.
        text.paint(painter, QPointF(0, 0), ViewTheme::current().colors(), Qt::black, QColor(255, 0, 0));
    }
    // Counts strongly red pixels inside an area. The loops are clamped to the image, because a
    // link's rect may reach past its edges and pixelColor needs valid coordinates.
    const auto redIn = [&](const QRectF& area) {
        int red = 0;
        for (int y = std::max(0, int(area.top())); y < int(std::ceil(area.bottom())) && y < image.height(); ++y)
            for (int x = std::max(0, int(area.left())); x < int(area.right()) && x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                    ++red;
            }
        return red;
    };
    // The strip runs from the left edge to two pixels before the good address, which is where the
    // refused one stands on the same line. The gap keeps smoothed edges of the good link's first
    // letter out of the count.
    EXPECT_EQ(redIn(QRectF(0, good.top(), good.left() - 2, good.height())), 0);
    // Without this check the zero above would also hold for a block that paints no link colour at
    // all.
    EXPECT_GT(redIn(good), 0);
}
