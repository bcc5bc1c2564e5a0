/*
 * Checks the strip on three levels: the colours worked out from a report, the canvas painted from
 * them, and the widget that fades between reports and takes clicks. ColorVector::of turns a report
 * into a flat list of colour components, and paintCanvas draws from the report and that list
 * without needing a widget. The canvas tests probe single pixels or runs of ink at fixed
 * coordinates of a canvas 128 wide. The fading test sets its own animation clock, so that it can
 * switch on reduced motion without touching a shared one.
 */
#include "CallViews/CallAnimationClock.h"

#include "TransparentShot.h"
#include "CallViews/LinkStripView.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QSemaphore>
#include <QtCore/QThreadPool>
#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace qelt;

namespace {

// All grades default to good, so a test names just those that depart from it. The network is wifi
// unless a test changes it afterwards, which matters for the network glyph's own fade.
CallLinkReport report(std::vector<PeerNode> nodes, LinkGrade self = LinkGrade::good, LinkGrade server = LinkGrade::good,
                      LinkGrade near = LinkGrade::good)
{
    CallLinkReport r;
    r.nodes = std::move(nodes);
    r.selfGrade = self;
    r.serverGrade = server;
    r.signalNear = near;
    r.net = NetKind::wifi;
    r.signalNote = QStringLiteral("Связь хорошая");
    return r;
}

// dot grades the participant's circle and line its link to the server; the two are independent.
// The name is the same for all, and only the badge differs.
PeerNode node(QString badge, LinkGrade dot = LinkGrade::good, LinkGrade line = LinkGrade::good)
{
    return PeerNode{std::move(badge), QStringLiteral("Анна"), dot, line};
}

QImage canvas(const CallLinkReport& r)
{
    // The height follows from the number of participants and is rounded up, so a fractional last
    // row is not cut off. The colours are the report's final ones, with no fade under way.
    const auto g = CallUI::LinkStripGeometry::make(qint64(r.nodes.size()));
    QImage image(128, int(std::ceil(g.height())), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LinkStripView::paintCanvas(painter, r, ColorVector::of(r));
    return image;
}

QImage shot(QWidget& widget)
{
    return test::transparentShot(widget);
}

// Clears the current clock before the member is destroyed. It belongs above the strip in a test,
// so that the strip goes first.
struct ClockRig {
    CallAnimationClock clock;
    ClockRig() { CallAnimationClock::setCurrent(&clock); }
    ~ClockRig() { CallAnimationClock::setCurrent(nullptr); }
};

} // namespace

TEST(ColorVector, SlotsFollowTheLinesThenTheCirclesAndAMissingSlotIsUnknown)
{
    const CallLinkReport r = report({node("А", LinkGrade::weak, LinkGrade::ringing), node("Б", LinkGrade::broken)},
                                    LinkGrade::unknown, LinkGrade::ringing, LinkGrade::weak);
    const ColorVector colors = ColorVector::of(r);
    // Four components to a slot, and 2n + 3 slots for n participants: a line and a circle each,
    // plus the user's line, the user's circle and the server's. Two participants give 7 slots and
    // 28 values.
    ASSERT_EQ(colors.values.size(), 4u * (2 * 2 + 3));
    // In order: the user's line (weak), the lines of А and Б (ringing, good), the user's circle
    // (unknown), the server's (ringing), then the circles of А and Б (weak, broken).
    const LinkGrade slots[] = {LinkGrade::weak,    LinkGrade::ringing, LinkGrade::good,  LinkGrade::unknown,
                               LinkGrade::ringing, LinkGrade::weak,    LinkGrade::broken};
    for (std::size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(colors.slot(i), CallUI::LinkColors::of(slots[i])) << i;
    // The slots run from 0 to 6, so 7 is the first one past the end.
    EXPECT_EQ(colors.slot(7), CallUI::LinkColors::of(LinkGrade::unknown));
    ColorVector partial{{1, 1, 1}};
    EXPECT_EQ(partial.slot(0), CallUI::LinkColors::of(LinkGrade::unknown)) << "three of four values";

    // The result is as long as the longer list. The first list has no third component, so that one
    // is (0 + 1) / 2 = 0.5.
    const ColorVector half = ColorVector::interpolated(ColorVector{{1, 0}}, ColorVector{{0, 1, 1}}, 0.5);
    EXPECT_EQ(half.values, (std::vector<double>{0.5, 0.5, 0.5})) << "a missing component counts as 0";
}

TEST(LinkStripView, SizesForOneAndTenParticipantsAndOnlyTheSpokenLabel)
{
    LinkStripView strip;
    strip.setReport(report({node("А")}));
    // One participant needs less than 44 in height, so the button is held at 44; ten need 10 * 8 +
    // 9 * 1 + 8 = 97 and go beyond it.
    EXPECT_EQ(strip.sizeHint(), QSize(180, 44));
    EXPECT_EQ(strip.accessibleName(), strip.report().spokenLabel());
    std::vector<PeerNode> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(node(QString::number(i)));
    strip.setReport(report(ten));
    EXPECT_EQ(strip.sizeHint(), QSize(180, 89 + 8)) << "ten circles of 8 with gaps of 1";
    QSignalSpy taps(&strip, &QAbstractButton::clicked);
    strip.resize(strip.sizeHint());
    // A point close to the corner, away from the drawing, shows that the clickable area is the
    // widget and not its ink.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(taps.count(), 1) << "the whole rectangle takes clicks";
}

TEST(LinkStripView, AOneToOneCanvasAndABrokenLineWithItsCross)
{
    const QImage good = canvas(report({node("А")}));
    ASSERT_EQ(good.size(), QSize(128, 20));
    // The centres of the user's, the server's and the participant's circles, at half the height of
    // 20.
    for (const int x : {10, 64, 118})
        EXPECT_GT(qAlpha(good.pixel(x, 10)), 200) << "a circle at " << x;
    EXPECT_GT(qAlpha(good.pixel(37, 10)), 150) << "the user's line";
    EXPECT_GT(qAlpha(good.pixel(88, 10)), 150) << "the participant's line";

    const QImage broken = canvas(report({node("А", LinkGrade::good, LinkGrade::broken)}));
    // The cross sits midway between the server and the participant, at (64 + 118) / 2 = 91. The
    // line stops short of it, so x = 88, inked on a good line, is empty here.
    EXPECT_LT(qAlpha(broken.pixel(88, 10)), 60) << "the gap before the cross";
    EXPECT_GT(qAlpha(broken.pixel(91, 10)), 150) << "the cross in the middle";
    EXPECT_GT(qAlpha(broken.pixel(75, 10)), 100) << "the stub near its circle";

    CallLinkReport idle = report({node("А")});
    idle.serverIdle = true;
    const QImage lines = canvas(idle);
    EXPECT_GT(qAlpha(lines.pixel(60, 10)), 150) << "the lines run to the server's centre, over it";
}

// The server's symbol is set in a font of 0.6 of the circle: it takes the box of a glyph of
// that size, as the same symbol painted alone in that box.
TEST(LinkStripView, TheServerSymbolHasTheBoxOfAGlyphOfItsSize)
{
    // Painted four times larger, so that a pixel row is a quarter of a point and small differences
    // in height can be counted.
    constexpr int zoom = 4;
    const auto g = CallUI::LinkStripGeometry::make(1);
    // Rows of the server's column where the symbol's light ink shows over the dark node.
    const auto inkRows = [](const QImage& image) {
        // Counts rows, not pixels: the first light pixel settles a row and the break moves on to
        // the next one.
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 54 * zoom; x < 74 * zoom; ++x) {
                const QRgb p = image.pixel(x, y);
                if (qRed(p) > 120 && qGreen(p) > 120 && qBlue(p) > 120) {
                    ++rows;
                    break;
                }
            }
        return rows;
    };
    QImage drawn(128 * zoom, 20 * zoom, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.scale(zoom, zoom);
        const CallLinkReport r = report({node("А")});
        LinkStripView::paintCanvas(painter, r, ColorVector::of(r));
    }
    QImage alone(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    // Filled with the node's own colour, so that the symbol's edges blend with the same background
    // as on the canvas and pass the same brightness limit.
    alone.fill(kitColor(CallUI::LinkColors::nodeFill));
    {
        QPainter painter(&alone);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(zoom, zoom);
        const double side = KitIcons::boxFor(g.serverIconSize());
        KitIcons::paint(painter, QStringLiteral("server.rack"), QRectF(64 - side / 2, 10 - side / 2, side, side),
                        kitColor(CallUI::LinkColors::nodeContent));
    }
    // The symbol painted alone must be more than 10 points tall, or two nearly empty images could
    // agree. The tolerance of 2 rows below is half a point.
    ASSERT_GT(inkRows(alone), 10 * zoom);
    EXPECT_NEAR(inkRows(drawn), inkRows(alone), 2);
}

TEST(LinkStripView, UnknownAndWeakLinesAreDashedAndAGoodOneIsWhole)
{
    // Runs of ink along the participant's line, between the server and the participant.
    const auto runs = [](LinkGrade line) {
        const QImage image = canvas(report({node("А", LinkGrade::good, line)}));
        int count = 0;
        bool inked = false;
        // From just past the server's circle to short of the participant's, so neither circle
        // counts as a run. A run is counted where ink begins: ink, gap, ink gives 2.
        for (int x = 78; x <= 104; ++x) {
            const bool now = qAlpha(image.pixel(x, 10)) > 60;
            count += now && !inked ? 1 : 0;
            inked = now;
        }
        return count;
    };
    EXPECT_EQ(runs(LinkGrade::good), 1);
    EXPECT_GE(runs(LinkGrade::unknown), 6) << "dotted";
    EXPECT_GE(runs(LinkGrade::weak), 3) << "dashed";
    EXPECT_LT(runs(LinkGrade::weak), runs(LinkGrade::unknown)) << "longer dashes than the dots";
}

TEST(LinkStripView, ADashedCanvasOfTenPaintsWithoutWaitingForQtsThreadPool)
{
    static const LinkGrade mixed[] = {LinkGrade::weak, LinkGrade::broken, LinkGrade::unknown, LinkGrade::ringing};
    std::vector<PeerNode> nodes;
    // The two indexes are one step apart, so a circle and its line differ and each of the four
    // grades appears in both places.
    for (int i = 0; i < 10; ++i)
        nodes.push_back(node(QString(QChar(u'А' + i)), mixed[(i + 1) % 4], mixed[i % 4]));
    const CallLinkReport r = report(nodes, LinkGrade::weak, LinkGrade::good, LinkGrade::unknown);
    const QImage first = canvas(r); // the icons are drawn once, at the first paint

    // Every thread of the pool held: a fill handed to it would wait until the watch lets go.
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    QSemaphore started, release, painted;
    for (int i = 0; i < threads; ++i)
        pool.start([&] {
            started.release();
            release.acquire();
        });
    // Returns once all the blocking tasks are running, so no pool thread is free when the painting
    // starts.
    started.acquire(threads);
    std::atomic<bool> waited = false;
    // Keeps the test from hanging. If the painting has not finished after 10 seconds, this thread
    // notes it and frees the pool so that the painting can go on; if it finishes in time, the pool
    // is freed straight away.
    std::thread watch([&] {
        if (!painted.tryAcquire(1, 10'000))
            waited = true;
        release.release(threads);
    });
    const QImage again = canvas(r);
    painted.release();
    watch.join();
    // The tasks refer to the semaphores on this stack, so they have to end before the function
    // does.
    pool.waitForDone();
    EXPECT_FALSE(waited) << "a fill of the canvas waited for the pool";
    EXPECT_EQ(again, first);
}

TEST(LinkStripView, AGradeChangeFadesButANewNumberOfParticipantsShowsAtOnce)
{
    ClockRig rig;
    LinkStripView strip;
    strip.resize(strip.sizeHint());
    strip.show();
    const CallLinkReport before = report({node("А")});
    strip.setReport(before);
    ASSERT_FALSE(strip.isFading()) << "a new canvas";
    const CallLinkReport worse = report({node("А", LinkGrade::broken)});
    strip.setReport(worse);
    EXPECT_TRUE(strip.isFading());
    // Read right after the change, while the fade has yet to reach the new colours.
    EXPECT_NE(strip.shownColors(), ColorVector::of(worse));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip.isFading(); }));
    EXPECT_EQ(strip.shownColors(), ColorVector::of(worse));

    // One participant has 5 slots and two have 7, so the same index would mean different things in
    // the two lists and a blend would mix lines with circles.
    strip.setReport(report({node("А"), node("Б", LinkGrade::weak)}));
    EXPECT_FALSE(strip.isFading()) << "lists of two lengths are never mixed";
    EXPECT_EQ(strip.shownColors(), ColorVector::of(strip.report()));

    // The network glyph is no part of the canvas: it cross-fades even as the canvas is replaced.
    CallLinkReport offline = report({node("А"), node("Б", LinkGrade::weak), node("В")});
    offline.net = NetKind::none;
    // isFading() covers the glyph as well as the canvas, so it can be true while the colours
    // already stand at their final values.
    strip.setReport(offline);
    EXPECT_TRUE(strip.isFading()) << "the glyph fades";
    EXPECT_EQ(strip.shownColors(), ColorVector::of(offline)) << "the new canvas shows its colours at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !strip.isFading(); }));

    // The next report also brings the network back from none to wifi, so this covers the glyph's
    // fade along with the canvas.
    rig.clock.setReduceMotion(true);
    strip.setReport(report({node("А", LinkGrade::broken), node("Б")}));
    EXPECT_FALSE(strip.isFading()) << "reduce motion";
    EXPECT_EQ(strip.shownColors(), ColorVector::of(strip.report()));
}

TEST(LinkStripView, TheOpenDiagramLaysAFaintHighlightBehindTheStrip)
{
    LinkStripView strip;
    strip.setReport(report({node("А")}));
    strip.resize(strip.sizeHint());
    // A point at half height near the left edge, where the strip draws nothing of its own, so any
    // alpha there comes from the highlight.
    EXPECT_EQ(qAlpha(shot(strip).pixel(6, 22)), 0);
    strip.setOpen(true);
    EXPECT_NEAR(qAlpha(shot(strip).pixel(6, 22)), int(0.1 * 255), 3);
    strip.setDown(true);
    // About 15, against 25 when not pressed. The tolerance of 3 keeps the two apart: 18 at most
    // here, 22 at least there.
    EXPECT_NEAR(qAlpha(shot(strip).pixel(6, 22)), int(0.1 * 0.6 * 255), 3) << "pressed, it dims";
}

// The highlight lies behind the padded label (21 + 4 + 4 high for one participant), not
// behind the whole 44 of the button.
TEST(LinkStripView, TheHighlightCoversThePaddedLabelOnly)
{
    LinkStripView strip;
    strip.setReport(report({node("А")}));
    strip.setOpen(true);
    strip.resize(strip.sizeHint());
    ASSERT_EQ(strip.height(), 44);
    // The padded label is 29 high and centred in 44, so it runs from 7.5 to 36.5. Rows 4 and 40
    // lie outside it, and row 10 falls in its upper padding, clear of the drawing.
    const QImage picture = shot(strip);
    EXPECT_EQ(qAlpha(picture.pixel(20, 4)), 0) << "above the label";
    EXPECT_EQ(qAlpha(picture.pixel(20, 40)), 0) << "below the label";
    EXPECT_NEAR(qAlpha(picture.pixel(20, 10)), int(0.1 * 255), 3) << "behind the label";
}
