// The tree canvases against a stock QGraphicsView holding the same items: a pan frame and
// a zoom step of the 5,000-person living tree and the 5,000-card formal tree, a card
// bitmap against a bare image with the same three text runs, and the bitmaps kept after
// panning across the whole formal tree. Ratios are medians of pairs timed back to back.

#include "../../PairedTimes.h"

#include "TreeCanvas/FormalTreeCanvasView.h"
#include "TreeCanvas/KinCardPainter.h"
#include "TreeCanvas/KinCardSlot.h"
#include "TreeCanvas/LivingTreeCanvasView.h"

#include <QtWidgets/QGraphicsEllipseItem>
#include <QtWidgets/QGraphicsLineItem>
#include <QtWidgets/QGraphicsPathItem>
#include <QtWidgets/QGraphicsPixmapItem>
#include <QtWidgets/QGraphicsScene>
#include <QtWidgets/QGraphicsView>

#include <cstdio>

using namespace qelt;
using bench::Clock;
using bench::PairedSamples;

namespace {

// The anchor (550, 370) used by the benchmarks below is the middle of this size, so the two must
// change together.
constexpr QSize kView(1100, 740);

// Generations of couples, each with two children who marry outside the tree, to 5,000.
KinTree bigKinTree()
{
    std::vector<KinPerson> persons;
    int next = 0;
    // Returns an index, not a reference, because a later push_back may move the whole vector. The
    // id takes the counter before it is raised and the name after, so k0 is "Имя 1".
    const auto make = [&](const QString& gender) {
        KinPerson p;
        p.id = QStringLiteral("k%1").arg(next++);
        p.firstName = QStringLiteral("Имя %1").arg(next);
        p.lastName = QStringLiteral("Фамилия");
        p.gender = gender;
        persons.push_back(p);
        return int(persons.size()) - 1;
    };
    std::vector<std::pair<int, int>> couples;
    const int a = make(KinGender::male), b = make(KinGender::female);
    persons[size_t(a)].spouseId = persons[size_t(b)].id;
    persons[size_t(b)].spouseId = persons[size_t(a)].id;
    couples.emplace_back(a, b);
    // The list of couples grows while it is walked, which fills the tree generation by generation
    // and is why the loop goes by index. Persons are added two at a time starting from 2, so the
    // last pair is made at 4,996 and the count ends at 4,998; the couples still left then add
    // nobody.
    for (size_t c = 0; c < couples.size() && int(persons.size()) < 5000; ++c) {
        for (int k = 0; k < 2 && int(persons.size()) < 4998; ++k) {
            const int child = make(k ? KinGender::female : KinGender::male);
            persons[size_t(child)].fatherId = persons[size_t(couples[c].first)].id;
            persons[size_t(child)].motherId = persons[size_t(couples[c].second)].id;
            const int spouse = make(k ? KinGender::male : KinGender::female);
            persons[size_t(child)].spouseId = persons[size_t(spouse)].id;
            persons[size_t(spouse)].spouseId = persons[size_t(child)].id;
            // The man is put first whichever of the two is the child, since the father's id is
            // read from first and the mother's from second.
            couples.emplace_back(k ? spouse : child, k ? child : spouse);
        }
    }
    return KinTree::make(persons, persons.front().id);
}

// Person i hangs under person (i - 1) / 3 in whole numbers, so n1, n2 and n3 are children of n0,
// and n4, n5 and n6 of n1. The spouse relations join n1 to n2, n4 to n5 and so on, the first two
// children of one parent. The result is the same on every call, which lets the pan benchmark and
// the memory report lay out equal trees.
FamilyTree bigFormalTree()
{
    FamilyTree tree;
    for (int i = 0; i < 5000; ++i) {
        TreePerson p;
        p.id = QStringLiteral("n%1").arg(i);
        p.firstName = QStringLiteral("Имя %1").arg(i);
        p.lastName = QStringLiteral("Фамилия");
        tree.persons.push_back(p);
        if (i > 0)
            tree.relations.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("parent"),
                                      QStringLiteral("n%1").arg((i - 1) / 3), p.id});
    }
    // A third of the tree in couples: their dashed lines cross the whole width.
    for (int i = 1; i + 1 < 5000; i += 3)
        tree.relations.push_back({QStringLiteral("s%1").arg(i), QStringLiteral("spouse"), QStringLiteral("n%1").arg(i),
                                  QStringLiteral("n%1").arg(i + 1)});
    return tree;
}

// The canvas's own picture: its display list drawn into the frame.
void renderInto(QWidget& widget, QImage& frame)
{
    // Taking a QWidget& matters for the stock side: QGraphicsView has a render() of its own that
    // hides QWidget's and draws the scene, while through the base type both sides are drawn as
    // widgets. The painter ends on return, before the caller reads the clock.
    QPainter painter(&frame);
    widget.render(&painter);
}

// The same items in a stock scene: a pixmap per card, a path per line, an ellipse per dot.
struct StockScene {
    QGraphicsScene scene;
    // The scene must be declared before the view, which takes its address here.
    QGraphicsView view{&scene};
    StockScene()
    {
        view.setRenderHint(QPainter::Antialiasing);
        view.setRenderHint(QPainter::SmoothPixmapTransform);
        // With no scroll bars and no frame the viewport is the full size of the view, so the stock
        // side draws as many pixels as the canvas.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.resize(kView);
        // Has to be set before show(): the view then counts as shown and is laid out without a
        // window appearing.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
    }
};

// The scene is built on the first call only, and later calls ignore their arguments, so callers
// must keep passing the same tree and layout. It is never deleted, so no widget is destroyed after
// the application object.
StockScene& livingStock(const KinTree& tree, const KinLayout& layout)
{
    static StockScene* stock = [&] {
        auto* s = new StockScene;
        const KinScene scene = KinScene::make(layout, tree, 1.0);
        // One pixmap serves all the cards, as copies of a QPixmap share their pixels; the stock
        // side pays for items and drawing, not for thousands of bitmaps.
        QPixmap card(150, 66);
        card.fill(QColor(0xdc, 0xe9, 0xf5));
        for (const QRectF& box : scene.boxes)
            s->scene.addPixmap(card)->setPos(box.topLeft());
        QPen pen(QColor(0x3a, 0x2f, 0x26), 3.5);
        pen.setCapStyle(Qt::RoundCap);
        for (const KinBranch& branch : scene.branches) {
            QPainterPath path(branch.from);
            path.cubicTo(branch.control1, branch.control2, branch.to);
            s->scene.addPath(path, pen);
        }
        // The ellipse is given by its box, so the dot's centre is moved back by half of 9: a dot
        // at (100, 100) spans 95.5 to 104.5.
        for (const QPointF& dot : scene.dots)
            s->scene.addEllipse(QRectF(dot - QPointF(4.5, 4.5), QSizeF(9, 9)), Qt::NoPen, QColor(0x3a, 0x2f, 0x26));
        return s;
    }();
    return *stock;
}

// The order of the members counts: the layout is computed from the tree in its initializer, so the
// tree has to come first.
struct Living {
    KinTree tree = bigKinTree();
    KinLayout layout = KinLayout::compute(tree, false);
    LivingTreeCanvasView canvas;
    Living()
    {
        canvas.resize(kView);
        canvas.setAttribute(Qt::WA_DontShowOnScreen);
        canvas.show();
        canvas.updateTree(tree, layout);
    }
};

// Made at first use because a widget cannot exist before the application object. The pan and zoom
// benchmarks share this one canvas, so each sets its own zoom and position before timing.
Living& living()
{
    static Living* l = new Living;
    return *l;
}

// Times one panned frame of the canvas, then one of the stock view, in each iteration. The
// argument is the zoom in tenths: 3, 10 and 25 stand for 0.3, 1 and 2.5.
void LivingPanFrame(benchmark::State& state)
{
    Living& l = living();
    const double zoom = double(state.range(0)) / 10;
    StockScene& stock = livingStock(l.tree, l.layout);
    // The stock view outlives each run and scale() multiplies what is already there: without the
    // reset, a run at 1 after one at 0.3 would still draw at 0.3.
    stock.view.resetTransform();
    stock.view.scale(zoom, zoom);
    // The driver is given the point with 600 added on both axes, while the stock scene is built
    // from the layout's own coordinates, so the same 600 is taken off again for centerOn.
    const QPointF centre = l.layout.egoCenter + QPointF(600, 600);
    l.canvas.driver().zoomTo(zoom, centre, QPointF(550, 370));
    // Called before the loop so that its cost stays out of the timed pairs.
    l.canvas.didSettle();
    QImage frame(kView, QImage::Format_ARGB32_Premultiplied);
    PairedSamples samples;
    double step = 7;
    for (auto _ : state) {
        // Turning the sign each time makes the canvas go 7 pixels one way and then back, so
        // however many iterations run, the view stays over the same part of the tree.
        step = -step;
        const auto a = Clock::now();
        l.canvas.driver().pan(QPointF(step, 0));
        renderInto(l.canvas, frame);
        const auto b = Clock::now();
        // centerOn takes scene units, so a step in view pixels is divided by the zoom: at 2.5, 7
        // pixels are 2.8 units.
        stock.view.centerOn(centre - QPointF(600, 600) + QPointF(step / zoom, 0));
        renderInto(stock.view, frame);
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "canvas_us", "graphicsview_us", 1.25);
}

// Here the yardstick is the canvas itself: a frame after a 2% zoom step against a plain pan frame
// that follows it at the new scale. No stock view takes part.
void LivingZoomStep(benchmark::State& state)
{
    Living& l = living();
    const double zoom = double(state.range(0)) / 10;
    const QPointF centre = l.layout.egoCenter + QPointF(600, 600);
    QImage frame(kView, QImage::Format_ARGB32_Premultiplied);
    PairedSamples samples;
    for (auto _ : state) {
        // Goes back to the starting zoom outside the timed part; otherwise thirty steps of 1.02
        // would add up to about 1.8 times the zoom named by the argument.
        l.canvas.driver().zoomTo(zoom, centre, QPointF(550, 370));
        const auto a = Clock::now();
        l.canvas.driver().magnify(1.02, QPointF(550, 370));
        renderInto(l.canvas, frame);
        const auto b = Clock::now();
        l.canvas.driver().pan(QPointF(7, 0));
        renderInto(l.canvas, frame);
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "zoom_us", "pan_us", 2.0);
}

void FormalPanFrame(benchmark::State& state)
{
    // Static, so it is computed once for all three zooms and the two lambdas below can use it
    // without a capture.
    static FormalTreeLayout layout = FormalTreeLayout::compute(bigFormalTree());
    static FormalTreeCanvasView* canvas = [] {
        auto* c = new FormalTreeCanvasView;
        c->resize(kView);
        c->setAttribute(Qt::WA_DontShowOnScreen);
        c->show();
        c->updateLayout(layout, KitColors::fromPalette(Palette::lightDefault()));
        return c;
    }();
    static StockScene* stock = [] {
        auto* s = new StockScene;
        QPixmap card(132, 70);
        card.fill(Qt::white);
        for (const FormalTreeLayout::Node& node : layout.nodes)
            s->scene.addPixmap(card)->setPos(node.pos);
        QPen pen(Qt::gray, 2);
        for (const TreeRelation& relation : layout.parentEdges)
            if (const auto line = layout.parentPolyline(relation)) {
                // A relation for which the layout gives no polyline gets no item.
                QPainterPath path;
                path.addPolygon(QPolygonF(QList<QPointF>(line->begin(), line->end())));
                s->scene.addPath(path, pen);
            }
        QPen dashed(Qt::gray, FormalTreeLayout::spouseLineWidth);
        // Qt counts dash lengths in pen widths, so dividing by the width gives dashes of 7 and
        // gaps of 5 units whatever the width: at a width of 2, 3.5 widths make 7.
        dashed.setDashPattern({7 / FormalTreeLayout::spouseLineWidth, 5 / FormalTreeLayout::spouseLineWidth});
        // Node positions are top left corners, as the pixmaps above are placed by them; half a
        // card is added to run the line from centre to centre.
        const QPointF centre(FormalTreeLayout::nodeW / 2, FormalTreeLayout::nodeH / 2);
        for (const TreeRelation& relation : layout.spouseEdges) {
            // Both ends are looked up first, as a relation may name a person the layout has no
            // node for, and the end iterator must not be dereferenced.
            const auto from = layout.nodes.constFind(relation.fromId), to = layout.nodes.constFind(relation.toId);
            if (from != layout.nodes.constEnd() && to != layout.nodes.constEnd())
                s->scene.addLine(QLineF(from->pos + centre, to->pos + centre), dashed);
        }
        return s;
    }();
    const double zoom = double(state.range(0)) / 10;
    stock->view.resetTransform();
    stock->view.scale(zoom, zoom);
    // The middle of the tree across and 200 units below its top. The offset for the driver is 300
    // here, not the living tree's 600, and is again removed for the stock view.
    const QPointF centre(300 + layout.canvasSize.width() / 2, 300 + 200);
    canvas->driver().zoomTo(zoom, centre, QPointF(550, 370));
    canvas->didSettle();
    QImage frame(kView, QImage::Format_ARGB32_Premultiplied);
    PairedSamples samples;
    double step = 7;
    for (auto _ : state) {
        step = -step;
        const auto a = Clock::now();
        canvas->driver().pan(QPointF(step, 0));
        renderInto(*canvas, frame);
        const auto b = Clock::now();
        stock->view.centerOn(centre - QPointF(300, 300) + QPointF(step / zoom, 0));
        renderInto(stock->view, frame);
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "canvas_us", "graphicsview_us", 1.25);
}

void CardBitmap(benchmark::State& state)
{
    const double scale = double(state.range(0)) / 10;
    KinCardContent content;
    content.nameLines = {QStringLiteral("Мария"), QStringLiteral("Петрова")};
    content.yearText = QStringLiteral("1955");
    content.gender = KinGender::female;
    content.fillColor = 0xfff5dde9;
    content.borderColor = 0xffd08aa8;
    content.borderWidth = 1.5;
    content.nameColor = 0xff3a2f26;
    // Rounded up so that a fractional scale does not cut off the last row or column; at 2.5 the
    // card is 375 by 165 pixels.
    const QSize pixels(int(std::ceil(150 * scale)), int(std::ceil(66 * scale)));
    PairedSamples samples;
    for (auto _ : state) {
        const auto a = Clock::now();
        {
            // The canvas's own bitmap of a card: its shadow baked in around it.
            const QImage image = KinCardPainter::cardBitmap(content, QImage(), scale, KinCardSlot::shadowMargin);
            benchmark::DoNotOptimize(image.constBits());
        }
        // Read after the block closes, so freeing the bitmap is part of its time, as it is for the
        // bare image below.
        const auto b = Clock::now();
        {
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            // 2835 dots per metre is 72 per inch, at which a point is one pixel; a font sized in
            // points then does not depend on the screen's resolution.
            image.setDotsPerMeterX(2835);
            image.setDotsPerMeterY(2835);
            image.fill(Qt::transparent);
            // Declared after the image, so it is destroyed first; a painter must not outlive the
            // image it draws on.
            QPainter painter(&image);
            painter.scale(scale, scale);
            painter.setFont(KinCardPainter::nameFont());
            painter.drawText(QPointF(52, 25), content.nameLines[0]);
            painter.drawText(QPointF(52, 39), content.nameLines[1]);
            painter.setFont(KinCardPainter::yearFont());
            // The year is optional in the content and is dereferenced unchecked, which holds
            // because it is set above.
            painter.drawText(QPointF(12, 58), *content.yearText);
        }
        const auto c = Clock::now();
        samples.add(a, b, c);
    }
    samples.report(state, "card_us", "bare_text_us", 1.5);
}

BENCHMARK(LivingPanFrame)->Arg(3)->Arg(10)->Arg(25)->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(LivingZoomStep)->Arg(3)->Arg(10)->Arg(25)->Iterations(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(FormalPanFrame)->Arg(3)->Arg(10)->Arg(25)->Iterations(60)->Unit(benchmark::kMicrosecond);
BENCHMARK(CardBitmap)->Arg(10)->Arg(25)->Iterations(300)->Unit(benchmark::kMicrosecond);

// After panning across the whole formal tree at 2.5: the bitmaps kept aside stay within the
// budget; the visible set's bitmaps are held beside it whatever their size, so both are printed.
const bench::Report memory([] {
    // A layout and canvas of its own, so the bitmaps counted come from this sweep alone and not
    // from the pan benchmark.
    const FormalTreeLayout layout = FormalTreeLayout::compute(bigFormalTree());
    FormalTreeCanvasView canvas;
    canvas.resize(kView);
    canvas.setAttribute(Qt::WA_DontShowOnScreen);
    canvas.show();
    canvas.updateLayout(layout, KitColors::fromPalette(Palette::lightDefault()));
    qint64 most = 0, mostVisible = 0, mostAside = 0;
    int mostVisibleCards = 0;
    // At 2.5 the view spans 440 by 296 units, so neighbouring stops, 1800 across or 600 down,
    // share no ground and each leaves the cards of the last behind.
    for (double y = 0; y < layout.canvasSize.height() + 600; y += 600)
        for (double x = 0; x < layout.canvasSize.width() + 600; x += 1800) {
            // Anchored at the view's top left corner, unlike the benchmarks above, so x and y name
            // the corner of the area shown.
            canvas.driver().zoomTo(2.5, QPointF(x, y), QPointF(0, 0));
            canvas.didSettle();
            const qint64 held = canvas.bitmapBytes();
            qint64 visible = 0;
            int visibleCards = 0;
            for (int i = 0; i < int(canvas.nodes().size()); ++i)
                if (!canvas.isCardHidden(i) && !canvas.cardImage(i).isNull()) {
                    // Summed separately because bitmapBytes() is taken as the total: 90 MiB held
                    // with 70 visible means 20 kept aside.
                    visible += canvas.cardImage(i).sizeInBytes();
                    ++visibleCards;
                }
            // The peaks are tracked independently and may come from different stops, so the
            // printed total need not equal the visible and kept-aside figures added together. The
            // card count belongs to the stop with the most visible bytes, not to the one with the
            // most cards.
            most = std::max(most, held);
            mostAside = std::max(mostAside, held - visible);
            if (visible > mostVisible) {
                mostVisible = visible;
                mostVisibleCards = visibleCards;
            }
        }
    const double mib = 1024 * 1024;
    std::printf("formal bitmaps after panning the whole tree at 2.5: at most %.1f MiB held, the visible set at most "
                "%.1f MiB (%d cards), kept aside at most %.1f MiB (budget %.0f MiB)\n",
                double(most) / mib, double(mostVisible) / mib, mostVisibleCards, double(mostAside) / mib,
                FormalTreeCanvasView::hiddenCostLimit / mib);
    std::printf("formal bitmaps kept aside / their budget = %.2fx (at most 1x)\n",
                double(mostAside) / FormalTreeCanvasView::hiddenCostLimit);
});

} // namespace

int main(int argc, char** argv) { return bench::runOffscreen(argc, argv); }
