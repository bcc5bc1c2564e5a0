/*
 * Draws a family tree as cards joined by lines, as a display list the canvas base class keeps. A
 * new layout goes through updateLayout, which turns relations into line geometry, indexes it in
 * two grids and sorts the persons by row; redraw then culls against the view and fills the layers
 * for the current zoom and offset. Cards are painted once into bitmaps at stepped resolutions and
 * only placed afterwards, with off-screen bitmaps waiting in a cache limited by bytes. Hit
 * testing, menus and accessibility use the same node indices and the screen rectangles that the
 * last redraw left behind.
 */
#include "TreeCanvas/FormalTreeCanvasView.h"

#include "TreeCanvas/KinAvatar.h"
#include "TreeCanvas/KinPhotoCache.h"
#include "TreeCanvas/TreeCanvasItems.h"
#include "TreeCanvas/TreeZoomControls.h"
#include "Trees/TreeText.h"
#include "ViewKit/KitIcons.h"
#include "ViewKit/TextShadow.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

constexpr double margin = FormalTreeLayout::boundaryMargin;

QFont sized(double points, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

QColor alpha(QColor color, double a)
{
    color.setAlphaF(a);
    return color;
}

struct CardLine {
    QString text;
    QFont font;
};

// The avatar circle starts at 9.5 and is 36 wide, and a gap of 8 follows: 9.5 + 36 + 8 = 53.5. A
// change to the circle in drawFormalCard has to be carried over here.
constexpr double textLeft = 53.5;
double textRight(const TreePerson& person);

// The lines as `device` sets them (the screen's measure of a card drawn on its bitmap of another
// resolution was a third larger and cut the names after three or four letters), each at its own
// size and cut at its end when it does not fit.
std::vector<CardLine> cardLineFonts(const TreePerson& person, QPaintDevice* device)
{
    // The names are set even when empty, so they keep their line height; only the years line can
    // be absent. That gives two or three lines, and drawFormalCard has an ink for three.
    std::vector<std::pair<QString, double>> lines{{person.lastName, 12.5}, {person.firstName, 12}};
    if (const std::optional<QString> years = person.yearsText())
        lines.emplace_back(*years, 10);
    // A card narrower than its insets gives no room rather than a negative width.
    const double room = std::max(0.0, textRight(person) - textLeft);
    std::vector<CardLine> set;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& [text, size] = lines[i];
        const QFont::Weight weight = i == 0 ? QFont::Bold : QFont::Normal;
        const QFont font = sized(size, weight);
        set.push_back({QFontMetricsF(font, device).elidedText(text, Qt::ElideRight, room), font});
    }
    return set;
}

// The text column's right edge, before the badge of a person with an account.
double textRight(const TreePerson& person)
{
    // The inset is the border's 1.5 and a gap of 8, the same 9.5 the circle has on the left. The
    // badge takes 14 more, but only when its icon can be found, so a missing icon costs the names
    // no room.
    const double right = FormalTreeLayout::nodeW - 1.5 - 8;
    return person.userId && KitIcons::resourceFor(QStringLiteral("checkmark.seal.fill")) ? right - 14 : right;
}

} // namespace

FormalTreeCanvasView::FormalTreeCanvasView(QWidget* parent, TreeZoomClock* clock)
    : TreeCanvasView(FormalTreeLayout::minScale, FormalTreeLayout::maxScale, parent, clock)
    , m_colors(KitColors::fromPalette(Palette::lightDefault()))
    , m_kept(hiddenCostLimit)
{
    useCanvasAccessible("qelt::FormalTreeCanvasView");
    setAccessibleName(accessibleTitle);
    CanvasDisplayList& list = displayList();
    // The layers are addressed by index from here on, so they have to exist before the pens are
    // assigned.
    list.layers.resize(Layer::count);
    // Black and these widths only stand in: updateLayout sets the colours and redraw sets the
    // widths for the zoom.
    QPen elbow(Qt::black, FormalTreeLayout::parentLineWidth);
    // Round ends, square elbows.
    elbow.setCapStyle(Qt::RoundCap);
    elbow.setJoinStyle(Qt::MiterJoin);
    elbow.setMiterLimit(10);
    list.layers[parents].pen = elbow;
    QPen spouse(Qt::black, FormalTreeLayout::spouseLineWidth);
    // Round or square caps would lengthen each dash by a pen width and eat into the gaps.
    spouse.setCapStyle(Qt::FlatCap);
    list.layers[spouses].pen = spouse;
}

void FormalTreeCanvasView::setPhotos(KinPhotoCache* photos)
{
    // The former cache must stop reporting to this view before another takes its place; a null
    // cache leaves the view without any link.
    disconnect(m_photoLink);
    m_photos = photos;
    if (photos)
        m_photoLink = connect(photos, &KinPhotoCache::didLoad, this, &FormalTreeCanvasView::photoDidLoad);
}

QImage FormalTreeCanvasView::photoOf(const std::optional<QString>& avatarUrl) const
{
    return m_photos ? m_photos->image(avatarUrl) : QImage();
}

double FormalTreeCanvasView::renderBucket(double zoom)
{
    // Rounds the zoom up to the next half, so a bitmap is shrunk rather than enlarged up to 2.5: a
    // zoom of 1.2 gives ceil(2.4) / 2 = 1.5, and 4 gives 2.5. Small zoom changes within a step
    // therefore need no new bitmaps.
    const double bucket = zoom <= 0.3 ? 0.5 : std::ceil(std::min(zoom, 2.5) * 2) / 2;
    return std::clamp(bucket, 0.5, 2.5);
}

// Names a bitmap by the person and a hash of the details, so an edited person does not get the old
// picture back. The two has_value flags tell an absent value from an empty one, which matters
// because a card draws initials only when there is no avatar at all.
QString FormalTreeCanvasView::personKey(const TreePerson& p)
{
    const size_t h = qHashMulti(0, p.firstName, p.lastName, p.middleName.value_or(QString()),
                                p.maidenName.value_or(QString()), p.gender, p.yearsText().value_or(QString()),
                                p.avatarUrl.value_or(QString()), p.userId.value_or(QString()), p.avatarUrl.has_value(),
                                p.userId.has_value());
    return p.id + u'|' + QString::number(qulonglong(h));
}

qint64 FormalTreeCanvasView::bitmapBytes() const
{
    // The cache's costs are image sizes in bytes, so its total adds up directly with the bitmaps
    // held by the nodes.
    qint64 bytes = m_kept.totalCost();
    for (const QImage& image : m_images)
        bytes += image.sizeInBytes();
    return bytes;
}

void FormalTreeCanvasView::updateLayout(const FormalTreeLayout& layout, const KitColors& colors)
{
    CanvasDisplayList& list = displayList();
    list.layers[parents].pen.setColor(kitColor(colors.palette.primary.withAlpha(0.55)));
    list.layers[spouses].pen.setColor(kitColor(colors.palette.secondary.withAlpha(0.8)));
    // Both comparisons, this one and the one for the colours, need the former values and so come
    // before m_layout and m_colors are overwritten.
    bool changed = !m_layout || m_layout->canvasSize != layout.canvasSize;
    if (!changed) {
        // The same persons in the same places: a layout that moves them counts as new,
        // or the cards would stay behind while their lines follow.
        changed = m_layout->nodes.size() != layout.nodes.size();
        for (auto it = layout.nodes.constBegin(); !changed && it != layout.nodes.constEnd(); ++it) {
            const auto old = m_layout->nodes.constFind(it.key());
            changed = old == m_layout->nodes.constEnd() || !(*old == *it);
        }
    }
    const bool recoloured = !(colors == m_colors);
    m_layout = layout;
    m_elbows.clear();
    for (const TreeRelation& relation : layout.parentEdges) {
        const auto line = layout.parentPolyline(relation);
        if (!line)
            continue;
        // The margin is added once here, so redraw maps these points with zoom and offset alone.
        // Card positions stay without it and get it in redraw.
        QPolygonF points;
        for (const QPointF& p : *line)
            points << p + QPointF(margin, margin);
        m_elbows.push_back({points, points.boundingRect()});
    }
    m_spouseLines.clear();
    const QPointF centre(margin + FormalTreeLayout::nodeW / 2, margin + FormalTreeLayout::nodeH / 2);
    for (const TreeRelation& relation : layout.spouseEdges) {
        const auto from = layout.nodes.constFind(relation.fromId);
        const auto to = layout.nodes.constFind(relation.toId);
        // A relation to a person who has no node in this layout draws no line.
        if (from == layout.nodes.constEnd() || to == layout.nodes.constEnd())
            continue;
        const QPointF a = from->pos + centre, b = to->pos + centre;
        // The spouse may stand to the left or above, so the rectangle is normalized; the grid and
        // the culling rely on left not exceeding right.
        m_spouseLines.push_back({a, b, QRectF(a, b).normalized()});
    }
    std::vector<QRectF> bounds;
    bounds.reserve(std::max(m_elbows.size(), m_spouseLines.size()));
    for (const Elbow& elbow : m_elbows)
        bounds.push_back(elbow.bounds);
    m_elbowGrid.build(bounds);
    bounds.clear();
    for (const SpouseLine& line : m_spouseLines)
        bounds.push_back(line.bounds);
    m_spouseGrid.build(bounds);
    // Has to be set before redraw below, since cards are rendered with m_colors.
    m_colors = colors;
    if (changed || recoloured) {
        if (recoloured) {
            // The colours are painted into the bitmaps, and the key does not include them, so none
            // may survive a change of theme.
            m_kept.clear();
        } else {
            // Cards of unchanged persons keep their bitmaps for the new places.
            for (size_t i = 0; i < m_nodes.size(); ++i)
                if (!m_images[i].isNull())
                    m_kept.insert(personKey(m_nodes[i].person), new Kept{personKey(m_nodes[i].person), m_images[i],
                                                                         m_shownBuckets[i]},
                                  int(m_images[i].sizeInBytes()));
        }
        // Only now may the nodes go: the keys for the bitmaps put aside above were read from them.
        m_nodes.clear();
        for (const FormalTreeLayout::Node& node : layout.nodes)
            m_nodes.push_back(node);
        // Rows first, then columns within a row. The binary searches in redraw depend on exactly
        // this order.
        std::sort(m_nodes.begin(), m_nodes.end(), [](const auto& a, const auto& b) {
            return a.pos.y() != b.pos.y() ? a.pos.y() < b.pos.y() : a.pos.x() < b.pos.x();
        });
        // These vectors run parallel to m_nodes and are always reset with it. The cards start as
        // hidden without a bitmap, and redraw fetches them from the cache by key or renders them.
        m_images.assign(m_nodes.size(), QImage());
        m_shownBuckets.assign(m_nodes.size(), 0);
        m_screenRects.assign(m_nodes.size(), QRectF());
        m_hidden.assign(m_nodes.size(), true);
        // It holds indices into the former node list, which would now point to other persons or
        // past the end.
        m_shownLast.clear();
    }
    driver().setContentSize(QSizeF(layout.canvasSize.width() + 2 * margin, layout.canvasSize.height() + 2 * margin));
    place();
    redraw();
    QWidget::update();
    itemsDidChange();
}

// Sets the opening zoom once. It needs both a layout and a view with a size, and either may come
// last, so updateLayout and viewportDidChange both call it and it returns until both are there.
// Later layouts keep the user's zoom and position.
void FormalTreeCanvasView::place()
{
    const QSizeF view = driver().viewport();
    if (m_centered || !m_layout || view.width() <= 0 || view.height() <= 0)
        return;
    m_centered = true;
    // A tree that fits at full size opens with its corner at the view's; a larger one opens
    // whole, as the fit button shows it, never larger than full size.
    const QRectF content(QPointF(margin, margin), m_layout->canvasSize);
    const double pad = TreeZoomControls::fitPadding;
    // The tighter direction decides: with 800 × 600 left inside the padding, a tree of 1600 × 900
    // gives min(0.5, 0.67) = 0.5.
    const double fits = std::min((view.width() - 2 * pad) / content.width(), (view.height() - 2 * pad) / content.height());
    if (fits >= 1)
        driver().zoomTo(1.0, QPointF(margin, margin), QPointF(0, 0));
    else
        driver().zoomTo(fits, content.center(), QPointF(view.width() / 2, view.height() / 2));
}

void FormalTreeCanvasView::viewportDidChange()
{
    place();
}

// Rebuilds the layers from scratch for the current zoom and offset. It only changes the display
// list and the card state; callers that need a repaint ask for it themselves, as updateLayout and
// photoDidLoad do.
void FormalTreeCanvasView::redraw()
{
    CanvasDisplayList& list = displayList();
    list.fastImages = driver().isMoving();
    for (CanvasLayer& layer : list.layers)
        layer.clear();
    if (!m_layout || width() <= 0)
        return;
    const double zoom = driver().zoom();
    const QPointF offset = driver().offset();
    const QRectF visible =
        QRectF(0, 0, width(), height()).adjusted(-visibleGrow, -visibleGrow, visibleGrow, visibleGrow);
    // A view point is content × zoom − offset, so the offset is in view units. At zoom 2 and
    // offset 100, content 80 lands at 60, and back again (60 + 100) / 2 = 80, which is how the
    // seen area is found below.
    const auto toView = [&](QPointF p) { return (p + QPointF(margin, margin)) * zoom - offset; };
    list.layers[parents].pen.setWidthF(FormalTreeLayout::parentLineWidth * zoom);
    // What is seen, in content coordinates: lines are culled there before any is mapped.
    const QRectF seen((visible.topLeft() + offset) / zoom, visible.size() / zoom);
    // Four view units in content coordinates. Besides leaving room for the stroke, this gives area
    // to the bounds of a level or upright line: QRectF::intersects is false for a rectangle
    // without width or height, so a couple in one row would lose its line.
    const double grow = 4 / zoom;
    const QRectF near = seen.adjusted(-grow, -grow, grow, grow);
    for (const quint32 index : m_elbowGrid.near(near)) {
        const Elbow& elbow = m_elbows[index];
        // The grid answers by whole cells, so its finds can still lie well outside the view.
        if (!elbow.bounds.adjusted(-grow, -grow, grow, grow).intersects(seen))
            continue;
        QPolygonF points;
        points.reserve(elbow.points.size());
        for (const QPointF& p : elbow.points)
            points << p * zoom - offset;
        QPainterPath path;
        path.addPolygon(points);
        list.layers[parents].paths.push_back(path);
    }
    const double spouseWidth = FormalTreeLayout::spouseLineWidth * zoom;
    list.layers[spouses].pen.setWidthF(spouseWidth);
    // Dashes of 7 × zoom every 12 × zoom: the pattern is in pen widths.
    list.layers[spouses].pen.setDashPattern({7 * zoom / spouseWidth, 5 * zoom / spouseWidth});
    for (const quint32 index : m_spouseGrid.near(near)) {
        const SpouseLine& line = m_spouseLines[index];
        if (!line.bounds.adjusted(-grow, -grow, grow, grow).intersects(seen))
            continue;
        QPainterPath path(line.from * zoom - offset);
        path.lineTo(line.to * zoom - offset);
        list.layers[spouses].paths.push_back(path);
    }
    const double bucket = renderBucket(zoom);
    const bool moving = driver().isMoving();
    CanvasLayer& cardLayer = list.layers[cards];
    // The cards of the rows in view (the nodes are sorted by rows), and those shown last
    // time, which may have to be put aside: a pan touches no other card.
    const double top = seen.top() - margin - FormalTreeLayout::nodeH;
    const double bottom = seen.bottom() - margin;
    const auto byRow = [](const FormalTreeLayout::Node& node, double y) { return node.pos.y() < y; };
    // A card reaches from its position plus the margin down by nodeH, so the first row worth
    // looking at is the one whose lower edge touches the top of the seen area. The tiny addition
    // to the bottom includes a row that starts exactly on the edge.
    const size_t first = size_t(std::lower_bound(m_nodes.begin(), m_nodes.end(), top, byRow) - m_nodes.begin());
    const size_t last = size_t(std::lower_bound(m_nodes.begin(), m_nodes.end(), bottom + 1e-9, byRow) - m_nodes.begin());
    std::vector<size_t> candidates;
    candidates.reserve(m_shownLast.size() + (last - first));
    // Within each row (sorted by columns) only the cards across the view's width.
    const double leftmost = seen.left() - margin - FormalTreeLayout::nodeW, rightmost = seen.right() - margin;
    const auto rowBegin = m_nodes.begin();
    for (size_t row = first; row < last;) {
        // A row is a run of equal y values. Its end is searched for rather than walked to, so a
        // wide row costs little when only a few of its cards are in view.
        const double y = m_nodes[row].pos.y();
        const auto rowEnd = std::upper_bound(rowBegin + long(row), rowBegin + long(last), y,
                                             [](double value, const FormalTreeLayout::Node& node) { return value < node.pos.y(); });
        const auto byColumn = [](const FormalTreeLayout::Node& node, double x) { return node.pos.x() < x; };
        const auto from = std::lower_bound(rowBegin + long(row), rowEnd, leftmost, byColumn);
        const auto to = std::lower_bound(from, rowEnd, rightmost + 1e-9, byColumn);
        for (auto it = from; it != to; ++it)
            candidates.push_back(size_t(it - rowBegin));
        row = size_t(rowEnd - rowBegin);
    }
    candidates.insert(candidates.end(), m_shownLast.begin(), m_shownLast.end());
    // A card that is in view and was shown last time is listed twice by now and would be painted
    // twice. Sorting also restores the node order, which cardIndex takes as the painting order.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    m_shownLast.clear();
    for (const size_t i : candidates) {
        const QRectF rect(toView(m_nodes[i].pos), QSizeF(FormalTreeLayout::nodeW * zoom, FormalTreeLayout::nodeH * zoom));
        // Updated for candidates only, so the rectangle of a card that has long been off screen is
        // out of date. Readers have to check m_hidden first.
        m_screenRects[i] = rect;
        const bool shown = rect.intersects(visible);
        // The bitmap moves to the cache, which may drop it when the budget is exceeded; the card
        // is then rendered again on its return. Its bucket goes along, so redraw can still tell
        // whether it is sharp enough.
        if (!shown) {
            if (!m_hidden[i] && !m_images[i].isNull()) {
                // Off screen: the bitmap waits aside within the budget.
                const QString key = personKey(m_nodes[i].person);
                m_kept.insert(key, new Kept{key, m_images[i], m_shownBuckets[i]}, int(m_images[i].sizeInBytes()));
                m_images[i] = QImage();
                m_shownBuckets[i] = 0;
            }
            m_hidden[i] = true;
            continue;
        }
        m_hidden[i] = false;
        m_shownLast.push_back(i);
        if (m_images[i].isNull()) {
            const QString key = personKey(m_nodes[i].person);
            // take() hands over ownership, hence the delete below; the image itself lives on in
            // m_images through its shared data.
            if (Kept* kept = m_kept.take(key)) {
                m_images[i] = kept->image;
                m_shownBuckets[i] = kept->bucket;
                delete kept;
            }
        }
        // A missing bitmap is rendered even during a movement, but one that is only too coarse is
        // stretched until the canvas rests. A finer one is kept: after zooming from bucket 1.5
        // down to 0.5 nothing is rendered, while going up to 2 renders once settled.
        if (m_images[i].isNull() || (!moving && m_shownBuckets[i] < bucket))
            renderCard(int(i), bucket);
        if (m_images[i].isNull())
            continue;
        // The bitmap includes a border for the shadow, so it is placed that much larger than the
        // card. Hit testing keeps to the card's own rectangle.
        const double g = shadowMargin * zoom;
        cardLayer.images.push_back({m_images[i], rect.adjusted(-g, -g, g, g), std::nullopt});
    }
}

// Sorts line bounds into square cells so that near() looks only at the cells under the view. A
// line is entered in each cell its bounds touch, by its index in the given vector, so the grid has
// to be rebuilt whenever that vector changes.
void FormalTreeCanvasView::LineGrid::build(const std::vector<QRectF>& bounds)
{
    cells.clear();
    stamps.assign(bounds.size(), 0);
    stamp = 0;
    columns = rows = 0;
    if (bounds.empty())
        return;
    double left = bounds.front().left(), top = bounds.front().top();
    double right = bounds.front().right(), bottom = bounds.front().bottom();
    for (const QRectF& b : bounds) {
        left = std::min(left, b.left());
        top = std::min(top, b.top());
        right = std::max(right, b.right());
        bottom = std::max(bottom, b.bottom());
    }
    origin = QPointF(left, top);
    // About a view's share of a card row per cell, and never more than a million cells.
    cell = std::max(400.0, std::sqrt((right - left + 1) * (bottom - top + 1) / 1e6));
    // The extra column and row take the outermost edge. With bounds of 1000 × 500 and cells of 400
    // there are int(2.5) + 1 = 3 columns and 2 rows, and the right edge falls in column 2, the
    // last one.
    columns = int((right - left) / cell) + 1;
    rows = int((bottom - top) / cell) + 1;
    cells.assign(size_t(columns) * size_t(rows), {});
    for (size_t i = 0; i < bounds.size(); ++i) {
        const QRectF& b = bounds[i];
        const int c0 = int((b.left() - left) / cell), c1 = int((b.right() - left) / cell);
        const int r0 = int((b.top() - top) / cell), r1 = int((b.bottom() - top) / cell);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                cells[size_t(r) * size_t(columns) + size_t(c)].push_back(quint32(i));
    }
}

// Returns the indices of lines in the cells that the area touches, each once, in cell order rather
// than sorted. It is a coarse choice, and the caller still compares the real bounds.
std::vector<quint32> FormalTreeCanvasView::LineGrid::near(const QRectF& area)
{
    std::vector<quint32> found;
    if (cells.empty())
        return found;
    // Clamped while still a double, since the area may reach far beyond the grid. With 3 columns
    // of 400, a left edge 500 before the origin gives floor(−1.25) = −2 and so column 0; one 1700
    // after it gives 4 and so column 2.
    const auto clampTo = [](double v, int count) { return int(std::clamp(std::floor(v), 0.0, double(count - 1))); };
    if (area.right() < origin.x() || area.bottom() < origin.y()
        || area.left() > origin.x() + columns * cell || area.top() > origin.y() + rows * cell)
        return found;
    const int c0 = clampTo((area.left() - origin.x()) / cell, columns);
    const int c1 = clampTo((area.right() - origin.x()) / cell, columns);
    const int r0 = clampTo((area.top() - origin.y()) / cell, rows);
    const int r1 = clampTo((area.bottom() - origin.y()) / cell, rows);
    // A new stamp makes all marks of earlier queries void without clearing them. When the counter
    // wraps to 0, the old marks could match again, so they are cleared once and counting restarts
    // at 1, as 0 means never found.
    if (++stamp == 0) {
        std::fill(stamps.begin(), stamps.end(), 0);
        stamp = 1;
    }
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (const quint32 i : cells[size_t(r) * size_t(columns) + size_t(c)])
                if (stamps[i] != stamp) {
                    // A long line lies in several cells and is reported only from the first one
                    // visited.
                    stamps[i] = stamp;
                    found.push_back(i);
                }
    return found;
}

// Image and bucket have to change together, as redraw judges the image's sharpness by the bucket.
void FormalTreeCanvasView::renderCard(int index, double bucket)
{
    m_images[size_t(index)] = renderCardImage(index, bucket);
    m_shownBuckets[size_t(index)] = bucket;
}

QImage FormalTreeCanvasView::renderCardImage(int index, double bucket) const
{
    const_cast<FormalTreeCanvasView*>(this)->m_renders++;
    const TreePerson& person = m_nodes[size_t(index)].person;
    const QImage photo = photoOf(person.avatarUrl);
    // Pixels per card unit: the screen's scale times the bucket, so 2 × 1.5 gives 3. The lower
    // bound keeps a bitmap usable at tiny scales.
    const double s = std::max(0.5, backingScale() * bucket);
    const QSizeF card(FormalTreeLayout::nodeW, FormalTreeLayout::nodeH);
    // Rounded up so that the last partly covered pixel is not cut off. If no bitmap can be made,
    // the null image returned makes redraw leave this card out and try again next time.
    const int w = int(std::ceil((card.width() + 2 * shadowMargin) * s));
    const int h = int(std::ceil((card.height() + 2 * shadowMargin) * s));
    if (w < 1 || h < 1)
        return {};
    QImage bitmap(w, h, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return {};
    // 2835 dots per metre are 72 per inch (2835 × 0.0254 ≈ 72), so one point of font size is one
    // card unit before the painter's scale. Without it the text would follow the image's default
    // resolution.
    bitmap.setDotsPerMeterX(2835);
    bitmap.setDotsPerMeterY(2835);
    bitmap.fill(Qt::transparent);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(s, s);
    painter.translate(shadowMargin, shadowMargin);
    // The shadow: the card in black at 0.16, blurred 2 and one point down, baked in.
    paintTextShadow(painter, QRectF(QPointF(0, 0), card), 2, QColor::fromRgbF(0, 0, 0, 0.16f), QPointF(0, 1),
                    [](QPainter& inner, const QRectF& at, const QColor& color) {
                        inner.setPen(Qt::NoPen);
                        inner.setBrush(color);
                        inner.drawRoundedRect(at, cardRadius, cardRadius);
                    });
    drawFormalCard(painter, person, m_colors, photo, card);
    return bitmap;
}

// Paints one card with its corner at the painter's origin, in card units, without the shadow.
// Scale and position come from the caller's painter, whose state is restored at the end.
void FormalTreeCanvasView::drawFormalCard(QPainter& painter, const TreePerson& person, const KitColors& colors,
                                          const QImage& photo, QSizeF size)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor accent =
        person.accentColor() ? KinAvatar::colorFromArgb(*person.accentColor()) : kitColor(colors.palette.primary);
    const QRectF body(QPointF(0, 0), size);
    QPainterPath bodyPath;
    bodyPath.addRoundedRect(body, cardRadius, cardRadius);
    painter.fillPath(bodyPath, kitColor(colors.palette.card));
    painter.setPen(QPen(alpha(accent, 0.6), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Moved inwards by half the pen's 1.5, so the whole stroke stays inside the card's body.
    painter.drawRoundedRect(body.adjusted(0.75, 0.75, -0.75, -0.75), 15.25, 15.25);
    const QRectF circle(9.5, (size.height() - 36) / 2, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(alpha(accent, 0.25));
    painter.drawEllipse(circle);
    // Three cases: a loaded photo fills the circle, a person without an avatar gets initials, and
    // one whose photo is not available yet shows the tinted circle alone until photoDidLoad has
    // the card rendered again.
    if (!photo.isNull() && photo.width() > 0) {
        painter.save();
        QPainterPath clip;
        clip.addEllipse(circle);
        painter.setClipPath(clip, Qt::IntersectClip);
        KinAvatar::drawAspectFill(painter, photo, circle);
        painter.restore();
    } else if (!person.avatarUrl) {
        const QFont font = sized(13, QFont::Bold);
        // Measured for the device painted on, because its resolution decides the width. The text
        // is drawn from its baseline: with an ascent of 12 and a descent of 4 it lies 12 − 8 = 4
        // below the circle's centre.
        const QFontMetricsF metrics(font, painter.device());
        const QString initials = person.initials();
        painter.setFont(font);
        painter.setPen(accent);
        painter.drawText(QPointF(circle.center().x() - metrics.horizontalAdvance(initials) / 2,
                                 circle.center().y() - metrics.height() / 2 + metrics.ascent()),
                         initials);
    }
    if (person.userId && KitIcons::resourceFor(QStringLiteral("checkmark.seal.fill")))
        KitIcons::paint(painter, QStringLiteral("checkmark.seal.fill"),
                        QRectF(textRight(person), size.height() / 2 - 7, 14, 14),
                        kitColor(colors.palette.primary.withAlpha(0.7)));
    const QColor ink = kitColor(colors.palette.text);
    QPaintDevice* device = painter.device();
    const std::vector<CardLine> lines = cardLineFonts(person, device);
    const QColor inks[] = {ink, ink, alpha(ink, 0.5)};
    double total = 0;
    std::vector<double> heights;
    // Whole heights for the lines, whose block is centred on the card: 16, 15 and 13 make 44, so
    // the first line starts 22 above the middle. Without years, the two names are centred by
    // themselves.
    for (const CardLine& line : lines) {
        const QFontMetricsF metrics(line.font, device);
        heights.push_back(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()));
        total += heights.back();
    }
    double top = size.height() / 2 - total / 2;
    const double x = textLeft;
    const double width = std::max(0.0, textRight(person) - x);
    for (size_t i = 0; i < lines.size(); ++i) {
        painter.setFont(lines[i].font);
        painter.setPen(inks[i]);
        painter.drawText(QRectF(x, top, width, heights[i]), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         lines[i].text);
        top += heights[i];
    }
    painter.restore();
}

// The texts as the card shows them, already cut to the room, so the result depends on the device
// as well as on the person.
QStringList FormalTreeCanvasView::cardLines(const TreePerson& person, QPaintDevice* device)
{
    QStringList texts;
    for (const CardLine& line : cardLineFonts(person, device))
        texts << line.text;
    return texts;
}

void FormalTreeCanvasView::didSettle()
{
    // While moving, redraw puts up with coarse bitmaps; this pass at rest renders the sharp ones.
    redraw();
    itemsDidChange();
}

void FormalTreeCanvasView::backingScaleDidChange()
{
    // A bucket of 0 is below the smallest real one, 0.5, so the next redraw at rest renders each
    // shown card again. Until then the old bitmaps stay usable. Those in the cache were made for
    // the old scale and are dropped.
    std::fill(m_shownBuckets.begin(), m_shownBuckets.end(), 0);
    m_kept.clear();
}

void FormalTreeCanvasView::photoDidLoad(const QString& path)
{
    // Several persons may share a picture, so the search does not stop at the first. Shown cards
    // are marked for rendering and put-aside bitmaps are discarded, so both come back with the
    // photo.
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].person.avatarUrl && *m_nodes[i].person.avatarUrl == path) {
            m_shownBuckets[i] = 0;
            m_kept.remove(personKey(m_nodes[i].person));
        }
    redraw();
    QWidget::update();
}

std::optional<QRectF> FormalTreeCanvasView::contentBounds() const
{
    if (!m_layout)
        return std::nullopt;
    // The tree itself, without the margin that the content size includes on all sides.
    return QRectF(QPointF(margin, margin), m_layout->canvasSize);
}

std::optional<int> FormalTreeCanvasView::cardIndex(QPointF point) const
{
    // Backwards, because later nodes are painted over earlier ones and the uppermost card should
    // answer. Hidden cards are passed over, as their rectangles may be from an earlier position.
    for (int i = int(m_nodes.size()) - 1; i >= 0; --i)
        if (!m_hidden[size_t(i)] && m_screenRects[size_t(i)].contains(point))
            return i;
    return std::nullopt;
}

void FormalTreeCanvasView::didTapCard(int index)
{
    if (index >= 0 && index < int(m_nodes.size()) && onTap)
        onTap(m_nodes[size_t(index)].person);
}

std::unique_ptr<QMenu> FormalTreeCanvasView::menuForCard(int index)
{
    if (index < 0 || index >= int(m_nodes.size()))
        return nullptr;
    // A copy, because the layout may be replaced while the menu is open and the index would then
    // mean someone else.
    const TreePerson person = m_nodes[size_t(index)].person;
    QStringList parts;
    for (const QString& part : {person.lastName, person.firstName})
        if (!part.isEmpty())
            parts << part;
    const QString name = parts.join(u' ');
    // A name is shown as written: an "&" in it is no shortcut mark.
    auto menu = std::make_unique<QMenu>(plainMenuText(name), this);
    menu->addAction(name.isEmpty() ? TreeText::dash : plainMenuText(name))->setEnabled(false);
    menu->addSeparator();
    // The action may fire after the view is gone, so it checks the pointer before it reads onTap.
    QPointer<FormalTreeCanvasView> self(this);
    auto* edit = new TreeMenuItem(TreeText::formalEditTitle, [self, person] {
        if (self && self->onTap)
            self->onTap(person);
    }, menu.get());
    edit->setSymbol(QStringLiteral("pencil"));
    menu->addAction(edit);
    return menu;
}

std::vector<CanvasItemInfo> FormalTreeCanvasView::accessibleItems() const
{
    std::vector<CanvasItemInfo> items;
    const QRectF bounds(0, 0, width(), height());
    for (int i = 0; i < int(m_nodes.size()); ++i) {
        // Cards slightly outside the view count as shown for drawing, so the view's own rectangle
        // is tested as well. Each item carries its node index, not its place in this list.
        if (m_hidden[size_t(i)] || !m_screenRects[size_t(i)].intersects(bounds))
            continue;
        const TreePerson& p = m_nodes[size_t(i)].person;
        QStringList parts;
        for (const QString& part : {p.lastName, p.firstName, p.yearsText().value_or(QString())})
            if (!part.isEmpty())
                parts << part;
        // Nothing to read leaves the label empty: the reader names the button by its role.
        items.push_back({i, parts.join(QStringLiteral(", ")), m_screenRects[size_t(i)]});
    }
    return items;
}

} // namespace qelt
