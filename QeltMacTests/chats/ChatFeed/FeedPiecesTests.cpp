/*
 * Checks the pieces a feed message is put together from: the bubble's stacking and outline, ticks,
 * quotes, text blocks, reactions, call cards and day chips. Layout, wording and colours are
 * compared with expected values worked out by hand. Painted pieces go into an in-memory image,
 * which is then measured or set against a second picture of the same content drawn another way.
 * The tests share no fixture, only two small helpers for child sizes and dates. One test changes
 * the current ViewTheme's text scale and puts it back through a scope guard, so the tests after it
 * see the old scale.
 */
#include "ChatCompanions/ChatStatusColors.h"
#include "ChatFeed/BubbleLayout.h"
#include "ChatFeed/CallRecordBubble.h"
#include <QtGui/QPainterPath>
#include "ViewKit/KitIcons.h"
#include "ChatFeed/DayChip.h"
#include "ChatFeed/DeliveryTicks.h"
#include "ChatFeed/ReactionsRow.h"
#include "ChatFeed/ReplyQuote.h"
#include "ChatFeed/MessageRow.h"
#include "ChatFeed/FeedText.h"
#include "ChatFeed/FeedStyle.h"
#include "Chats/TickColors.h"
#include "Values/JSONValue.h"
#include "Harness/InkHeight.h"

#include <QtCore/QScopeGuard>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace qelt {

namespace {

// Stands in for the children's measuring: it answers with the listed size whatever is proposed, so
// any capping seen in a result is the stack's own work. The sizes are copied into the returned
// function, but seen is only borrowed and has to outlive it. The index is not checked, so the list
// needs a size for each child asked about.
BubbleStack::Measure sized(std::vector<QSizeF> natural, std::vector<std::optional<double>>* seen = nullptr)
{
    return [natural, seen](std::size_t i, std::optional<double> proposal) {
        if (seen)
            seen->push_back(proposal);
        return natural[i];
    };
}

// Built in UTC, the zone the day chip test also passes, so the labels do not depend on the
// machine's own time zone.
Date at(int y, int mo, int d, int h, int mi)
{
    return Date::fromMilliseconds(QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc()).toMSecsSinceEpoch());
}

} // namespace

TEST(BubbleStack, MeasuresChildrenAtTheCappedProposal)
{
    struct Case {
        std::optional<double> proposal;
        double measuredAt;
    };
    // No proposal and an infinite one both come down to the cap of 520. A finite one passes
    // through when it is smaller, as 300 does, and is cut when it is larger, as 800 is.
    const std::vector<Case> cases{{std::nullopt, 520}, {std::numeric_limits<double>::infinity(), 520}, {300, 300},
                                  {800, 520}};
    for (const Case& c : cases) {
        std::vector<std::optional<double>> seen;
        const BubbleStack stack{4, 520};
        stack.sizeThatFits(c.proposal, 2, sized({{10, 10}, {10, 10}}, &seen));
        // Two entries for two children: each is measured once per pass.
        ASSERT_EQ(seen.size(), 2u);
        for (const auto& s : seen)
            EXPECT_EQ(s, c.measuredAt);
    }
}

TEST(BubbleStack, SizeIsTheWidestChildAndTheHeightsWithSpacingBetween)
{
    const BubbleStack stack{4, 520};
    // The width is the widest child's, 120. The height is 20 + 30 + 14 plus two gaps of 4, which
    // makes 72.
    EXPECT_EQ(stack.sizeThatFits(300, 3, sized({{40, 20}, {120, 30}, {60, 14}})), QSizeF(120, 72));
    // With no children the gaps have to count as none; one gap fewer than the children would give
    // a height of -4.
    EXPECT_EQ(stack.sizeThatFits(300, 0, sized({})), QSizeF(0, 0));
    // A child wider than the working width is capped.
    EXPECT_EQ(stack.sizeThatFits(100, 1, sized({{250, 10}})), QSizeF(100, 10));
}

TEST(BubbleStack, PlacesTheLastChildFlushRightAndTheOthersFlushLeft)
{
    const BubbleStack stack{4, 520};
    // The bounds do not start at zero, so a frame that forgets the origin shows. The tops run 5,
    // then 5 + 20 + 4 = 29, then 29 + 30 + 4 = 63.
    const auto frames = stack.placeSubviews(QRectF(10, 5, 200, 100), 3, sized({{40, 20}, {250, 30}, {60, 14}}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], QRectF(10, 5, 40, 20));
    // Wider than the bounds: proposed exactly the bounds' width.
    EXPECT_EQ(frames[1], QRectF(10, 29, 200, 30));
    // The bounds end at 10 + 200 = 210, so the last child, 60 wide, starts at 150. Its height
    // stays its own; the bounds' 100 is not shared out.
    EXPECT_EQ(frames[2], QRectF(150, 63, 60, 14));
    // An only child is also the last one, so it goes to the right edge.
    const auto single = stack.placeSubviews(QRectF(0, 0, 200, 50), 1, sized({{80, 20}}));
    EXPECT_EQ(single[0].right(), 200);
}

TEST(BubbleShape, TheSharpCornerIsOnTheSendersSideAtTheEndOfASeries)
{
    struct Case {
        bool mine, tail;
        double br, bl;
    };
    // Columns are mine, tail, then the bottom right and bottom left radius. Without the tail both
    // sides are alike, whoever sent the message.
    const std::vector<Case> cases{{true, true, 4, 12}, {false, true, 12, 4}, {true, false, 12, 12}, {false, false, 12, 12}};
    const QRectF r(0, 0, 100, 40);
    for (const Case& c : cases) {
        const BubbleShape shape{c.mine, c.tail};
        EXPECT_EQ(shape.bottomRightRadius(), c.br);
        EXPECT_EQ(shape.bottomLeftRadius(), c.bl);
        // The probe at (97, 39.5) is about 3.6 from the centre (96, 36) of a corner of radius 4,
        // so it is inside. From the centre (88, 28) of a corner of radius 12 it is about 14.6
        // away, so it is outside. The probe at x = 3 mirrors it.
        const QPainterPath p = shape.path(r);
        // Inside a corner of radius 4 centred 4 in from the corner, outside one of radius 12.
        EXPECT_EQ(p.contains(QPointF(97, 39.5)), c.br == 4) << c.mine << c.tail;
        EXPECT_EQ(p.contains(QPointF(3, 39.5)), c.bl == 4) << c.mine << c.tail;
        // The top corners are always 12.
        EXPECT_FALSE(p.contains(QPointF(3, 0.5)));
        EXPECT_FALSE(p.contains(QPointF(97, 0.5)));
    }
}

// A bubble drawn from its kept plate over the colour a picture holds has the pixels of
// its two outlines filled in place, for every size and place within a pixel, both sides,
// with and without the tail, selected (over nothing) or not, in both themes, on a screen
// of one and of two pixels a point; one too small for its corners is filled as before.
TEST(BubbleShape, ABubbleFromItsPlateHasThePixelsOfItsOutlinesFilledInPlace)
{
    const QRectF boxes[] = {
        {10, 8, 60, 34},            // whole points
        {10.3, 8.7, 61.45, 35.2},   // every edge within a pixel
        {3.5, 0.25, 200.75, 120.5}, // a long message
        {7.9, 4.1, 29.3, 31.9},     // just past its corners
        {140.6, 20.2, 90.15, 33.7}, // on the right, as the user's own
        {5, 5, 20, 20},             // too small: filled as before
    };
    // The image is sized in device pixels and then told its ratio, so the painting code works in
    // points at either density. The ratio is cut to a whole number for the size, which suits the 1
    // and 2 used here but not a fractional one.
    const auto picture = [](qreal dpr, const QColor& under, const std::function<void(QPainter&)>& paint) {
        QImage image(QSize(240, 130) * int(dpr), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(under);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paint(p);
        return image;
    };
    int compared = 0;
    for (const FeedStyle& style : {FeedStyle::light(), FeedStyle::dark()})
        for (const bool mine : {false, true})
            for (const bool tail : {false, true})
                for (const bool selected : {false, true})
                    for (const qreal dpr : {1.0, 2.0})
                        for (const QRectF& box : boxes) {
                            const MessageBubbleColors colors = MessageRowRules::colors(style.colors, mine, false);
                            const QColor backdrop = style.colors.background;
                            // For a selected bubble the picture starts out transparent, while the
                            // backdrop handed to the drawing code stays the theme's background.
                            // The two colours have to travel separately for that reason.
                            const QColor under = selected ? QColor(Qt::transparent) : backdrop;
                            const BubbleShape shape{mine, tail};
                            const QImage plate = picture(dpr, under, [&](QPainter& p) {
                                shape.paint(p, box, colors.outline, colors.fill, backdrop, under);
                            });
                            // The reference is built from two outlines, the inner one half a point
                            // in on each side. It gets the same colours and the same backdrop as
                            // the plate, so only the way of drawing differs.
                            const QImage filled = picture(dpr, under, [&](QPainter& p) {
                                feedFillWithBorder(p, shape.path(box), shape.path(box.adjusted(0.5, 0.5, -0.5, -0.5)),
                                                   colors.outline, colors.fill, backdrop);
                            });
                            int wrong = 0;
                            // Differing pixels are counted and reported once for each combination,
                            // with its settings, instead of one failure per pixel.
                            for (int y = 0; y < plate.height(); ++y)
                                for (int x = 0; x < plate.width(); ++x)
                                    wrong += plate.pixel(x, y) != filled.pixel(x, y);
                            EXPECT_EQ(wrong, 0) << (style.isDark() ? "dark" : "light") << " mine " << mine << " tail "
                                                << tail << " selected " << selected << " dpr " << dpr << " at "
                                                << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
                            ++compared;
                        }
    // Theme, side, tail, selection and pixel ratio double the count five times, and six boxes make
    // it 192. The check keeps a loop that skips its body from passing unseen.
    EXPECT_EQ(compared, 2 * 2 * 2 * 2 * 2 * 6);
    // The plate is what drew them: told of another colour than the picture holds, its
    // corners bring that colour.
    const FeedStyle style = FeedStyle::light();
    const MessageBubbleColors colors = MessageRowRules::colors(style.colors, true, false);
    // The picture is white both times and only the colour told to paint() changes. If the bubble
    // were simply filled in place, that colour would make no difference, and the comparison above
    // would prove nothing about the plate. The box is the long message, well past the size that is
    // filled as before.
    const auto drawn = [&](const QColor& told) {
        return picture(1, Qt::white, [&](QPainter& p) {
            BubbleShape{true, true}.paint(p, boxes[2], colors.outline, colors.fill, style.colors.background, told);
        });
    };
    EXPECT_NE(drawn(Qt::white), drawn(Qt::black));
}

TEST(DeliveryTicks, EachStateHasItsMarkSizeAndColour)
{
    const Palette& palette = Palette::lightDefault();
    const DeliveryTicksLook sending = DeliveryTicks::look(ChatDelivery::sending, palette);
    EXPECT_EQ(sending.symbol, u"clock"_qs);
    EXPECT_EQ(sending.symbolPointSize, 9);
    EXPECT_FALSE(sending.color);
    const DeliveryTicksLook failed = DeliveryTicks::look(ChatDelivery::failed, palette);
    EXPECT_EQ(failed.symbol, u"exclamationmark.circle.fill"_qs);
    EXPECT_EQ(failed.symbolPointSize, 10);
    // The failed mark's colour is worked out against the primary colour, so it changes with the
    // palette.
    EXPECT_EQ(failed.color, kitColor(ChatStatusColors::failed(palette.primary)));
    const DeliveryTicksLook sent = DeliveryTicks::look(ChatDelivery::sent, palette);
    EXPECT_EQ(sent.ticks, 1);
    EXPECT_EQ(sent.box, QSizeF(11, 8.5));
    EXPECT_FALSE(sent.color);
    const DeliveryTicksLook delivered = DeliveryTicks::look(ChatDelivery::delivered, palette);
    EXPECT_EQ(delivered.ticks, 2);
    // The second tick adds 4 to the width, 11 to 15, and nothing to the height.
    EXPECT_EQ(delivered.box, QSizeF(15, 8.5));
    EXPECT_FALSE(delivered.color);
    // Read changes only the colour, taken against the own bubble's fill.
    const DeliveryTicksLook read = DeliveryTicks::look(ChatDelivery::read, palette);
    EXPECT_EQ(read.box, delivered.box);
    EXPECT_EQ(read.ticks, 2);
    // The palette's primary is passed as the fill the colour has to stand out from.
    EXPECT_EQ(read.color, kitColor(TickColors::read(palette, palette.primary)));
    EXPECT_EQ(DeliveryTicksLook::lineWidth, 1.4);
}

// The clock and the failed mark keep their 9 and 10 points at any text scale, as the ticks
// keep their boxes.
TEST(DeliveryTicks, TheSymbolsAndTheTicksKeepTheirSizesWhateverTheTextScale)
{
    // This is the shared theme itself and not a copy, so a scale set here would reach later tests.
    // The old value is read first and the guard is in place before the first change.
    ViewTheme& theme = ViewTheme::current();
    const double before = theme.textScale();
    const auto restore = qScopeGuard([&] { theme.setTextScale(before); });
    const Palette& palette = Palette::lightDefault();
    const struct {
        ChatDelivery delivery;
        QSizeF box;
    } rows[] = {
        {ChatDelivery::sending, QSizeF(KitIcons::boxFor(9), KitIcons::boxFor(9))},
        {ChatDelivery::failed, QSizeF(KitIcons::boxFor(10), KitIcons::boxFor(10))},
        {ChatDelivery::sent, QSizeF(11, 8.5)},
        {ChatDelivery::read, QSizeF(15, 8.5)},
    };
    // look() and size() are both asked, because they have to agree on the box: space set aside
    // from one has to fit what is drawn from the other.
    for (const auto& row : rows) {
        for (const double scale : {1.0, 1.5}) {
            theme.setTextScale(scale);
            EXPECT_EQ(DeliveryTicks::look(row.delivery, palette).box, row.box) << int(row.delivery) << " " << scale;
            EXPECT_EQ(DeliveryTicks::size(row.delivery), row.box) << int(row.delivery) << " " << scale;
        }
    }
}

TEST(ReplyQuote, QuotedLineAndColours)
{
    ChatMessage m;
    m.replyToText = u"текст"_qs;
    m.replyToDeleted = true;
    // The quoted text is still set here; the deleted flag wins over it.
    EXPECT_EQ(ReplyQuote::quotedLine(m), u"Сообщение удалено"_qs);
    m.replyToDeleted = false;
    EXPECT_EQ(ReplyQuote::quotedLine(m), u"текст"_qs);
    m.replyToText.reset();
    EXPECT_EQ(ReplyQuote::quotedLine(m), QString());
    // With neither an id nor a text there is nothing to quote. The id alone, set on the next line,
    // is enough for the quote to show, even though its line is empty.
    EXPECT_FALSE(ReplyQuote::shows(m));
    m.replyToId = u"x"_qs;
    EXPECT_TRUE(ReplyQuote::shows(m));

    const KitColors c = KitColors::fromPalette(Palette::lightDefault());
    // On the user's own bubble the colours are the one made for standing on primary, thinned by
    // opacity. On another's bubble the bar is primary itself, and the sender and background are
    // thinned from the text colour.
    const ReplyQuoteColors mine = ReplyQuote::colors(c, true);
    EXPECT_EQ(mine.bar, withOpacity(c.onPrimary, 0.7));
    EXPECT_EQ(mine.quote, withOpacity(c.onPrimary, 0.75));
    const ReplyQuoteColors other = ReplyQuote::colors(c, false);
    EXPECT_EQ(other.bar, c.primary);
    EXPECT_EQ(other.sender, withOpacity(c.text, 0.9));
    EXPECT_EQ(other.background, withOpacity(c.text, 0.08));
}

TEST(ReplyQuote, AQuoteOfSeveralParagraphsShowsAtMostTwoLines)
{
    ChatMessage m;
    m.replyToId = u"x"_qs;
    m.replyToSender = u"Очень длинное имя отправителя, которое не помещается в одну строку никак"_qs;
    m.replyToText = u"первая\nвторая\nтретья\nчетвёртая"_qs;
    const FeedStyle style = FeedStyle::light();
    // The text has four paragraphs, so it passes two lines at any width. The narrow 160 is there
    // for the sender's long name.
    const ReplyQuote quote(m, false, style, 160);
    EXPECT_EQ(quote.quoteLineCount(), 2);
    EXPECT_EQ(quote.size().width(), 160); // the block takes the whole width
    // The quote is held to two lines at either width, so the lower height at 2000 comes from the
    // sender's name no longer wrapping.
    const ReplyQuote wide(m, false, style, 2000);
    EXPECT_LT(wide.size().height(), quote.size().height()); // the sender wraps when narrow
}

// The quoted attachment's kind mark is set in the system font: it grows with the text
// scale inside the box, which stays 40 across.
TEST(ReplyQuote, TheQuotedAttachmentsMarkFollowsTheTextScale)
{
    ChatMessage m;
    m.chatId = u"c"_qs;
    m.replyToId = u"x"_qs;
    m.replyToText = u"голосовое"_qs;
    ChatReplyAttachmentSnapshot voice;
    // Copied from the message, so the message's own chat has to be set first.
    voice.chatId = m.chatId;
    voice.attachment.kind = u"audio"_qs;
    voice.attachment.url = u"/uploads/v.m4a"_qs;
    m.replyAttachment = voice;
    // Only textScale is changed after the style is made. Its fonts stay as light() set them, so
    // what grows is the mark and not the text beside it.
    const auto markHeight = [&](double scale) {
        FeedStyle style = FeedStyle::light();
        style.textScale = scale;
        const ReplyQuote quote(m, false, style, 300);
        EXPECT_EQ(quote.previewRect()->size(), QSizeF(40, 40));
        QImage image(quote.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        quote.paint(p, QPointF(0, 0), Qt::white);
        // Ended by hand so that the drawing is complete before the ink is measured.
        p.end();
        return test::inkHeight(image, quote.previewRect()->toRect(), style.colors.text, 120);
    };
    const int plain = markHeight(1.0);
    const int large = markHeight(1.5);
    // Makes sure there is a mark to compare: with no ink at all, 0 would pass as 1.3 times 0.
    ASSERT_GT(plain, 8);
    // Asks for 1.3 where the scale is 1.5, which leaves room for rounding to whole pixels. A mark
    // 12 high has to reach 16, while exact scaling would give 18.
    EXPECT_GE(large, plain * 1.3) << plain << " -> " << large;
}

TEST(FeedTextBlock, ATextCutAtItsLastLineEndsItWithAnEllipsis)
{
    const QFont font = FeedStyle::light().footnote;
    const QString words = u"Завтра собираемся у бабушки в шесть, не опаздывайте, возьмите пирог и фотографии"_qs;
    struct Case {
        QString text;
        int maxLines;
        bool cut;
    };
    // A limit of 0 means no limit: the same long text then keeps its full wording. The short text
    // has room to spare in two lines and must not gain an ellipsis.
    for (const Case& c : {Case{words, 2, true}, Case{words, 1, true}, Case{u"первая"_qs, 2, false},
                          Case{words, 0, false}}) {
        SCOPED_TRACE(c.text.toStdString());
        const FeedTextBlock block(c.text, font, 160, c.maxLines);
        // With the limit at 0 this comparison would demand no lines at all, so it is made only for
        // a real limit.
        if (c.maxLines > 0) {
            EXPECT_LE(block.lineCount(), c.maxLines);
        }
        // text() is what the block shows after cutting, which is why the ellipsis can be looked
        // for in it.
        EXPECT_EQ(block.text().endsWith(u'…'), c.cut) << block.text().toStdString();
        EXPECT_LE(block.size().width(), 160);
        if (!c.cut) {
            EXPECT_EQ(block.text(), c.text);
        }
    }
}

// A forwarded comment is its author's name and its text on lines of their own; a text
// layout breaks only at a line separator, so every newline of a text is one.
TEST(FeedTextBlock, EachNewlineStartsALineAndKeepsItsPlace)
{
    const QFont font = FeedStyle::light().body;
    struct Case {
        QString text;
        int maxLines;
        int lines;
    };
    // An empty paragraph counts as a line, so the second text has four. At a width of 2000 none of
    // these wraps, and the line count comes from the newlines alone, or from the limit in the
    // third case.
    for (const Case& c : {Case{u"Анна Смирнова\nКакая красота! Жду в гости"_qs, 0, 2},
                          Case{u"раз\nдва\n\nчетыре"_qs, 0, 4}, Case{u"раз\nдва\nтри"_qs, 2, 2},
                          Case{u"одна строка"_qs, 0, 1}}) {
        SCOPED_TRACE(c.text.toStdString());
        const FeedTextBlock block(c.text, font, 2000, c.maxLines);
        ASSERT_EQ(block.lineCount(), c.lines);
        ASSERT_NE(block.layout(), nullptr);
        if (c.maxLines == 0) {
            // Position for position the same text, so links and selections still fit it.
            QString shown = block.text();
            // The length is compared before the next line changes the shown text in place. The
            // separator takes one position, as the newline did, so offsets into the original
            // remain valid.
            EXPECT_EQ(shown.size(), c.text.size());
            EXPECT_EQ(shown.replace(QChar::LineSeparator, u'\n'), c.text);
            EXPECT_EQ(block.layout()->lineAt(1 % c.lines).textStart(), c.lines > 1 ? c.text.indexOf(u'\n') + 1 : 0);
        }
    }
}

// A block given what a twin measured of its text shapes it only when first drawn or
// hit-tested, once for all its copies, and then draws, hit-tests and selects as a block
// laid out at once.
TEST(FeedTextBlock, ABlockMeasuredElsewhereShapesItsTextWhenFirstNeeded)
{
    const QFont font = FeedStyle::light().body;
    QTextCharFormat link;
    link.setFontUnderline(true);
    struct Case {
        const char* name;
        QString text;
        double width;
        QList<QTextLayout::FormatRange> formats;
    };
    const QString words = u"Завтра собираемся у бабушки в шесть, не опаздывайте, возьмите пирог и фотографии"_qs;
    // The format in the last case starts at 7 and runs for 10 characters, which underlines the
    // second word. It has to reach the delayed layout as well as the immediate one.
    const Case cases[] = {
        {"one line", u"Привет!"_qs, 300, {}},
        {"wrapped", words, 160, {}},
        {"lines of their own", u"раз\nдва\n\nчетыре"_qs, 300, {}},
        {"formatted", words, 200, {{7, 10, link}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This twin is laid out at once, and its measure() is what the delayed block is given in
        // place of a layout. Text, font, width and formats have to be the same for both, or the
        // measure would not describe the delayed text.
        const FeedTextBlock here(c.text, font, c.width, 0, c.formats);
        const FeedTextBlock later = FeedTextBlock::measured(c.text, font, c.width, c.formats, here.measure());
        // Copied before anything is shaped, so the checks below can tell a shared layout from one
        // made for each copy.
        const FeedTextBlock copy = later;
        EXPECT_EQ(later.size(), here.size());
        EXPECT_EQ(later.lineCount(), here.lineCount());
        EXPECT_EQ(later.text(), here.text());
        // Has to come before the first hit test. It shows that the size, line count and text above
        // were answered from the measure alone.
        EXPECT_FALSE(later.isShaped());
        // Four points above the bottom, which falls in the last line when there are several.
        const QPointF inside(12, here.size().height() - 4);
        EXPECT_EQ(later.cursorAt(inside), here.cursorAt(inside));
        // The hit test went to the other block, yet this copy is shaped too, and the pointer below
        // is the same: one layout serves both.
        EXPECT_TRUE(copy.isShaped());
        EXPECT_EQ(copy.layout(), later.layout());
        // A point far below the text, at its full width: both blocks have to settle on the same
        // position there.
        EXPECT_EQ(later.cursorNear(QPointF(c.width, 1e6)), here.cursorNear(QPointF(c.width, 1e6)));
        EXPECT_EQ(later.rangeRects(2, int(c.text.size()) - 1), here.rangeRects(2, int(c.text.size()) - 1));
        const auto drawn = [&](const FeedTextBlock& block) {
            // Four extra pixels each way leave a margin of 2 around the block, which is drawn at
            // (2, 2), so ink slightly past its edge is compared too.
            QImage image(QSize(int(c.width) + 4, int(here.size().height()) + 4), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            block.draw(painter, QPointF(2, 2), Qt::black);
            return image;
        };
        EXPECT_TRUE(drawn(later) == drawn(here));
    }
}

// A kept line against the painter's own drawing of the same text in the same rectangle:
// the same pixels and width, wherever the rectangle falls within a pixel, in either
// pixel ratio and direction, and for the texts the painter treats as more than text (a
// mnemonic, a tab, a break), lines it would clip and right-to-left ones.
TEST(FeedLine, DrawsAndMeasuresALineAsThePainterDrawsItInItsRectangle)
{
    const FeedStyle style = FeedStyle::light();
    struct Case {
        QString text;
        QFont font;
        QRectF rect; // none: as wide as the text, one point wider, and its line high
        Qt::LayoutDirection direction;
    };
    // A null rectangle marks the cases whose place is worked out from the text itself, further
    // down.
    const QRectF fit;
    const std::vector<Case> cases{
        {u"09:05"_qs, style.caption2, fit, Qt::LayoutDirectionAuto},
        {u"23:59"_qs, style.caption2, QRectF(10.37, 4.81, 40, 17.5), Qt::LayoutDirectionAuto},
        {u"изменено"_qs, style.caption2Italic, fit, Qt::LeftToRight},
        {u"Прочитано"_qs, style.caption, QRectF(0.5, 0.25, 90, 16), Qt::RightToLeft},
        {u"Доставлено"_qs, style.caption, fit, Qt::LayoutDirectionAuto},
        {u"مرحبا"_qs, style.caption, fit, Qt::LayoutDirectionAuto},
        {u"мы & вы"_qs, style.caption, fit, Qt::LayoutDirectionAuto},
        {u"раз\tдва"_qs, style.caption, fit, Qt::LayoutDirectionAuto},
        {u"раз\nдва"_qs, style.caption, QRectF(2, 2, 80, 40), Qt::LayoutDirectionAuto},
        {u"пробел "_qs, style.caption, fit, Qt::LayoutDirectionAuto},
        {u"слишком длинно для места"_qs, style.caption, QRectF(3.5, 2, 40, 16), Qt::LayoutDirectionAuto},
        {u"низко"_qs, style.caption, QRectF(3, 2.5, 60, 9), Qt::LayoutDirectionAuto},
    };
    for (const Case& c : cases)
        for (const qreal dpr : {1.0, 2.0})
            for (const QPointF moved : {QPointF(0, 0), QPointF(0.3, 0.55)}) {
                SCOPED_TRACE(QStringLiteral("%1 dpr %2 moved %3").arg(c.text).arg(dpr).arg(moved.x()).toStdString());
                const std::shared_ptr<const FeedLine> line = FeedLine::of(c.text, c.font);
                EXPECT_EQ(line->width(), feedTextWidth(c.text, c.font));
                // Asking again for the same text and font while the first line is held gives the
                // same object and not just an equal one; comparing shared pointers compares
                // addresses.
                EXPECT_EQ(FeedLine::of(c.text, c.font), line);
                // The spare point of width keeps rounding from making the text too wide for its
                // own rectangle. The shift is added last, so the fixed rectangles are tried off
                // the pixel grid as well.
                const QRectF rect = (c.rect.isNull() ? QRectF(6, 3, line->width() + 1, feedLineHeight(c.font)) : c.rect)
                                        .translated(moved);
                // Both pictures share the background, pen, font and direction, and only the last
                // call differs. The line is given no colour, so it has to take the painter's pen.
                const auto shot = [&](bool kept) {
                    QImage image(QSize(120, 48) * dpr, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(dpr);
                    image.fill(QColor(0, 122, 255));
                    QPainter p(&image);
                    // Qt reads AlignLeft as the leading side unless AlignAbsolute is given, so
                    // with right-to-left set the reference text goes to the right edge and the
                    // kept line has to follow.
                    p.setLayoutDirection(c.direction);
                    // The pen is partly transparent, so a glyph drawn twice or blended differently
                    // changes the pixels.
                    p.setPen(QColor(255, 255, 255, 166));
                    p.setFont(c.font);
                    if (kept)
                        line->draw(p, rect);
                    else
                        p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, c.text);
                    return image;
                };
                EXPECT_TRUE(shot(true) == shot(false));
            }
}

TEST(ReactionsRow, OrderCountsAndTint)
{
    const FeedStyle style = FeedStyle::light();
    // In UTF-16 the two emoji begin with surrogates, which are below U+FF01, so sorting by code
    // unit would put the fullwidth mark last and not first.
    const ChatMessage::Reactions reactions{{u"😂"_qs, {u"a"_qs, u"b"_qs, u"me"_qs}},
                                           {u"！"_qs, {u"a"_qs}},
                                           {u"👍"_qs, {}}};
    // By scalar: U+FF01 before U+1F44D before U+1F602, unlike UTF-16 order.
    EXPECT_EQ(ReactionsRow::order(reactions), (std::vector<QString>{u"！"_qs, u"👍"_qs, u"😂"_qs}));
    // The user's id decides which chips are marked as own: "me" is listed only under the last
    // emoji.
    const auto chips = ReactionsRow::layout(reactions, u"me"_qs, style, 500);
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].count, 1);
    EXPECT_FALSE(chips[0].mine);
    EXPECT_EQ(chips[1].count, 0); // an empty list still has its chip
    EXPECT_FALSE(chips[1].mine);
    EXPECT_EQ(chips[2].count, 3);
    EXPECT_TRUE(chips[2].mine);
    for (const auto& chip : chips)
        EXPECT_EQ(chip.frame.height(), 22);
    EXPECT_EQ(chips[1].frame.left(), chips[0].frame.right() + 4);
    // The chip with a count is wider than the emoji alone.
    EXPECT_GT(chips[2].frame.width(), chips[0].frame.width());
    // Without a user id no chip can be the user's own, whoever reacted.
    const auto anonymous = ReactionsRow::layout(reactions, std::nullopt, style, 500);
    for (const auto& chip : anonymous)
        EXPECT_FALSE(chip.mine);
    EXPECT_EQ(ReactionsRow::emojiAt(chips, chips[2].frame.center()), u"😂"_qs);
}

// The emoji is the system font's 13 points at any text scale; only the count beside it grows.
TEST(ReactionsRow, TheEmojiKeepsItsSizeAndOnlyTheCountFollowsTheTextScale)
{
    // Each style comes from a theme made on the spot, so the shared theme is not touched and
    // nothing has to be put back.
    const FeedStyle plain = FeedStyle::from(ViewTheme(KitColors::fromPalette(Palette::lightDefault()), 1.0));
    const FeedStyle large = FeedStyle::from(ViewTheme(KitColors::fromPalette(Palette::lightDefault()), 1.5));
    EXPECT_DOUBLE_EQ(large.reactionEmoji.pointSizeF(), plain.reactionEmoji.pointSizeF());
    EXPECT_DOUBLE_EQ(plain.reactionEmoji.pointSizeF(), KitFonts::font(13, QFont::Normal).pointSizeF());
    // One person's reaction shows no number, so nothing in the chip grows and the widths are
    // equal. With two people the number appears and carries the scale.
    const ChatMessage::Reactions alone{{u"👍"_qs, {u"a"_qs}}};
    EXPECT_EQ(ReactionsRow::layout(alone, std::nullopt, large, 500)[0].frame.width(),
              ReactionsRow::layout(alone, std::nullopt, plain, 500)[0].frame.width());
    const ChatMessage::Reactions counted{{u"👍"_qs, {u"a"_qs, u"b"_qs}}};
    EXPECT_GT(ReactionsRow::layout(counted, std::nullopt, large, 500)[0].frame.width(),
              ReactionsRow::layout(counted, std::nullopt, plain, 500)[0].frame.width());
}

TEST(ReactionsRow, ManyOrHugeReactionKeysStayBounded)
{
    const FeedStyle style = FeedStyle::light();
    ChatMessage::Reactions reactions;
    // Gives 400 different keys of one character each, U+2600 to U+278F.
    for (int i = 0; i < 400; ++i)
        reactions[QString(QChar(0x2600 + i))] = {u"a"_qs};
    // Far longer than a reaction may be. Its key would sort ahead of the others, so if it were
    // kept it would take a place in the row.
    reactions[QString(5000, QChar(u'x'))] = {u"a"_qs};
    const auto chips = ReactionsRow::layout(reactions, std::nullopt, style, 10000);
    // One more than the limit, for the chip that stands for the rest.
    ASSERT_LE(chips.size(), std::size_t(ReactionsRow::maxChips + 1));
    EXPECT_TRUE(chips.back().overflow);
    // The count is taken from 400 and not from 401, so the huge key is left out altogether. If the
    // limit were 20, the last chip would say 380.
    EXPECT_EQ(chips.back().count, 400 - ReactionsRow::maxChips);
    // The overflow chip is not a reaction, so a hit on it must not come back as an emoji.
    EXPECT_FALSE(ReactionsRow::emojiAt(chips, chips.back().frame.center()));
    for (const auto& chip : chips)
        EXPECT_LE(chip.emoji.size(), ReactionsRow::maxEmojiLength);
    // A narrow column keeps every chip inside it.
    const auto narrow = ReactionsRow::layout(reactions, std::nullopt, style, 150);
    // The width is what limits the row here, and the overflow chip itself has to fit within the
    // 150.
    EXPECT_LE(ReactionsRow::size(narrow).width(), 150);
    EXPECT_TRUE(narrow.back().overflow);
}

TEST(CallRecordBubble, WhatTheCardSaysByCase)
{
    struct Case {
        const char* call;
        bool mine;
        CallRecordLook look;
    };
    // No call data and data that is not an object give the same plain audio card. A missed call is
    // marked as missed only for the one who was called; on the caller's side it keeps the ordinary
    // title and says there was no answer.
    const std::vector<Case> cases{
        {nullptr, false, {false, false, u"Аудиозвонок"_qs, u"Звонок"_qs}},
        {"[1,2]", true, {false, false, u"Аудиозвонок"_qs, u"Звонок"_qs}},
        {R"({"status":"missed","video":false})", false, {false, true, u"Пропущенный аудиозвонок"_qs, QString()}},
        {R"({"status":"missed","video":true})", true, {true, false, u"Видеозвонок"_qs, u"Нет ответа"_qs}},
        {R"({"status":"ended","video":true,"durationSec":45})", false, {true, false, u"Видеозвонок"_qs, u"45 сек."_qs}},
    };
    for (const Case& c : cases) {
        ChatMessage m;
        m.type = u"call"_qs;
        // The null case leaves the field unset, which is a different input from JSON of the wrong
        // shape.
        if (c.call)
            m.call = JSONValue::fromData(QByteArray(c.call));
        EXPECT_EQ(CallRecordBubble::look(m, c.mine), c.look) << (c.call ? c.call : "none");
    }
}

// The card's symbol is the filled phone or the filled camera, in the ring at its leading edge.
TEST(CallRecordBubble, TheSymbolIsTheFilledPhoneOrCamera)
{
    const FeedStyle style = FeedStyle::light();
    for (const bool video : {false, true}) {
        SCOPED_TRACE(video);
        ChatMessage m;
        m.type = u"call"_qs;
        m.call = JSONValue::fromData(video ? QByteArray(R"({"status":"ended","video":true,"durationSec":5})")
                                           : QByteArray(R"({"status":"ended","video":false,"durationSec":5})"));
        const CallRecordBubble card(m, false, u"10:00"_qs, style);
        QImage drawn(card.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        {
            QPainter p(&drawn);
            card.paint(p, QPointF(0, 0), style);
        }
        const double midY = card.size().height() / 2;
        // Body text's size.
        const double side = KitIcons::boxFor(CallRecordBubble::glyphPoints());
        // The ring starts at 10 and has a radius of 15, so the symbol's centre is 25 from the
        // card's left edge.
        const QRectF glyph(10 + 15 - side / 2, midY - side / 2, side, side);
        QImage expected = drawn.copy(glyph.toAlignedRect());
        {
            // The ring's fill under the glyph, then the filled symbol in the card's ink.
            QImage under(drawn.size(), QImage::Format_ARGB32_Premultiplied);
            // The reference has the card's full size and the same origin, so the edges of its
            // curves fall on the same pixels. The layers go plate, ring, symbol; another order
            // would cover the symbol.
            under.fill(Qt::white);
            QPainter p(&under);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(0, 0), card.size()), 12, 12);
            p.fillPath(shape, style.colors.surface);
            p.setPen(Qt::NoPen);
            // The 12 percent tint is combined with the surface colour before it is used as the
            // brush.
            p.setBrush(feedOver(withOpacity(style.colors.primary, 0.12), style.colors.surface));
            p.drawEllipse(QRectF(10, midY - 15, 30, 30));
            KitIcons::paint(p, video ? u"video.fill"_qs : u"phone.fill"_qs, glyph, style.colors.primary);
            p.end();
            expected = under.copy(glyph.toAlignedRect());
        }
        // Only the symbol's box is compared, so the title, duration and time, which the reference
        // lacks, do not matter.
        EXPECT_EQ(drawn.copy(glyph.toAlignedRect()), expected);
    }
}

// At one and a half times the text the symbol is still body text's plain size.
TEST(CallRecordBubble, TheSymbolKeepsItsSizeWhateverTheTextScale)
{
    const FeedStyle style = FeedStyle::from(ViewTheme(KitColors::fromPalette(Palette::lightDefault()), 1.5));
    ChatMessage m;
    m.type = u"call"_qs;
    m.call = JSONValue::fromData(QByteArray(R"({"status":"ended","video":false,"durationSec":5})"));
    const CallRecordBubble card(m, false, u"10:00"_qs, style);
    // Both pictures go through this one setup, so size, background and smoothing cannot be the
    // cause of a difference.
    const auto paintOn = [&](const std::function<void(QPainter&)>& draw) {
        QImage image(card.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        return image;
    };
    const double midY = card.size().height() / 2;
    const QRectF ring(10, midY - 15, 30, 30);
    const QImage drawn = paintOn([&](QPainter& p) { card.paint(p, QPointF(0, 0), style); });
    const QImage expected = paintOn([&](QPainter& p) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), card.size()), 12, 12);
        p.fillPath(shape, style.colors.surface);
        p.setPen(Qt::NoPen);
        p.setBrush(feedOver(withOpacity(style.colors.primary, 0.12), style.colors.surface));
        p.drawEllipse(ring);
        // The size is asked for without the style, whose scale is 1.5, so a symbol that grew with
        // that style would not match this one.
        const double side = KitIcons::boxFor(CallRecordBubble::glyphPoints());
        KitIcons::paint(p, u"phone.fill"_qs,
                        QRectF(ring.center().x() - side / 2, ring.center().y() - side / 2, side, side),
                        style.colors.primary);
    });
    // Compares the whole ring and not just the symbol's box, so a larger symbol that spills out of
    // its box is caught too.
    EXPECT_EQ(drawn.copy(ring.toAlignedRect()), expected.copy(ring.toAlignedRect()));
}

TEST(DayChip, LabelsByDistanceFromToday)
{
    const QTimeZone zone = QTimeZone::utc();
    // Noon, so that a count by hours and one by calendar days part ways: 23:00 the evening before
    // is only 13 hours back but already counts as yesterday.
    const Date now = at(2026, 3, 10, 12, 0);
    EXPECT_EQ(DayChip::label(at(2026, 3, 10, 0, 5), now, zone), u"Сегодня"_qs);
    EXPECT_EQ(DayChip::label(at(2026, 3, 9, 23, 0), now, zone), u"Вчера"_qs);
    EXPECT_EQ(DayChip::label(at(2026, 3, 7, 9, 0), now, zone), u"Три дня назад"_qs);
    // Six days back is past the worded labels, so the date is written out. The year is added only
    // when it differs from the current one, as on the next line.
    EXPECT_EQ(DayChip::label(at(2026, 3, 4, 9, 0), now, zone), u"4 марта"_qs);
    EXPECT_EQ(DayChip::label(at(2025, 3, 4, 9, 0), now, zone), u"4 марта 2025"_qs);
}

TEST(DayChip, ColoursStandOutAndStayReadableInBothThemes)
{
    for (const Palette* palette : {&Palette::lightDefault(), &Palette::darkDefault()}) {
        const ChatDayColors c = ChatDayColors::of(*palette);
        // A copy made opaque, so its luminance is compared as a solid colour whatever alpha the
        // palette gives it.
        RGBAColor surface = palette->surface;
        surface.a = 1;
        // The chip has to be clearly darker than both colours it may be seen against. With
        // luminances of 0.9 and 0.3 it could reach at most 0.65 * 0.3 = 0.195; the tiny addition
        // absorbs rounding.
        EXPECT_LE(c.background.luminance(),
                  0.65 * std::min(surface.luminance(), palette->primary.luminance()) + 1e-6);
        EXPECT_EQ(c.background.a, 1);
        // The palette's secondary text colour is compared with its alpha taken as 1, since the
        // chip's text is expected to be opaque.
        const bool secondary = c.foreground == RGBAColor{palette->textSecondary.r, palette->textSecondary.g,
                                                         palette->textSecondary.b, 1};
        // The secondary colour is acceptable only where it reaches the contrast of 4.5 on the
        // chip. In the other case the text has to be pure white or pure black.
        if (secondary)
            EXPECT_GE(c.foreground.contrastRatio(c.background), 4.5);
        else
            EXPECT_TRUE((c.foreground == RGBAColor{1, 1, 1, 1}) || (c.foreground == RGBAColor{0, 0, 0, 1}));
    }
}

} // namespace qelt
