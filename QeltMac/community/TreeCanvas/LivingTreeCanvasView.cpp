/*
 * Draws a kin tree as a display list of layers and answers taps, menus and accessibility from the
 * same card rectangles. updateTree() fixes the order of the persons, and that index ties together
 * their render keys, boxes, screen rectangles and card slots. redraw() brings the layout to the
 * screen at the driver's zoom and offset, and updateCards() gives each visible card a slot whose
 * bitmap is kept, taken from the cache or drawn by renderCard(). Once movement ends, didSettle()
 * queues the cards that are still too coarse for sharpening in batches, and photoDidLoad() renews
 * the cards whose photo has arrived.
 */
#include "TreeCanvas/LivingTreeCanvasView.h"

#include "Account/User.h"
#include "TreeCanvas/KinAvatar.h"
#include "TreeCanvas/KinCardPainter.h"
#include "TreeCanvas/KinPhotoCache.h"
#include "TreeCanvas/TreeCanvasItems.h"
#include "Trees/TreeText.h"
#include "ViewKit/KitAccessible.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cmath>

// Q_INIT_RESOURCE does not work inside a namespace, so this function has to stay at global scope.
static void initTreeCanvasResources()
{
    // A static library's resources are not registered unless something asks for them.
    Q_INIT_RESOURCE(treecanvas);
}

namespace qelt {

using LivingTreeGeometry::CardMode;

namespace {

const QImage& foliage()
{
    static const QImage picture = [] {
        initTreeCanvasResources();
        return QImage(QStringLiteral(":/treecanvas/TreeFoliage.jpg"));
    }();
    return picture;
}

QColor argb(quint32 v)
{
    return KinAvatar::colorFromArgb(v);
}

// The result is added to halfMale to pick a layer, so halfMale, halfFemale and halfOther must stay
// consecutive and in this order. A gender that is neither male nor female goes to the last one.
int halfLayerOf(const QString& gender)
{
    if (gender == KinGender::male)
        return 0;
    if (gender == KinGender::female)
        return 1;
    return 2;
}

} // namespace

LivingTreeCanvasView::LivingTreeCanvasView(QWidget* parent, TreeZoomClock* clock)
    : TreeCanvasView(KinZoom::minScale, KinZoom::maxScale, parent, clock)
{
    useCanvasAccessible("qelt::LivingTreeCanvasView");
    setAccessibleName(accessibleTitle);
    // Qt does not erase the widget before painting with this attribute, so the display list has to
    // cover the whole area itself, beginning with its fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    CanvasDisplayList& list = displayList();
    list.fill = argb(rootColor);
    list.layers.resize(Layer::count);
    list.layers[background].backdrop = true;
    list.layers[veil].brush = Qt::white;
    list.layers[halfMale].brush = argb(KinStyle::frameHalf(KinGender::male));
    list.layers[halfFemale].brush = argb(KinStyle::frameHalf(KinGender::female));
    list.layers[halfOther].brush = argb(KinStyle::frameHalf(KinGender::unspecified));
    list.layers[borders].pen = QPen(argb(KinStyle::withAlpha(KinStyle::edgeColor, 0.5)), 1.5);
    list.layers[owner].pen = QPen(argb(KinStyle::accountColor), 3.5);
    QPen branch(argb(KinStyle::edgeColor), KinScene::branchWidth);
    branch.setCapStyle(Qt::RoundCap);
    list.layers[branches].pen = branch;
    list.layers[dots].brush = argb(KinStyle::edgeColor);
    list.layers[rings].pen = QPen(argb(KinStyle::accountColor), 3.5);
    m_backgroundImage = foliage();
    m_hiddenDrop.setSingleShot(true);
    m_hiddenDrop.setInterval(hiddenDropMs);
    // The slots are cleared along with the cache because a QImage shares its pixels: a slot that
    // kept its image would keep the memory too. Their keys go as well, so the next updateCards()
    // finds them stale.
    connect(&m_hiddenDrop, &QTimer::timeout, this, [this] {
        // Hidden a while: no memory warning reaches us, so the bitmaps go.
        m_images.removeAll();
        for (auto& slot : m_slots)
            slot->clearImage();
    });
}

const KinCardSlot* LivingTreeCanvasView::activeSlot(int index) const
{
    return m_active.value(index, nullptr);
}

// Rounds the zoom up to the next half step, so that a bitmap is not enlarged until the zoom passes
// 2.5. Zoom 0.6 gives ceil(1.2) / 2 = 1.0, zoom 1.2 gives ceil(2.4) / 2 = 1.5, and zoom 4 stays at
// 2.5. Small zoom changes within one step reuse the same bitmap.
double LivingTreeCanvasView::renderBucket(double zoom)
{
    const double bucket = zoom <= 0.3 ? 0.5 : std::ceil(std::min(zoom, 2.5) * 2) / 2;
    return std::clamp(bucket, 0.5, 2.5);
}

// Hashes the content a card is drawn from, so an edit to that content leads to a new cache entry.
// Detail and scale are fixed at 0 and 1.0 to keep the key independent of the zoom; the card mode
// is the other half of the cache key. The has_value() flags tell a missing text from an empty one,
// and `ready` makes the key change when a photo arrives.
qint64 LivingTreeCanvasView::renderKey(const KinPerson& person, bool isEgo, bool ready)
{
    const KinCardContent c = KinCardContent::make(person, 0, 1.0, isEgo, QTimeZone::systemTimeZone());
    size_t seed = qHashMulti(0, c.isCompact, c.nameLines, c.yearText.has_value(), c.yearText.value_or(QString()),
                             c.initial, c.gender, c.avatarUrl.has_value(), c.avatarUrl.value_or(QString()));
    seed = qHashMulti(seed, c.isEgo, c.isAccount, c.borderColor, c.borderWidth, c.fillColor, c.nameColor, ready);
    return qint64(seed);
}

void LivingTreeCanvasView::setPhotos(KinPhotoCache* photos)
{
    // The old cache is disconnected first, so that its late announcements no longer reach this
    // view. The render keys are not recomputed here; they take up the new photos' state in
    // photoDidLoad() or with the next changed tree.
    disconnect(m_photoLink);
    m_photos = photos;
    if (!photos)
        return;
    m_photoLink = connect(photos, &KinPhotoCache::didLoad, this, &LivingTreeCanvasView::photoDidLoad);
    // Photos that failed before are tried again whenever the living tree is shown anew.
    photos->clearFailed();
}

// Asking for a photo that is not in memory may start its load, so this is called when a card is
// really drawn; photoReady() is the query without that effect.
QImage LivingTreeCanvasView::photoOf(const std::optional<QString>& avatarUrl) const
{
    return m_photos ? m_photos->image(avatarUrl) : QImage();
}

bool LivingTreeCanvasView::photoReady(const KinPerson& person) const
{
    return m_photos && m_photos->isReady(person.avatarUrl);
}

// A layout point p appears on screen at p × zoom plus this offset. With a margin of 100, a zoom of
// 2 and a scroll offset of 50, layout x 30 lands at 60 + 200 − 50 = 210.
QPointF LivingTreeCanvasView::sceneOffset() const
{
    const double zoom = driver().zoom();
    return QPointF(KinZoom::boundaryMargin * zoom - driver().offset().x(),
                   KinZoom::boundaryMargin * zoom - driver().offset().y());
}

double LivingTreeCanvasView::backgroundScale() const
{
    return KinZoom::backgroundScale(driver().zoom());
}

void LivingTreeCanvasView::setBackground(const std::optional<QString>& path, double lighten)
{
    // The veil is updated before the path is compared, so a change of lightening alone takes
    // effect without loading the picture again.
    CanvasLayer& layer = displayList().layers[veil];
    layer.opacity = std::clamp(lighten, 0.0, 1.0);
    layer.hidden = lighten <= 0;
    // The separate flag tells the first call from a repeated one: without it, a first call with no
    // path would equal the initial empty value and be skipped.
    if (m_backgroundPathSet && path == m_backgroundPath) {
        QWidget::update();
        return;
    }
    m_backgroundPathSet = true;
    m_backgroundPath = path;
    const quint64 generation = ++m_backgroundRevision; // supersedes a load under way
    // The foliage stands in while a picture loads, and it stays when the path is empty, gives no
    // usable URL or its load fails.
    m_backgroundImage = foliage();
    placeBackground();
    QWidget::update();
    KitImageSource* source = KitImageSource::current();
    if (!path || path->isEmpty() || !source)
        return;
    const std::optional<QString> address = source->address(*path);
    const QUrl url = address ? QUrl(*address, QUrl::StrictMode) : QUrl();
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    source->load(url, this, [self = QPointer<LivingTreeCanvasView>(this), generation](const QImage& image) {
        // The result counts only if no other path was set meanwhile; otherwise a slow early load
        // could replace the newer background.
        if (!self || self->m_backgroundRevision != generation || image.isNull())
            return;
        self->m_backgroundImage = image;
        self->placeBackground();
        self->QWidget::update();
    });
}

void LivingTreeCanvasView::placeBackground()
{
    CanvasLayer& layer = displayList().layers[background];
    layer.images.clear();
    layer.hidden = m_backgroundImage.isNull();
    if (m_backgroundImage.isNull() || width() <= 0 || height() <= 0)
        return;
    // Aspect fill of the view, scaled about its centre by the larger of the zoom and 1.
    const QRectF view(0, 0, width(), height());
    QRectF filled = KinAvatar::aspectFillRect(m_backgroundImage.deviceIndependentSize(), view);
    const double s = backgroundScale();
    const QPointF centre = view.center();
    // For an 800 × 600 view, a fill of 1000 × 600 starts at (−100, 0). At scale 1.5 about the
    // centre (400, 300) it becomes 1500 × 900 from (−350, −150), so the view stays covered.
    filled = QRectF(centre + (filled.topLeft() - centre) * s, filled.size() * s);
    layer.images.push_back({m_backgroundImage, filled, std::nullopt});
    // The veil covers exactly the view and is not scaled with the picture, so it is rebuilt here
    // whenever the size may have changed.
    displayList().layers[veil].paths = {[&] {
        QPainterPath path;
        path.addRect(view);
        return path;
    }()};
}

void LivingTreeCanvasView::updateTree(const KinTree& tree, const KinLayout& layout)
{
    // An equal tree is ignored together with the layout that came with it, which keeps the
    // rendered cards and saves a redraw.
    if (m_tree && *m_tree == tree)
        return;
    m_tree = tree;
    m_layout = layout;
    // This order defines the card index used by the parallel vectors, the active slots, hit
    // testing and accessibility. Members without a person in the tree are skipped, so an index is
    // not a position in the layout's units.
    m_persons.clear();
    for (const KinUnit& unit : layout.units)
        for (const QString& id : unit.members)
            if (const KinPerson* person = tree.get(id))
                m_persons.push_back(*person);
    m_egoIndex.reset();
    for (int i = 0; i < int(m_persons.size()); ++i)
        if (!m_egoIndex && m_persons[size_t(i)].id == tree.egoId)
            m_egoIndex = i;
    m_renderKeys.clear();
    m_keyPhotoReady.clear();
    for (const KinPerson& person : m_persons) {
        const bool ready = photoReady(person);
        m_renderKeys.push_back(renderKey(person, person.id == tree.egoId, ready));
        m_keyPhotoReady.push_back(ready);
    }
    // The geometry is otherwise rebuilt only when the zoom changes, so without this reset a new
    // tree at the same zoom would be drawn with the old boxes. The active slots are parked because
    // their indexes now stand for other persons.
    m_geometry.reset();
    m_screenRects.assign(m_persons.size(), QRectF());
    parkAll();
    // The margin is added on both sides, which is why sceneOffset() and centerOnEgo() shift layout
    // points by one margin. The size is set before centring, so that the driver knows the new
    // extent when it is asked to move.
    driver().setContentSize(QSizeF(layout.canvasSize.width() + 2 * KinZoom::boundaryMargin,
                                   layout.canvasSize.height() + 2 * KinZoom::boundaryMargin));
    centerOnEgo();
    redraw();
    QWidget::update();
    itemsDidChange();
}

void LivingTreeCanvasView::centerOnEgo()
{
    // This is tried both when a tree arrives and when the viewport changes, since either may come
    // first. It succeeds once; later trees leave the user's position alone.
    if (m_centered || !m_layout)
        return;
    // The size the driver was given: a widget not yet shown has no real one.
    const QSizeF view = driver().viewport();
    if (view.width() <= 0 || view.height() <= 0)
        return;
    m_centered = true;
    driver().zoomTo(1.0,
                    QPointF(m_layout->egoCenter.x() + KinZoom::boundaryMargin,
                            m_layout->egoCenter.y() + KinZoom::boundaryMargin),
                    QPointF(view.width() / 2.0, view.height() / 2.0));
}

// A slot is owned by m_slots, and its plain pointer sits either in m_active or in m_spare. A
// parked slot keeps its bitmap and key, so it can be shown again without drawing if it next gets
// the same content and mode.
void LivingTreeCanvasView::parkAll()
{
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        it.value()->hidden = true;
        m_spare.push_back(it.value());
    }
    m_active.clear();
}

void LivingTreeCanvasView::clearScene()
{
    CanvasDisplayList& list = displayList();
    // The background and veil layers are left out on purpose: they do not depend on a tree.
    // Emptying m_visible as well stops taps and accessibility from finding cards that are gone.
    for (int layer : {halfMale, halfFemale, halfOther, borders, owner, branches, dots, cards, rings})
        list.layers[size_t(layer)].clear();
    parkAll();
    m_visible.clear();
}

void LivingTreeCanvasView::viewportDidChange()
{
    placeBackground();
    centerOnEgo();
}

void LivingTreeCanvasView::redraw()
{
    placeBackground();
    displayList().fastImages = driver().isMoving();
    if (!m_tree || !m_layout || width() <= 0 || height() <= 0) {
        clearScene();
        return;
    }
    const double zoom = driver().zoom();
    // Panning changes only the offset, so the scene is made again only for another zoom or after
    // updateTree() has reset it. The boxes are looked up by id at the same time, so that a pan can
    // use plain indexes; a person without a box gets nullopt.
    if (!m_geometry || m_geometry->scale != zoom) {
        m_geometry = KinScene::make(*m_layout, *m_tree, zoom);
        m_boxes.clear();
        m_boxes.reserve(m_persons.size());
        for (const KinPerson& person : m_persons) {
            const auto box = m_geometry->boxes.constFind(person.id);
            m_boxes.push_back(box == m_geometry->boxes.constEnd() ? std::nullopt : std::optional<QRectF>(*box));
        }
    }
    const QPointF offset = sceneOffset();
    const QRectF visible = QRectF(0, 0, width(), height()).adjusted(-visibleGrow, -visibleGrow, visibleGrow, visibleGrow);
    drawFrames(m_geometry->frames, zoom, offset, visible);
    drawBranches(m_geometry->branches, m_geometry->dots, zoom, offset, visible);
    updateCards(m_geometry->detail, m_boxes, zoom, offset, visible);
}

// Sorts the visible couple frames into layers by border kind and by the gender of each half. A
// layer has one pen, so the frames in it share a width; the starting values apply when no frame of
// that kind is visible.
void LivingTreeCanvasView::drawFrames(const std::vector<KinCoupleFrame>& frames, double zoom, QPointF offset,
                                      const QRectF& visible)
{
    CanvasDisplayList& list = displayList();
    for (int layer : {halfMale, halfFemale, halfOther, borders, owner})
        list.layers[size_t(layer)].clear();
    double borderWidth = 1.5 * zoom;
    double ownerWidth = KinZoom::nonScalingWidth(zoom) * zoom;
    for (const KinCoupleFrame& frame : frames) {
        const QRectF s(frame.rect.left() * zoom + offset.x(), frame.rect.top() * zoom + offset.y(),
                       frame.rect.width() * zoom, frame.rect.height() * zoom);
        if (!s.intersects(visible))
            continue;
        const double w = frame.borderWidth * zoom;
        (frame.isOwner ? ownerWidth : borderWidth) = w;
        // A stroke is centred on its path, so the path is inset by half the width. With w = 3 the
        // path lies 1.5 inside the frame, the stroke covers 0 to 3, and the coloured halves begin
        // at 3.
        const QRectF outline = s.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        // The radius is capped at half the shorter side and never goes below 0, because a small
        // zoom or a thick border can leave less room than the corner asks for.
        const double r = std::max(0.0, std::min({outline.height() / 2, outline.width() / 2,
                                                 zoom * frame.cornerRadius - w / 2}));
        QPainterPath path;
        path.addRoundedRect(outline, r, r);
        list.layers[size_t(frame.isOwner ? owner : borders)].paths.push_back(path);
        const QRectF f = s.adjusted(w, w, -w, -w);
        if (f.width() > 0 && f.height() > 0) {
            const double half = std::max(0.0, frame.cornerRadius - 1.5) * zoom;
            const double leftWidth = f.width() / 2;
            list.layers[size_t(halfMale + halfLayerOf(frame.leftGender))].paths.push_back(
                LivingTreeGeometry::halfFramePath(QRectF(f.left(), f.top(), leftWidth, f.height()), half, true));
            list.layers[size_t(halfMale + halfLayerOf(frame.rightGender))].paths.push_back(
                LivingTreeGeometry::halfFramePath(QRectF(f.left() + leftWidth, f.top(), f.width() - leftWidth,
                                                         f.height()),
                                                  half, false));
        }
    }
    list.layers[borders].pen.setWidthF(borderWidth);
    list.layers[owner].pen.setWidthF(ownerWidth);
}

void LivingTreeCanvasView::drawBranches(const std::vector<KinBranch>& list, const std::vector<QPointF>& points,
                                        double zoom, QPointF offset, const QRectF& visible)
{
    CanvasLayer& lines = displayList().layers[branches];
    CanvasLayer& junctions = displayList().layers[dots];
    lines.clear();
    junctions.clear();
    const double r = KinScene::dotRadius * zoom;
    lines.pen.setWidthF(KinScene::branchWidth * zoom);
    const auto screen = [&](QPointF p) { return p * zoom + offset; };
    for (const KinBranch& branch : list) {
        const QPointF from = screen(branch.from), to = screen(branch.to);
        // A straight vertical or horizontal branch has a rectangle of zero width or height, which
        // QRectF::intersects() always rejects. Growing it by the dot radius gives it an area to
        // test.
        const QRectF span = QRectF(from, to).normalized().adjusted(-r, -r, r, r);
        if (!span.intersects(visible))
            continue;
        QPainterPath path(from);
        path.cubicTo(screen(branch.control1), screen(branch.control2), to);
        lines.paths.push_back(path);
    }
    for (const QPointF& dot : points) {
        const QPointF p = screen(dot);
        if (visible.contains(p))
            junctions.ellipses.push_back(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
    }
}

void LivingTreeCanvasView::updateCards(int detail, const std::vector<std::optional<QRectF>>& boxes, double zoom,
                                       QPointF offset, const QRectF& visible)
{
    if (m_screenRects.size() != m_persons.size())
        m_screenRects.assign(m_persons.size(), QRectF());
    std::vector<int> shown;
    for (int j = 0; j < int(m_persons.size()); ++j) {
        const std::optional<QRectF>& box = size_t(j) < boxes.size() ? boxes[size_t(j)] : std::nullopt;
        if (!box) {
            m_screenRects[size_t(j)] = QRectF();
            continue;
        }
        const QRectF rect(box->left() * zoom + offset.x(), box->top() * zoom + offset.y(), box->width() * zoom,
                          box->height() * zoom);
        m_screenRects[size_t(j)] = rect;
        // The indexes are added in rising order, which the binary search below depends on.
        if (rect.intersects(visible))
            shown.push_back(j);
    }
    // Cards that left the view give up their slots before new ones ask for any, so the pool grows
    // only to the largest number of cards shown at once.
    for (auto it = m_active.begin(); it != m_active.end();) {
        if (std::binary_search(shown.begin(), shown.end(), it.key())) {
            ++it;
            continue;
        }
        it.value()->hidden = true;
        m_spare.push_back(it.value());
        it = m_active.erase(it);
    }
    const CardMode mode = LivingTreeGeometry::cardMode(detail);
    const double bucket = renderBucket(zoom);
    const double ring = KinZoom::nonScalingWidth(zoom);
    const bool moving = driver().isMoving();
    for (int i : shown) {
        KinCardSlot* slot = m_active.value(i, nullptr);
        if (!slot) {
            if (!m_spare.empty()) {
                slot = m_spare.back();
                m_spare.pop_back();
            } else {
                m_slots.push_back(std::make_unique<KinCardSlot>());
                slot = m_slots.back().get();
            }
            slot->hidden = false;
            m_active.insert(i, slot);
        }
        // configure() has to come before the key is compared: a change of mode blanks the slot,
        // and it then asks for a bitmap of the new mode.
        slot->configure(mode, m_persons[size_t(i)].isAccount());
        slot->layoutRing(ring);
        const KinCardImageCache::Key key{m_renderKeys[size_t(i)], mode};
        if (slot->showsKey(key) && slot->shownBucket >= bucket)
            continue;
        // A cached bitmap is used if it is sharp enough, or if the slot does not show this content
        // yet, as a coarse picture beats a blank or wrong one. Say bucket 2.0 is needed and 1.0 is
        // cached: a slot with another key shows the 1.0 at once, keeps it while moving and is
        // otherwise drawn again at 2.0. A slot already showing this key is left alone during
        // movement. With nothing cached and another key in the slot, the card is drawn even while
        // moving.
        if (const KinCardImageCache::Entry* entry = m_images.entry(key);
            entry && (entry->bucket >= bucket || !slot->showsKey(key))) {
            slot->show(entry->image, key, entry->bucket);
            if (entry->bucket >= bucket || moving)
                continue;
        } else if (slot->showsKey(key) && moving) {
            continue;
        }
        renderCard(i, key.render, mode, *slot, bucket);
    }
    // placeCards() walks m_visible, so the new list has to be in place first.
    m_visible = std::move(shown);
    placeCards();
}

void LivingTreeCanvasView::placeCards()
{
    CanvasLayer& cardLayer = displayList().layers[cards];
    CanvasLayer& ringLayer = displayList().layers[rings];
    cardLayer.clear();
    ringLayer.clear();
    const double zoom = driver().zoom();
    double ringPen = 0;
    for (int i : m_visible) {
        const KinCardSlot* slot = m_active.value(i, nullptr);
        if (!slot || slot->hidden)
            continue;
        const QSizeF size = slot->bounds() * zoom;
        // The card is centred on its box by its own size, which comes from the card mode and need
        // not equal the size of the box.
        const QPointF origin = m_screenRects[size_t(i)].center() - QPointF(size.width() / 2, size.height() / 2);
        const auto toScreen = [&](const QRectF& r) {
            return QRectF(origin + r.topLeft() * zoom, r.size() * zoom);
        };
        if (!slot->image.isNull()) {
            CanvasImageDraw draw{slot->image, toScreen(slot->bitmapRect()), std::nullopt};
            // Compact bitmaps are clipped to rounded corners here, while the other modes are
            // placed whole, since their bitmap reaches into the shadow margin outside the card.
            if (slot->mode == CardMode::compact) {
                QPainterPath clip;
                const double r = KinCardSlot::innerCornerRadius * zoom;
                clip.addRoundedRect(draw.target, r, r);
                draw.clip = clip;
            }
            cardLayer.images.push_back(std::move(draw));
        }
        if (slot->isAccount) {
            // The ring width is held in card points and multiplied by the zoom here. The path is
            // inset by half of it, so that the outer edge of the stroke meets the card's edge.
            // updateCards() gives all visible slots the same width, so one pen serves them all.
            const double w = slot->ringWidth * zoom;
            ringPen = w;
            const QRectF ring = toScreen(QRectF(QPointF(0, 0), slot->bounds())).adjusted(w / 2, w / 2, -w / 2, -w / 2);
            const double r = std::max(0.0, slot->ringCornerRadius() * zoom - w / 2);
            QPainterPath path;
            path.addRoundedRect(ring, r, r);
            ringLayer.paths.push_back(path);
        }
    }
    ringLayer.pen.setWidthF(ringPen);
}

void LivingTreeCanvasView::renderCard(int index, qint64 key, CardMode mode, KinCardSlot& slot, double bucket)
{
    if (index < 0 || index >= int(m_persons.size()))
        return;
    ++m_renders;
    const KinPerson& person = m_persons[size_t(index)];
    const KinCardContent content = KinCardContent::make(person, LivingTreeGeometry::contentDetail(mode), 1.0,
                                                        m_egoIndex == index, QTimeZone::systemTimeZone());
    // This may start the photo's load. The card is then drawn without a photo, and photoDidLoad()
    // renews it when the photo arrives.
    const QImage photo = photoOf(person.avatarUrl);
    // The result is in pixels per card point: a backing scale of 2 and bucket 1.5 give 3, so a
    // card 100 points wide takes 300 pixels. The floor of 0.5 matters only when the backing scale
    // is below 1.
    const double scale = std::max(0.5, backingScale() * bucket);
    const QSizeF card = LivingTreeGeometry::cardSize(mode);
    QImage bitmap;
    if (mode != CardMode::compact) {
        bitmap = KinCardPainter::cardBitmap(content, photo, scale, KinCardSlot::shadowMargin);
    } else {
        const int w = int(std::ceil(card.width() * scale)), h = int(std::ceil(card.height() * scale));
        if (w > 0 && h > 0)
            bitmap = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        if (!bitmap.isNull()) {
            // 72 dpi: a font of 12 points is 12 card points at every scale.
            bitmap.setDotsPerMeterX(2835);
            bitmap.setDotsPerMeterY(2835);
            // A new QImage has uninitialised pixels, so the areas the painter leaves untouched
            // would show garbage without this fill.
            bitmap.fill(Qt::transparent);
            QPainter painter(&bitmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(scale, scale);
            KinCardPainter::drawCompact(painter, content, photo, card);
        }
    }
    // If no bitmap could be made, the slot and the cache keep what they had.
    if (bitmap.isNull())
        return;
    const KinCardImageCache::Key cacheKey{key, mode};
    if (photo.isNull() && index < int(m_keyPhotoReady.size()) && m_keyPhotoReady[size_t(index)]) {
        // The key says the photo was ready but it went in between: show this drawing,
        // keep it out of the cache and leave the card stale, so that the photo's
        // arrival draws it again.
        slot.image = bitmap;
        // The render key already says "ready", so it will be the same when the photo returns. The
        // missing shown key is what makes photoDidLoad() notice this card.
        slot.shownKey.reset();
        slot.shownBucket = 0;
        return;
    }
    m_images.store(bitmap, cacheKey, bucket);
    slot.show(bitmap, cacheKey, bucket);
}

void LivingTreeCanvasView::didSettle()
{
    // The redraw comes first because it fills m_visible and may already sharpen cards; only those
    // still below the needed bucket are queued.
    redraw();
    const double bucket = renderBucket(driver().zoom());
    m_pendingSharpen.clear();
    for (int i : m_visible)
        if (const KinCardSlot* slot = m_active.value(i, nullptr); slot && slot->shownBucket < bucket)
            m_pendingSharpen.push_back(i);
    scheduleSharpen();
    itemsDidChange();
}

void LivingTreeCanvasView::scheduleSharpen()
{
    // One timer at a time is enough, because each batch schedules the next. The zero delay returns
    // to the event loop in between, so input is handled between batches.
    if (m_pendingSharpen.empty() || m_sharpenScheduled)
        return;
    m_sharpenScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_sharpenScheduled = false;
        sharpenBatch();
    });
}

void LivingTreeCanvasView::sharpenBatch()
{
    // New movement makes the queue obsolete, so it is dropped; didSettle() builds another for the
    // zoom and cards it finds.
    if (driver().isMoving()) {
        m_pendingSharpen.clear();
        return;
    }
    const double zoom = driver().zoom();
    const double bucket = renderBucket(zoom);
    const CardMode mode = LivingTreeGeometry::cardMode(KinZoom::detail(zoom));
    int budget = sharpenBudget;
    // The budget counts drawings only: cards that have left the view or are already sharp are
    // skipped free of charge. With a budget of 3 and ten stale cards, the batches draw 3, 3, 3 and
    // 1.
    while (budget > 0 && !m_pendingSharpen.empty()) {
        const int i = m_pendingSharpen.back();
        m_pendingSharpen.pop_back();
        KinCardSlot* slot = m_active.value(i, nullptr);
        if (!slot || i >= int(m_renderKeys.size()))
            continue;
        const KinCardImageCache::Key key{m_renderKeys[size_t(i)], mode};
        if (slot->showsKey(key) && slot->shownBucket >= bucket)
            continue;
        renderCard(i, key.render, mode, *slot, bucket);
        --budget;
    }
    // The card layer holds its own QImage values, so the new bitmaps reach the screen only after
    // the layer is filled again.
    placeCards();
    QWidget::update();
    scheduleSharpen();
}

void LivingTreeCanvasView::photoDidLoad(const QString& path)
{
    if (path.isEmpty() || m_persons.empty())
        return;
    bool changed = false;
    // Several persons can share one address, so the search does not stop at the first match.
    for (int i = 0; i < int(m_persons.size()); ++i) {
        const KinPerson& person = m_persons[size_t(i)];
        if (person.avatarUrl != path)
            continue;
        const bool ready = photoReady(person);
        const qint64 key = renderKey(person, m_egoIndex == i, ready);
        const KinCardSlot* slot = m_active.value(i, nullptr);
        // A changed key covers the usual case, a photo that was not ready before. The second test
        // catches an active card that renderCard() left without a key; its render key may not have
        // changed at all.
        if (key != m_renderKeys[size_t(i)] || (slot && !slot->shownKey)) {
            m_renderKeys[size_t(i)] = key;
            m_keyPhotoReady[size_t(i)] = ready;
            changed = true;
        }
    }
    if (changed) {
        redraw();
        QWidget::update();
    }
}

void LivingTreeCanvasView::backingScaleDidChange()
{
    // The bucket does not include the backing scale, so a bitmap cached for one pixel density
    // would pass as sharp enough at another.
    m_images.removeAll();
    for (auto it = m_active.begin(); it != m_active.end(); ++it)
        it.value()->clearImage();
}

std::optional<QRectF> LivingTreeCanvasView::contentBounds() const
{
    if (!m_layout)
        return std::nullopt;
    // These bounds are in content coordinates at zoom 1, where the layout begins one margin in
    // from the top left.
    return QRectF(QPointF(KinZoom::boundaryMargin, KinZoom::boundaryMargin), m_layout->canvasSize);
}

std::optional<int> LivingTreeCanvasView::cardIndex(QPointF point) const
{
    std::optional<int> fallback;
    // Later cards are drawn over earlier ones, so the search runs backwards to find the topmost
    // first.
    for (auto it = m_visible.rbegin(); it != m_visible.rend(); ++it) {
        const QRectF rect = m_screenRects[size_t(*it)];
        // Small cards get a touch area of at least 24 × 24: one 10 wide grows by 7 on each side. A
        // point inside a card's real rectangle wins over a grown one, which serves only as the
        // fallback.
        const double dx = rect.width() < 24 ? (24 - rect.width()) / 2 : 0;
        const double dy = rect.height() < 24 ? (24 - rect.height()) / 2 : 0;
        if (!rect.adjusted(-dx, -dy, dx, dy).contains(point))
            continue;
        if (rect.contains(point))
            return *it;
        if (!fallback)
            fallback = *it;
    }
    return fallback;
}

void LivingTreeCanvasView::didTapCard(int index)
{
    if (index >= 0 && index < int(m_persons.size()) && onAction)
        onAction(KinCardAction::show, m_persons[size_t(index)]);
}

void LivingTreeCanvasView::send(KinCardAction action, const KinPerson& person)
{
    if (onAction)
        onAction(action, person);
}

QString LivingTreeCanvasView::displayName(const KinPerson& person) const
{
    const QString name = User::composeFullName(person.lastName, person.firstName, person.middleName, person.maidenName);
    return name.isEmpty() ? TreeText::dash : name;
}

std::unique_ptr<QMenu> LivingTreeCanvasView::menuForCard(int index)
{
    if (index < 0 || index >= int(m_persons.size()))
        return nullptr;
    // The person is copied, and copied again into each action, so the menu still speaks of the
    // same person if a new tree replaces m_persons while it is open.
    const KinPerson person = m_persons[size_t(index)];
    const QString name = displayName(person);
    auto menu = std::make_unique<QMenu>(plainMenuText(name), this);
    // A person's name is shown as written: an "&" in it is no shortcut mark.
    QAction* header = menu->addAction(plainMenuText(name));
    header->setEnabled(false);
    menu->addSeparator();
    QPointer<LivingTreeCanvasView> self(this);
    const auto item = [&](const QString& title, const QString& symbol, KinCardAction action) {
        auto* entry = new TreeMenuItem(title, [self, action, person] {
            if (self)
                self->send(action, person);
        }, menu.get());
        entry->setSymbol(symbol);
        menu->addAction(entry);
        return entry;
    };
    item(TreeText::show, QStringLiteral("person.text.rectangle"), KinCardAction::show);
    // A proposal is offered only when an ownership test is set and it says the card belongs to
    // someone else; without a test the card gets the edit item.
    if (isOwn && !isOwn(person)) {
        item(TreeText::propose, QStringLiteral("bubble.left"), KinCardAction::propose)
            ->setToolTip(TreeText::proposeSubtitle);
    } else {
        item(TreeText::edit, QStringLiteral("pencil"), KinCardAction::edit);
    }
    return menu;
}

QString LivingTreeCanvasView::accessibleLabel(const KinPerson& person) const
{
    QStringList parts{displayName(person)};
    // The year is read out only when the person's record allows it in the tree and a birth year is
    // known.
    if (person.showBirthYearInTree)
        if (const std::optional<qint64> year = person.birthYear())
            parts << QString::number(*year);
    if (person.matchedUserId)
        parts << TreeText::linkedToAccount;
    return parts.join(QStringLiteral(", "));
}

std::vector<CanvasItemInfo> LivingTreeCanvasView::accessibleItems() const
{
    std::vector<int> order;
    // m_visible also contains cards in the grown margin outside the view, so they are filtered
    // against the real bounds here. The index in each item is the same one that cardIndex()
    // returns.
    const QRectF bounds(0, 0, width(), height());
    for (int i : m_visible)
        if (m_screenRects[size_t(i)].intersects(bounds))
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        const QRectF& ra = m_screenRects[size_t(a)];
        const QRectF& rb = m_screenRects[size_t(b)];
        if (std::abs(ra.top() - rb.top()) > 8)
            return ra.top() < rb.top();
        return ra.left() < rb.left();
    });
    std::vector<CanvasItemInfo> items;
    items.reserve(order.size());
    for (int i : order)
        items.push_back({i, accessibleLabel(m_persons[size_t(i)]), m_screenRects[size_t(i)]});
    return items;
}

void LivingTreeCanvasView::showEvent(QShowEvent* event)
{
    // Stopping the timer here lets a view that was hidden only briefly, for less than
    // hiddenDropMs, keep its bitmaps.
    m_hiddenDrop.stop();
    TreeCanvasView::showEvent(event);
}

void LivingTreeCanvasView::hideEvent(QHideEvent* event)
{
    TreeCanvasView::hideEvent(event);
    m_hiddenDrop.start();
}

} // namespace qelt
