/*
 * Checks the layout arithmetic for a strip of call links (self, server, column of peers) and for a
 * related diagram of nodes and lines. A strip is built from the peer count alone; its dot and gap
 * sizes then determine the frames, centres and line segments. A report supplies the grades that
 * colour, dash or break those lines, so the later tests take one grade at a time and follow it
 * through line, ring, badge, opacity and colour. The tests share no state, and expected values are
 * written out as plain numbers, so a changed constant in the geometry shows up here as a failed
 * row.
 */
#include "CallScreen/LinkStripGeometry.h"

#include <gtest/gtest.h>


using namespace qelt;
using namespace qelt::CallUI;

namespace {

void expectRect(const Rect& actual, double x, double y, double w, double h)
{
    EXPECT_NEAR(actual.x, x, 1e-9);
    EXPECT_NEAR(actual.y, y, 1e-9);
    EXPECT_NEAR(actual.width, w, 1e-9);
    EXPECT_NEAR(actual.height, h, 1e-9);
}

} // namespace

TEST(LinkStripGeometry, SizesFollowTheNumberOfParticipants)
{
    // The column is peers * dot + (peers - 1) * gap: two peers give 2 * 20 + 6 = 46, six give 6 *
    // 8 + 5 * 1.6 = 56, ten give 10 * 8 + 9 * 1 = 89. With no peers the column is 0 but the height
    // stays at one dot, 20. The stroke is 0.15 of the dot in these rows, while the ring of the
    // small dots stops at 1 instead of shrinking in proportion to 0.6.
    struct Row {
        qint64 peers;
        double dot, gap, column, height, totalHeight, stroke, ring;
    };
    const Row rows[] = {
        {0, 20, 0, 0, 20, 29, 3, 1.5},
        {1, 20, 0, 20, 20, 29, 3, 1.5},
        {2, 20, 6, 46, 46, 54, 3, 1.5},
        {6, 8, 1.6, 56, 56, 64, 1.2, 1},
        {10, 8, 1, 89, 89, 97, 1.2, 1},
    };
    for (const auto& row : rows) {
        const auto strip = LinkStripGeometry::make(row.peers);
        EXPECT_NEAR(strip.dot, row.dot, 1e-9) << row.peers;
        EXPECT_NEAR(strip.gap, row.gap, 1e-9) << row.peers;
        EXPECT_NEAR(strip.column(), row.column, 1e-9) << row.peers;
        EXPECT_NEAR(strip.height(), row.height, 1e-9) << row.peers;
        EXPECT_NEAR(strip.totalHeight(), row.totalHeight, 1e-9) << row.peers;
        EXPECT_NEAR(strip.stroke(), row.stroke, 1e-9) << row.peers;
        EXPECT_NEAR(strip.ring(), row.ring, 1e-9) << row.peers;
    }
}

TEST(LinkStripGeometry, FramesAndCentres)
{
    const auto one = LinkStripGeometry::make(1);
    // Positions add up from the left: self takes 20, a leg of 34 puts the server at 54, and
    // another dot and leg put the peers at 54 + 20 + 34 = 108.
    EXPECT_EQ(one.leg(), 34);
    EXPECT_EQ(one.serverLeft(), 54);
    EXPECT_EQ(one.peersLeft(), 108);
    expectRect(one.serverFrame(), 54, 0, 20, 20);
    expectRect(one.selfFrame(), 0, 0, 20, 20);
    EXPECT_EQ(one.ringWidth(LinkGrade::broken), 1.5 * 1.35);
    EXPECT_EQ(one.ringWidth(LinkGrade::weak), 1.5);

    const auto two = LinkStripGeometry::make(2);
    // Centres are one dot plus one gap apart: 10, then 10 + 26 = 36. Self is centred on the
    // column, so its top is (46 - 20) / 2 = 13.
    EXPECT_EQ(two.centerOf(0), 10);
    EXPECT_EQ(two.centerOf(1), 36);
    expectRect(two.peerFrame(1), 108, 26, 20, 20);
    expectRect(two.selfFrame(), 0, 13, 20, 20);

    // The server frame is as tall as the column, so without peers it collapses to height 0, placed
    // at the middle of the 20 high strip.
    const auto none = LinkStripGeometry::make(0);
    expectRect(none.serverFrame(), 54, 10, 20, 0);
}

TEST(LinkStripGeometry, SegmentsRunIntoTheServerCentreOnlyWhileItIsIdle)
{
    const auto strip = LinkStripGeometry::make(2);
    CallLinkReport report;
    report.signalNear = LinkGrade::weak;
    // The two grades of a node differ on purpose: the segments below carry the second one, so
    // mixing them up would show as good.
    report.nodes = {PeerNode{{}, {}, LinkGrade::good, LinkGrade::broken},
                    PeerNode{{}, {}, LinkGrade::good, LinkGrade::ringing}};

    const auto busy = strip.segments(report);
    ASSERT_EQ(busy.size(), 3u);
    // The first segment joins self to the server at half height, 46 / 2 = 23, and ends at the
    // server's left edge, 54. Peer segments start at its right edge, 54 + 20 = 74. The two flags
    // mark which end fades, and here it is the end at the server.
    EXPECT_EQ(busy[0], (LineSegment{20, 54, 23, LinkGrade::weak, false, true}));
    EXPECT_EQ(busy[1], (LineSegment{74, 108, 10, LinkGrade::broken, true, false}));
    EXPECT_EQ(busy[2], (LineSegment{74, 108, 36, LinkGrade::ringing, true, false}));

    report.serverIdle = true;
    const auto idle = strip.segments(report);
    // An idle server lets the lines run to its centre, 54 + 10 = 64, from both sides.
    EXPECT_EQ(idle[0].x1, 64);
    EXPECT_EQ(idle[1].x0, 64);
    EXPECT_EQ(idle[2].x0, 64);
}

TEST(LineSegment, FadesDashesAndBreaks)
{
    // A line from 20 to 80 breaks around its middle, 50, leaving 9 free on either side: 41 and 59.
    // The start flag is set, so the first of the four alphas drops to 0.28.
    const LineSegment broken{20, 80, 0, LinkGrade::broken, true, false};
    const auto gap = broken.breakGeometry(2);
    ASSERT_TRUE(gap);
    EXPECT_NEAR(gap->leftEnd, 41, 1e-9);
    EXPECT_NEAR(gap->rightStart, 59, 1e-9);
    EXPECT_NEAR(gap->mid, 50, 1e-9);
    EXPECT_NEAR(gap->crossRadius, 5.76, 1e-9);
    EXPECT_NEAR(gap->crossWidth, 1.4, 1e-9);
    EXPECT_EQ(broken.fadeAlphas(), (std::array<double, 4>{0.28, 1, 1, 1}));

    // No break is given for a line of zero length, nor for a grade other than broken, here weak.
    EXPECT_FALSE((LineSegment{50, 50, 0, LinkGrade::broken}).breakGeometry(2));
    EXPECT_FALSE((LineSegment{20, 80, 0, LinkGrade::weak}).breakGeometry(2));

    struct Row {
        LinkGrade grade;
        std::optional<Dash> line;
        double width;
        std::optional<Dash> ring;
        std::optional<DiagramLayout::Badge> badge;
        double opacity;
    };
    using DiagramLayout::Badge;
    const Row rows[] = {
        {LinkGrade::unknown, Dash{0.7, 2.4}, 1.7, Dash{0.7, 2}, Badge::question, 0.45},
        {LinkGrade::good, std::nullopt, 2, std::nullopt, std::nullopt, 1},
        {LinkGrade::ringing, Dash{4.4, 2.8}, 2, Dash{2.5, 1.6}, Badge::bell, 1},
        {LinkGrade::weak, Dash{2.6, 2.4}, 2, Dash{2.7, 2}, Badge::exclamation, 1},
        {LinkGrade::broken, std::nullopt, 2, Dash{4, 3}, Badge::cross, 1},
    };
    for (const auto& row : rows) {
        const LineSegment line{0, 10, 0, row.grade};
        const auto dash = line.dash(2);
        // Asserted rather than expected, because the comparison below dereferences the row's value
        // whenever the line has a dash.
        ASSERT_EQ(dash.has_value(), row.line.has_value()) << rawValue(row.grade).toStdString();
        if (dash) {
            EXPECT_NEAR(dash->on, row.line->on, 1e-9);
            EXPECT_NEAR(dash->off, row.line->off, 1e-9);
        }
        EXPECT_NEAR(line.lineWidth(2), row.width, 1e-9);
        const auto ring = ringDash(row.grade, 1);
        ASSERT_EQ(ring.has_value(), row.ring.has_value());
        if (ring) {
            EXPECT_EQ(*ring, *row.ring);
        }
        EXPECT_EQ(DiagramLayout::badge(row.grade), row.badge);
        EXPECT_EQ(DiagramLayout::lineOpacity(row.grade), row.opacity);
    }
}

TEST(LinkColors, GradeColoursAndTintedNodes)
{
    EXPECT_EQ(LinkColors::of(LinkGrade::good), RGBAColor::fromBytes(0x4C, 0xC3, 0x8A));
    EXPECT_EQ(LinkColors::of(LinkGrade::broken), RGBAColor::fromBytes(0xE5, 0x53, 0x4B));
    EXPECT_EQ(LinkColors::nodeFillFor(LinkGrade::good, RGBAColor::white()), LinkColors::nodeFill);
    const RGBAColor tinted = LinkColors::nodeFillFor(LinkGrade::broken, RGBAColor::white());
    // The tint mixes 18 percent of the given colour into the fill. White has red 1, which is why
    // the second term is plain 0.18.
    EXPECT_NEAR(tinted.r, LinkColors::nodeFill.r * 0.82 + 0.18, 1e-9);
    EXPECT_EQ(tinted.a, 1);

    EXPECT_EQ(grade(NetGlyph::none), LinkGrade::broken);
    EXPECT_EQ(grade(NetGlyph::other), LinkGrade::good);
    EXPECT_EQ(grade(NetGlyph::unknown), LinkGrade::unknown);
}

TEST(DiagramLayout, NodeSizesAndCardHeights)
{
    EXPECT_EQ(DiagramLayout::nodeWidth(300, 3), 74);
    // The result is 140 / 3, so 60 of the 200 is not shared out. The same sum for 300 gives 80,
    // which is capped at 74; a count of 0 also gives 74 without dividing, and 40 is the lower
    // bound.
    EXPECT_NEAR(DiagramLayout::nodeWidth(200, 3), 46.666666666666664, 1e-9);
    EXPECT_EQ(DiagramLayout::nodeWidth(100, 0), 74);
    EXPECT_EQ(DiagramLayout::nodeWidth(10, 1), 40);
    EXPECT_EQ(DiagramLayout::lineTop(40), 6);
    EXPECT_EQ(DiagramLayout::lineTop(20), 0);
    EXPECT_EQ(DiagramLayout::lineTop(60), 14);
    EXPECT_EQ(DiagramLayout::circle(60), 52);
    EXPECT_EQ(DiagramLayout::circle(40), 36);
    EXPECT_EQ(DiagramLayout::maxHeight(700, true, false), 520);
    // The limit here is 500 - 16 = 484, and setting the last flag takes off another 80. Results
    // stay between 140 and 520 in these cases.
    EXPECT_EQ(DiagramLayout::maxHeight(500, true, false), 484);
    EXPECT_EQ(DiagramLayout::maxHeight(500, true, true), 404);
    EXPECT_EQ(DiagramLayout::maxHeight(200, false, false), 140);
    EXPECT_EQ(DiagramLayout::maxHeight(300), 204);
}
