/*
 * Drives a real FormalTreeCanvasView with small made-up trees and checks what it places, draws,
 * caches and reports. People and relations go through FormalTreeLayout::compute into updateLayout,
 * and the tests then read back nodes, card bitmaps, line layers, menus and accessible items.
 * Zooming goes through the canvas's driver; sharpening waits for a settle, which a test brings
 * about by advancing a hand-driven clock or by calling didSettle itself. The canvas keeps its
 * nodes in an order of its own, so a person is looked up by id wherever the index matters.
 */
#include "TreeCanvas/FormalTreeCanvasView.h"

#include "Harness/AccessibleTree.h"
#include "ManualZoomClock.h"
#include "TreeCanvas/TreeCanvasItems.h"
#include "TreeCanvas/TreeZoomControls.h"
#include "Trees/TreeText.h"
#include "SoftShadowRows.h"

#include <QtGui/QImage>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace qelt {

namespace {

// The surname comes before the first name, and since all three arguments are strings, a swapped
// pair still compiles. userId stays unset, so the card has no badge unless a test sets one.
TreePerson person(const QString& id, const QString& last, const QString& first)
{
    TreePerson p;
    p.id = id;
    p.lastName = last;
    p.firstName = first;
    return p;
}

// A couple and their `children` children.
FamilyTree family(int children, bool strangerSpouse = false)
{
    FamilyTree tree;
    tree.persons = {person(QStringLiteral("p1"), QStringLiteral("Петров"), QStringLiteral("Иван")),
                    person(QStringLiteral("p2"), QStringLiteral("Петрова"), QStringLiteral("Мария"))};
    // The ids matter to the callers: p1 and p2 are the couple, c0, c1 and so on their children,
    // and tests find cards by them.
    tree.relations.push_back({QStringLiteral("r0"), QStringLiteral("spouse"), QStringLiteral("p1"), QStringLiteral("p2")});
    // A relation whose other end is not among the persons: it must add neither a card nor an
    // accessible item.
    if (strangerSpouse)
        tree.relations.push_back({QStringLiteral("rx"), QStringLiteral("spouse"), QStringLiteral("p1"), QStringLiteral("nobody")});
    for (int i = 0; i < children; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        tree.persons.push_back(person(id, QStringLiteral("Петров"), QStringLiteral("Сын %1").arg(i)));
        // Only p1 is linked as a parent; p2 belongs to the family through the spouse relation
        // alone.
        tree.relations.push_back({QStringLiteral("a%1").arg(i), QStringLiteral("parent"), QStringLiteral("p1"), id});
    }
    return tree;
}

// A shown canvas of 900 × 600 with its own clock and a record of the ids tapped. Tests that need
// another size resize it themselves, before the first layout if the opening zoom matters.
struct Fixture {
    // Declared before the canvas, which is given its address: members are destroyed in reverse
    // order, so the clock outlives the canvas.
    test::ManualZoomClock clock;
    FormalTreeCanvasView canvas{nullptr, &clock};
    KitColors colors = KitColors::fromPalette(Palette::lightDefault());
    std::vector<QString> taps;
    Fixture()
    {
        // The callback holds this Fixture's address, so a Fixture has to stay where it was built.
        canvas.onTap = [this](const TreePerson& p) { taps.push_back(p.id); };
        canvas.resize(900, 600);
        canvas.show();
    }
};

} // namespace

TEST(FormalTreeCanvasView, PlacesTheCornerOnceAndKeepsBitmapsOfAnEqualLayout)
{
    Fixture f;
    // Until a layout arrives there are no bounds at all, rather than an empty rectangle.
    EXPECT_FALSE(f.canvas.contentBounds());
    const FormalTreeLayout layout = FormalTreeLayout::compute(family(3));
    f.canvas.updateLayout(layout, f.colors);
    EXPECT_EQ(f.canvas.contentBounds(), QRectF(QPointF(300, 300), layout.canvasSize));
    // The couple and three children: 2 + 3.
    EXPECT_EQ(f.canvas.nodes().size(), 5u);
    for (size_t i = 1; i < f.canvas.nodes().size(); ++i) // sorted by rows, then columns
        EXPECT_LE(f.canvas.nodes()[i - 1].pos.y(), f.canvas.nodes()[i].pos.y());
    // A QImage's cache key changes with its contents, so an equal key later means the very same
    // bitmap. The null image's key serves to show that the card has been drawn at all.
    const qint64 first = f.canvas.cardImage(0).cacheKey();
    EXPECT_NE(first, QImage().cacheKey());
    const int renders = f.canvas.renderCount();
    // The layout is computed afresh, so it is equal in value but a different object: the bitmaps
    // may be kept only by comparing contents.
    f.canvas.updateLayout(FormalTreeLayout::compute(family(3)), f.colors);
    EXPECT_EQ(f.canvas.cardImage(0).cacheKey(), first);
    EXPECT_EQ(f.canvas.renderCount(), renders);

    KitColors dark = KitColors::fromPalette(Palette::lightDefault());
    // One changed colour is enough to make the drawn cards stale, though the people and their
    // places are the same.
    dark.palette.card = RGBAColor{0.1, 0.1, 0.1, 1};
    f.canvas.updateLayout(FormalTreeLayout::compute(family(3)), dark); // new colours: every card again
    EXPECT_GT(f.canvas.renderCount(), renders);
}

TEST(FormalTreeCanvasView, ParentLinesTakeThePrimaryColourAndSpouseLinesTheSecondOfEveryPalette)
{
    Fixture f;
    for (const Palette* palette : {&Palette::lightDefault(), &Palette::darkDefault()}) {
        // Both palettes go through the same canvas, so the second round also shows that the pens
        // are replaced when the layout is unchanged and only the colours differ.
        f.canvas.updateLayout(FormalTreeLayout::compute(family(2)), KitColors::fromPalette(*palette));
        const auto& layers = f.canvas.displayList().layers;
        EXPECT_EQ(layers[FormalTreeCanvasView::parents].pen.color(), kitColor(palette->primary.withAlpha(0.55)));
        EXPECT_EQ(layers[FormalTreeCanvasView::spouses].pen.color(), kitColor(palette->secondary.withAlpha(0.8)));
        // Elbows end round and turn square; spouse lines end flat.
        EXPECT_EQ(layers[FormalTreeCanvasView::parents].pen.capStyle(), Qt::RoundCap);
        EXPECT_EQ(layers[FormalTreeCanvasView::parents].pen.joinStyle(), Qt::MiterJoin);
        EXPECT_EQ(layers[FormalTreeCanvasView::spouses].pen.capStyle(), Qt::FlatCap);
    }
}

TEST(FormalTreeCanvasView, AMovedPersonTakesItsBitmapAlongAndItsCardFollowsTheLines)
{
    Fixture f;
    f.canvas.updateLayout(FormalTreeLayout::compute(family(3)), f.colors);
    FormalTreeLayout moved = FormalTreeLayout::compute(family(3));
    // Only the place changes, 20 points to the right; the person's details, which the bitmap
    // shows, stay as they were.
    moved.nodes[QStringLiteral("c0")].pos += QPointF(20, 0);
    const int renders = f.canvas.renderCount();
    f.canvas.updateLayout(moved, f.colors);
    EXPECT_EQ(f.canvas.renderCount(), renders); // no card drawn twice for a move
    // Looked up by id, because the canvas sorts its nodes and c0's index is not known here.
    for (size_t i = 0; i < f.canvas.nodes().size(); ++i) {
        if (f.canvas.nodes()[i].person.id == QStringLiteral("c0")) {
            EXPECT_EQ(f.canvas.nodes()[i].pos, moved.nodes[QStringLiteral("c0")].pos);
        }
    }
}

TEST(FormalTreeCanvasView, BitmapsSharpenOnlyAtTheSettleAndNeverGoDown)
{
    Fixture f;
    f.canvas.updateLayout(FormalTreeLayout::compute(family(2)), f.colors);
    EXPECT_EQ(f.canvas.shownBuckets()[0], 1.0);
    // While the zoom is still moving the old bitmap is kept and merely scaled. Once motionSettle
    // has passed on the clock, the zoom of 2.2 is rounded up to the 2.5 bucket.
    f.canvas.driver().magnify(2.2, QPointF(100, 100));
    EXPECT_EQ(f.canvas.shownBuckets()[0], 1.0);
    f.clock.advance(TreeZoomDriver::motionSettle);
    EXPECT_EQ(f.canvas.shownBuckets()[0], 2.5);
    // By itself 0.6 would need no more than bucket 1, but the sharper bitmap already made is kept.
    // The settle is called directly here, without the clock.
    f.canvas.driver().zoomTo(0.6, QPointF(300, 300), QPointF(0, 0));
    f.canvas.didSettle();
    EXPECT_EQ(f.canvas.shownBuckets()[0], 2.5);
    // The zoom is rounded up to the next step, so a bitmap is not stretched: 0.31 still gets 0.5,
    // while 0.51 already needs 1.
    const std::pair<double, double> buckets[] = {{0.3, 0.5}, {0.31, 0.5}, {0.51, 1}, {2.01, 2.5}};
    for (const auto& [zoom, bucket] : buckets)
        EXPECT_EQ(FormalTreeCanvasView::renderBucket(zoom), bucket);
    // A card is 132 × 70 at the bucket times the scale, with its shadow's margin around it.
    const QImage half = f.canvas.renderCardImage(0, 0.5);
    // The scale has a floor of 0.5. At this bucket a backing scale of 2 gives 1 and a backing
    // scale of 1 gives 0.5, so the floor is just reached there.
    const double s = std::max(0.5, f.canvas.backingScale() * 0.5);
    EXPECT_EQ(half.width(), int(std::ceil((132 + 2 * FormalTreeCanvasView::shadowMargin) * s)));
}

// A card's shadow is soft, black at 0.16 blurred 2 and one point down: under the card's
// middle it fades with every row to nothing inside the margin, never past 0.16, and above
// the card less of it shows than below.
TEST(FormalTreeCanvasView, ACardCastsASoftShadowOnePointDown)
{
    Fixture f;
    f.canvas.updateLayout(FormalTreeLayout::compute(family(2)), f.colors);
    for (const double bucket : {1.0, 2.5}) {
        SCOPED_TRACE(bucket);
        const QImage card = f.canvas.renderCardImage(0, bucket);
        const double s = std::max(0.5, f.canvas.backingScale() * bucket);
        const double margin = FormalTreeCanvasView::shadowMargin;
        // The middle column is far from the rounded ends of the shadow, so its alpha changes with
        // the row alone.
        const int x = card.width() / 2;
        std::vector<int> below;
        // Starts at the first whole row under the card, which ends 70 points below the top margin.
        // Rounding up leaves out a row the card itself partly covers, whose alpha would be far
        // higher than the shadow's.
        for (int y = int(std::ceil((margin + 70) * s)); y < card.height(); ++y)
            below.push_back(qAlpha(card.pixel(x, y)));
        ASSERT_GE(below.size(), 4u);
        // 255 × 0.16 is 40.8, so the first row may reach 41 at most. The lower limit after it
        // makes sure that there is a shadow to measure.
        EXPECT_LE(below.front(), int(std::lround(255 * 0.16)));
        EXPECT_GT(below.front(), 5);
        qelt::test::expectFadesRowByRow(below);
        // The last whole row above the card. With the shadow moved one point down, it must be
        // fainter than the first row below.
        EXPECT_LT(qAlpha(card.pixel(x, int(std::floor(margin * s)) - 1)), below.front());
    }
}

TEST(FormalTreeCanvasView, SpouseLinesAreDrawnOnlyWhereTheyCrossTheView)
{
    // Forty couples side by side, far wider than the view, one of them linked to nobody.
    FamilyTree tree;
    for (int i = 0; i < 40; ++i) {
        const QString a = QStringLiteral("a%1").arg(i), b = QStringLiteral("b%1").arg(i);
        tree.persons.push_back(person(a, QStringLiteral("Петров"), QStringLiteral("Муж %1").arg(i)));
        tree.persons.push_back(person(b, QStringLiteral("Петрова"), QStringLiteral("Жена %1").arg(i)));
        tree.relations.push_back({QStringLiteral("s%1").arg(i), QStringLiteral("spouse"), a, b});
    }
    // The link to nobody has no second card to reach, so it must draw no line. It hangs on a0, at
    // the left end, where an extra line would upset the count of the first view.
    tree.relations.push_back({QStringLiteral("sx"), QStringLiteral("spouse"), QStringLiteral("a0"), QStringLiteral("nobody")});
    const FormalTreeLayout layout = FormalTreeLayout::compute(tree);
    Fixture f;
    f.canvas.updateLayout(layout, f.colors);
    const double m = FormalTreeLayout::boundaryMargin;
    // The canvas draws a little past its edges, so the same growth is applied here before deciding
    // which lines count as crossing.
    const QRectF visible = QRectF(f.canvas.rect()).adjusted(-FormalTreeCanvasView::visibleGrow,
                                                            -FormalTreeCanvasView::visibleGrow,
                                                            FormalTreeCanvasView::visibleGrow,
                                                            FormalTreeCanvasView::visibleGrow);
    // A node's position is relative to the layout's corner. Adding the margin and half a card
    // gives the card's centre in content coordinates, where the spouse line's end is expected.
    const QPointF centre(m + FormalTreeLayout::nodeW / 2, m + FormalTreeLayout::nodeH / 2);
    const struct {
        const char* name;
        double zoom;
        QPointF content;
    } views[] = {
        {"the left end", 1.0, QPointF(m, m)},
        {"the middle, zoomed in", 2.5, QPointF(m + layout.canvasSize.width() / 2, m + 20)},
        {"the right end, zoomed out", 0.5, QPointF(m + layout.canvasSize.width(), m)},
        {"below the tree", 1.0, QPointF(m, m + layout.canvasSize.height() + 2000)},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        f.canvas.driver().zoomTo(v.zoom, v.content, QPointF(0, 0));
        f.canvas.didSettle();
        // Read back rather than taken from the table, since the driver limits how far the offset
        // can go. A content point is then on screen at point × zoom − offset: 400 at zoom 0.5 with
        // an offset of 50 lands at 150.
        const double zoom = f.canvas.driver().zoom();
        const QPointF offset = f.canvas.driver().offset();
        int crossing = 0;
        for (int i = 0; i < 40; ++i) {
            const QPointF a = (layout.nodes[QStringLiteral("a%1").arg(i)].pos + centre) * zoom - offset;
            const QPointF b = (layout.nodes[QStringLiteral("b%1").arg(i)].pos + centre) * zoom - offset;
            // Partners in one row give a rectangle of no height, and QRectF::intersects is false
            // for such a one, hence the 4 points around it. It is normalized first, because with b
            // left of a the same adjustment would shrink the width.
            if (QRectF(a, b).normalized().adjusted(-4, -4, 4, 4).intersects(visible))
                ++crossing;
        }
        const std::vector<QPainterPath>& drawn = f.canvas.displayList().layers[FormalTreeCanvasView::spouses].paths;
        EXPECT_EQ(int(drawn.size()), crossing);
        // Guards against a canvas that draws all forty lines in a view wide enough to make the
        // counts agree.
        EXPECT_LT(drawn.size(), 40u);
        for (const QPainterPath& path : drawn)
            EXPECT_TRUE(path.boundingRect().adjusted(-4, -4, 4, 4).intersects(visible));
    }
}

// The demo's family of twelve over four generations, as the family's server keeps it.
FamilyTree demoFamily()
{
    // The generations hold 2, 4, 4 and 2 people: f1 and f2; f3, f4, f11 and f12; f5 to f8; f9 and
    // f10. The names are all alike, as only the shape of the tree matters.
    FamilyTree tree;
    for (const char* id : {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12"})
        tree.persons.push_back(person(QString::fromLatin1(id), QStringLiteral("Петрова"), QStringLiteral("Анна")));
    // Kind, from, to. Unlike in family(), a child here is linked to both parents.
    const char* links[][3] = {{"spouse", "f1", "f2"}, {"parent", "f1", "f3"},  {"parent", "f2", "f3"},
                              {"spouse", "f3", "f4"}, {"parent", "f3", "f5"},  {"parent", "f4", "f5"},
                              {"parent", "f3", "f6"}, {"parent", "f4", "f6"},  {"spouse", "f5", "f7"},
                              {"spouse", "f6", "f8"}, {"parent", "f5", "f9"},  {"parent", "f7", "f9"},
                              {"parent", "f6", "f10"}, {"parent", "f8", "f10"}, {"parent", "f1", "f11"},
                              {"parent", "f2", "f11"}, {"spouse", "f11", "f12"}};
    // Raised before use, so the relations are numbered r1 to r17.
    int n = 0;
    for (const auto& l : links)
        tree.relations.push_back({QStringLiteral("r%1").arg(++n), QString::fromLatin1(l[0]), QString::fromLatin1(l[1]),
                                  QString::fromLatin1(l[2])});
    return tree;
}

// A tree larger than the view opens whole, as "Вписать" shows it; one that fits opens at full size.
TEST(FormalTreeCanvasView, ATreeLargerThanTheViewOpensWholeAsTheFitShowsIt)
{
    Fixture f;
    // Resized before the first layout, because the opening zoom is chosen once, from the size the
    // view has then.
    f.canvas.resize(700, 500);
    f.canvas.updateLayout(FormalTreeLayout::compute(demoFamily()), f.colors);
    const double opened = f.canvas.driver().zoom();
    EXPECT_LT(opened, 1);
    EXPECT_GT(opened, 0.5); // readable, not a speck
    const QRectF view(0, 0, 700, 500);
    for (size_t i = 0; i < f.canvas.nodes().size(); ++i)
        EXPECT_TRUE(view.contains(f.canvas.screenRects()[i])) << i;
    // The fit button lands on the same picture.
    f.canvas.driver().zoomTo(2, QPointF(300, 300), QPointF(0, 0));
    // The same padding as the fit button uses; with another one the two zooms would differ.
    f.canvas.driver().fit(*f.canvas.contentBounds(), TreeZoomControls::fitPadding);
    // The clock is moved on before the zoom is read, so that a fit spread over time has reached
    // its end.
    f.clock.advance(1);
    EXPECT_NEAR(f.canvas.driver().zoom(), opened, 1e-9);
    // Placed once: a new layout keeps what the user chose.
    f.canvas.driver().zoomTo(1.5, QPointF(300, 300), QPointF(0, 0));
    f.canvas.updateLayout(FormalTreeLayout::compute(demoFamily()), f.colors);
    EXPECT_EQ(f.canvas.driver().zoom(), 1.5);
}

// The card bitmap is an image of one pixel per card point: its names are measured there, not on
// the screen, whose larger measure cut them after three or four letters.
TEST(FormalTreeCanvasView, ACardsNamesAreCutOnlyWhenTheyDoNotFit)
{
    QImage bitmap(264, 140, QImage::Format_ARGB32_Premultiplied);
    // 2835 dots a metre × 0.0254 is about 72 dots an inch, where a font point is one pixel: 12.5
    // points measure as 12.5 pixels. It has to be set before the metrics below are made from the
    // bitmap.
    bitmap.setDotsPerMeterX(2835);
    bitmap.setDotsPerMeterY(2835);
    // Each line keeps its size (12.5 bold, 12 regular) and, when it does not fit its room
    // (69 points, 55 beside the badge), loses its end as that font sets it on the bitmap.
    QFont bold;
    bold.setPointSizeF(12.5);
    bold.setWeight(QFont::Bold);
    QFont regular;
    regular.setPointSizeF(12);
    const QFontMetricsF lastMetrics(bold, &bitmap);
    const QFontMetricsF firstMetrics(regular, &bitmap);
    const double wide = 122.5 - 53.5;
    const double beside = wide - 14;
    // A surname just too long for the room, which a fifth smaller would fit.
    QString justOver = QStringLiteral("Ки");
    // Stops at the first length over the room, so the surname is too long by less than one letter.
    while (lastMetrics.horizontalAdvance(justOver) <= wide)
        justOver += QStringLiteral("и");
    // Makes the case telling: set a fifth smaller the surname would fit whole, so a card that
    // shrank its text instead of cutting it would fail below.
    ASSERT_LT(lastMetrics.horizontalAdvance(justOver) * 0.8, wide);
    // The flag cut speaks of the surname only; the first name is compared with its elided form in
    // either case.
    struct Case {
        const char* name;
        QString last, first;
        bool linked;
        bool cut;
    };
    const Case cases[] = {
        {"a short surname beside the badge", QStringLiteral("Ли"), QStringLiteral("Анна"), true, false},
        {"a patronymic-long first name", QStringLiteral("Петров"), QStringLiteral("Дмитрий"), true, false},
        {"a surname just past its room", justOver, QStringLiteral("Ян"), false, true},
        {"a surname past the card", QStringLiteral("Верхнеднепровский-Оболенский"), QStringLiteral("Константин"), false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreePerson p = person(QStringLiteral("x"), c.last, c.first);
        if (c.linked)
            p.userId = QStringLiteral("u1");
        const double room = c.linked ? beside : wide;
        const QStringList lines = FormalTreeCanvasView::cardLines(p, &bitmap);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0] != c.last, c.cut) << lines[0].toStdString();
        // elidedText returns the text unchanged when it fits, so the same comparison serves the
        // cut and the uncut cases.
        EXPECT_EQ(lines[0], lastMetrics.elidedText(c.last, Qt::ElideRight, room)) << lines[0].toStdString();
        EXPECT_EQ(lines[1], firstMetrics.elidedText(c.first, Qt::ElideRight, room)) << lines[1].toStdString();
        if (c.cut) {
            EXPECT_TRUE(lines[0].endsWith(QChar(0x2026))) << lines[0].toStdString();
        }
    }
}

TEST(FormalTreeCanvasView, HitsMenusAndScreenReadersSeeTheCardsOnScreen)
{
    Fixture f;
    FamilyTree tree = family(2, true);
    // p2 loses both names but keeps its id: it still has a card, a menu and a tap.
    tree.persons[1].firstName.clear();
    tree.persons[1].lastName.clear();
    f.canvas.updateLayout(FormalTreeLayout::compute(tree), f.colors);
    const QRectF first = f.canvas.screenRects()[0];
    EXPECT_EQ(f.canvas.cardIndex(first.center()), 0);
    // Ten points right of the card and one below its top, so only the horizontal distance makes it
    // a miss.
    EXPECT_FALSE(f.canvas.cardIndex(first.topRight() + QPointF(10, 1))); // the gap between cards
    f.canvas.didTapCard(0);
    EXPECT_EQ(f.taps, std::vector<QString>{f.canvas.nodes()[0].person.id});

    int empty = -1;
    for (int i = 0; i < int(f.canvas.nodes().size()); ++i)
        if (f.canvas.nodes()[size_t(i)].person.id == QStringLiteral("p2"))
            empty = i;
    std::unique_ptr<QMenu> menu = f.canvas.menuForCard(empty);
    ASSERT_EQ(menu->actions().size(), 3);
    // The nameless person gets a dash as the menu's header line, while the menu's own title stays
    // empty.
    EXPECT_EQ(menu->actions()[0]->text(), TreeText::dash);
    EXPECT_EQ(menu->title(), QString());
    EXPECT_EQ(menu->actions()[2]->text(), TreeText::formalEditTitle);
    EXPECT_FALSE(menu->actions()[2]->icon().isNull());
    // Icons have no equality of their own, so they are compared as pixels drawn at the same size.
    EXPECT_EQ(menu->actions()[2]->icon().pixmap(16).toImage(),
              TreeMenuItem::symbolIcon(QStringLiteral("pencil")).pixmap(16).toImage());
    // The edit entry takes the same road as a tap on the card, through onTap.
    menu->actions()[2]->trigger();
    EXPECT_EQ(f.taps.back(), QStringLiteral("p2"));

    const std::vector<CanvasItemInfo> items = f.canvas.accessibleItems();
    // The couple and two children; the spouse who is not among the persons adds nothing.
    ASSERT_EQ(items.size(), 4u);
    // A card with nothing to read has an empty label: the reader names it by its role alone,
    // and it is the only control without a name.
    EXPECT_EQ(items[size_t(empty)].label, QString());
    EXPECT_EQ(items[0].label, QStringLiteral("Петров, Иван"));
    const QStringList unnamed = test::unnamedControls(&f.canvas);
    ASSERT_EQ(unnamed.size(), 1) << unnamed.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(unnamed[0].endsWith(QStringLiteral(" / Button"))) << unnamed[0].toStdString();
    EXPECT_TRUE(test::rolelessTexts(&f.canvas).isEmpty());
    EXPECT_TRUE(test::brokenLinks(&f.canvas).isEmpty());

    // A card 20 points beyond the edge is drawn, not read; farther out it is hidden.
    f.canvas.resize(300, 600); // narrow, so that the offset can go that far
    // Node positions count from the layout's corner, which lies at 300, 300 in the content.
    const QPointF corner = f.canvas.nodes()[0].pos + QPointF(300, 300);
    // The card is 132 wide, so with its left edge at −147 its right edge is at −15, inside the 20
    // points still drawn. The second move puts that edge at −25, past them.
    f.canvas.driver().zoomTo(1, corner, QPointF(-132 - 15, 0));
    EXPECT_FALSE(f.canvas.isCardHidden(0));
    for (const CanvasItemInfo& item : f.canvas.accessibleItems())
        EXPECT_NE(item.index, 0);
    f.canvas.driver().zoomTo(1, corner, QPointF(-132 - 25, 0));
    EXPECT_TRUE(f.canvas.isCardHidden(0));
    // The hidden card still has a screen rectangle, but a point inside it must not hit the card.
    EXPECT_FALSE(f.canvas.cardIndex(f.canvas.screenRects()[0].center()));
}

TEST(FormalTreeCanvasView, TheMenusHeaderShowsANameWithAnAmpersandAsWritten)
{
    Fixture f;
    FamilyTree tree = family(1, false);
    tree.persons[0].lastName = QStringLiteral("Петров & Ко");
    f.canvas.updateLayout(FormalTreeLayout::compute(tree), f.colors);
    int named = -1;
    for (int i = 0; i < int(f.canvas.nodes().size()); ++i)
        if (f.canvas.nodes()[size_t(i)].person.id == QStringLiteral("p1"))
            named = i;
    std::unique_ptr<QMenu> menu = f.canvas.menuForCard(named);
    ASSERT_TRUE(menu);
    // Doubled, the menu draws one "&" and takes no letter as a shortcut.
    EXPECT_EQ(menu->actions().value(0)->text(), QStringLiteral("Петров && Ко Иван"));
    EXPECT_EQ(menu->title(), QStringLiteral("Петров && Ко Иван"));
}

TEST(FormalTreeCanvasView, PanningAFiveThousandCardTreeKeepsItsBitmapsWithinTheBudget)
{
    Fixture f;
    FamilyTree tree;
    for (int i = 0; i < 5000; ++i)
        tree.persons.push_back(person(QStringLiteral("n%1").arg(i), QStringLiteral("Род"), QString::number(i)));
    f.canvas.updateLayout(FormalTreeLayout::compute(tree), f.colors);
    f.canvas.driver().zoomTo(2.5, QPointF(300, 300), QPointF(0, 0));
    qint64 visibleMost = 0;
    // Content size in screen points at zoom 2.5, the unit in which the loop below steps.
    const QSizeF content = f.canvas.driver().contentSize() * 2.5;
    // A step of 3000 is more than the 900 of the view, so the cards seen at one stop are left
    // behind at the next and their bitmaps fall under the hidden budget.
    for (double x = 0; x < content.width(); x += 3000) {
        // Puts the view's left edge at x. For x = 3000 the content point 3450 / 2.5 = 1380 goes to
        // 450 in the view, an offset of 1380 × 2.5 − 450 = 3000. Vertically, content 420 at 300
        // keeps the layout's top edge at the top of the view.
        f.canvas.driver().zoomTo(2.5, QPointF((x + 450) / 2.5, 300 / 2.5 + 300), QPointF(450, 300));
        qint64 visible = 0;
        for (size_t i = 0; i < f.canvas.nodes().size(); ++i)
            visible += f.canvas.cardImage(int(i)).sizeInBytes();
        visibleMost = std::max(visibleMost, visible);
        // The limit covers hidden cards only, so what the cards on screen need is added to it.
        EXPECT_LE(f.canvas.bitmapBytes(), FormalTreeCanvasView::hiddenCostLimit + visible);
    }
    // Without a single bitmap the bound above would hold trivially.
    EXPECT_GT(visibleMost, 0);
}

} // namespace qelt
