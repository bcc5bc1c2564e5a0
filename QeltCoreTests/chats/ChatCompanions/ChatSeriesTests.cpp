/*
 * Checks how neighbouring messages are grouped into runs by sender, local day and message type,
 * and where a meta block goes relative to the text. The series tests build short message lists
 * with fixed UTC times and read the result from a map keyed by message id. The layout tests feed
 * plain numbers to ChatMetaLayout::place and compare whole placements, so a change in width,
 * height, offset or inline choice fails alike.
 */
#include "ChatCompanions/ChatMetaLayout.h"
#include "ChatCompanions/ChatSeries.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::rules;

namespace qelt {

// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads must stay in the
// namespace of their types and outside the unnamed one. Otherwise a failed comparison would not
// use them.
void PrintTo(const ChatSeriesPosition& p, std::ostream* os) { *os << "{start " << p.start << ", end " << p.end << "}"; }
void PrintTo(const ChatMetaPlacement& p, std::ostream* os)
{
    *os << "{width " << p.width << ", height " << p.height << ", metaY " << p.metaY << ", inline " << p.isInline << "}";
}

} // namespace qelt

namespace {

// Only the type marks the result as a call; the call payload is left as message() made it.
ChatMessage call(const QString& id, Date at, const QString& sender)
{
    ChatMessage m = message(id, at, sender);
    m.type = QStringLiteral("call");
    return m;
}

// Start and end flags of a message within its run. A message alone in its run is compared with
// ChatSeriesPosition::single instead.
constexpr ChatSeriesPosition first{true, false};
constexpr ChatSeriesPosition middle{false, false};
constexpr ChatSeriesPosition last{false, true};

} // namespace

TEST(ChatSeries, SameSeries)
{
    const QTimeZone z = QTimeZone::utc();
    // Two minutes apart, yet midnight lies between them, so the day alone splits the run.
    EXPECT_FALSE(ChatSeries::sameSeries(message("a", utc(2024, 5, 1, 23, 59)), message("b", utc(2024, 5, 2, 0, 1)), z));
    // 21 hours apart on one day still belong together: the time between messages does not split a
    // run.
    EXPECT_TRUE(ChatSeries::sameSeries(message("a", utc(2024, 5, 1, 1)), message("b", utc(2024, 5, 1, 22)), z));
    // The day follows the zone: in UTC+3 both lie on 2 May.
    EXPECT_TRUE(ChatSeries::sameSeries(message("a", utc(2024, 5, 1, 23, 59)), message("b", utc(2024, 5, 2, 0, 1)),
                                       QTimeZone(3 * 3600)));
    EXPECT_FALSE(ChatSeries::sameSeries(message("a", utc(2024, 5, 1), ""), message("b", utc(2024, 5, 1), ""), z));
    EXPECT_FALSE(ChatSeries::sameSeries(message("a", utc(2024, 5, 1), "u1"), message("b", utc(2024, 5, 1), "u2"), z));
    EXPECT_FALSE(ChatSeries::sameSeries(message("a", utc(2024, 5, 1)), call("b", utc(2024, 5, 1), "u1"), z));
}

TEST(ChatSeries, ACallRecordStandsAloneAndSplitsItsNeighbours)
{
    const Date d = utc(2024, 5, 1, 10);
    const std::vector<ChatMessage> list{message("a", d), message("b", d), call("c", d, "u1"), message("e", d),
                                        message("f", d), message("g", d)};
    // All six share one instant, so only the call can split them. The runs are a-b, c alone, then
    // e-f-g.
    const auto positions = ChatSeries::positions(list, QTimeZone::utc());
    EXPECT_EQ(positions.size(), 6);
    EXPECT_EQ(positions["a"], first);
    EXPECT_EQ(positions["b"], last);
    EXPECT_EQ(positions["c"], ChatSeriesPosition::single);
    EXPECT_EQ(positions["e"], first);
    EXPECT_EQ(positions["f"], middle);
    EXPECT_EQ(positions["g"], last);
}

TEST(ChatSeries, EmptySendersAreSingles)
{
    const Date d = utc(2024, 5, 1, 10);
    const auto positions = ChatSeries::positions(std::vector<ChatMessage>{message("a", d, ""), message("b", d, "")}, QTimeZone::utc());
    EXPECT_EQ(positions["a"], ChatSeriesPosition::single);
    EXPECT_EQ(positions["b"], ChatSeriesPosition::single);
}

TEST(ChatSeries, OneOrNoMessages)
{
    EXPECT_TRUE(ChatSeries::positions(std::vector<ChatMessage>{}, QTimeZone::utc()).isEmpty());
    const auto positions = ChatSeries::positions(std::vector<ChatMessage>{message("a", utc(2024, 5, 1))}, QTimeZone::utc());
    EXPECT_EQ(positions["a"], ChatSeriesPosition::single);
}

TEST(ChatSeries, ARepeatedIdKeepsTheLaterPosition)
{
    const Date d = utc(2024, 5, 1, 10);
    // The first x starts a run with y, which therefore ends it. The second x has another sender
    // and stands alone, and its entry overwrites the first, leaving two keys for three messages.
    const auto positions = ChatSeries::positions(
        std::vector<ChatMessage>{message("x", d, "u1"), message("y", d, "u1"), message("x", d, "u2")}, QTimeZone::utc());
    EXPECT_EQ(positions.size(), 2);
    EXPECT_EQ(positions["x"], ChatSeriesPosition::single);
    EXPECT_EQ(positions["y"], last);
}

TEST(ChatSeries, GapsAndVisualMedia)
{
    // A lone message gets the wide gap; one that follows another in its run gets 2, whether or not
    // it ends that run.
    EXPECT_EQ(ChatSeries::gapAbove(ChatSeriesPosition::single), 8);
    EXPECT_EQ(ChatSeries::gapAbove(middle), 2);
    EXPECT_EQ(ChatSeries::gapAbove(last), 2);

    ChatMessage m = message("a", utc(2024, 5, 1));
    EXPECT_FALSE(ChatSeries::isVisualMedia(m));
    // One file among the images is enough to refuse the whole message, while images and videos may
    // mix.
    m.attachments = {attachment("image"), attachment("file")};
    EXPECT_FALSE(ChatSeries::isVisualMedia(m));
    m.attachments = {attachment("image"), attachment("image"), attachment("video")};
    EXPECT_TRUE(ChatSeries::isVisualMedia(m));
}

TEST(ChatMetaLayout, InlineWhenTheLineFitsExactly)
{
    EXPECT_EQ(ChatMetaLayout::place(200, 40, 150, false, 50, 14, 206, 6, 2),
              (ChatMetaPlacement{206, 42, 28, true}));
    EXPECT_EQ(ChatMetaLayout::place(200, 40, 150, false, 50, 14, 205, 6, 2),
              (ChatMetaPlacement{200, 54, 40, false}));
}

TEST(ChatMetaLayout, ATallerMetaBlockSetsTheHeight)
{
    // Width is 60 + 6 + 40 = 106. The meta height 20 exceeds the text height 16, so it sets the
    // height and metaY is 20 - 20 = 0.
    EXPECT_EQ(ChatMetaLayout::place(80, 16, 60, false, 40, 20, 300, 6, 0),
              (ChatMetaPlacement{106, 20, 0, true}));
}

TEST(ChatMetaLayout, RightToLeftAlwaysGoesBelow)
{
    // The limit of 10000 leaves ample room, so direction alone forces the block below. Width is
    // then the larger of 30 and 50, and height 16 + 14 = 30.
    EXPECT_EQ(ChatMetaLayout::place(30, 16, 30, true, 50, 14, 10000, 6, 2),
              (ChatMetaPlacement{50, 30, 16, false}));
}

TEST(ChatMetaLayout, LastParagraphDirection)
{
    struct Case { const char16_t* text; bool expected; };
    // Empty paragraphs at the end are skipped, then the first letter with a direction decides.
    // Digits, spaces and punctuation have none, so "12 " before a Hebrew word is passed over, and
    // text without letters counts as left to right.
    const Case cases[] = {
        {u"\u05E9\u05DC\u05D5\u05DD\nhello", false},
        {u"hello\n\u05E9\u05DC\u05D5\u05DD", true},
        {u"12 \u05E9\u05DC\u05D5\u05DD", true},
        {u"hello\n\n", false},
        {u"\u05E9\u05DC\u05D5\u05DD\n\n", true},
        {u"", false},
        {u"123 !?", false},
        {u"\u0645\u0631\u062D\u0628\u0627", true},                // Arabic
        {u"\uFEFC", true},                                        // Arabic presentation form
        {u"\u041F\u0440\u0438\u0432\u0435\u0442 \u05E9", false}, // Cyrillic first
        // A carriage return and line feed is one character: no split, the Latin word leads.
        {u"hello\r\n\u05E9\u05DC\u05D5\u05DD", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatMetaLayout::lastParagraphIsRTL(QStringView(c.text)), c.expected)
            << QString::fromUtf16(c.text).toStdString();
}
