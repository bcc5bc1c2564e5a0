/*
 * Paints an animated autumn wallpaper: a landscape, two planes of falling leaves and a bird that
 * crosses from time to time, darkened by a veil. Settings arrive through configure() or apply()
 * and pictures through takeArt(); these mark what has become stale, place the resting leaves and
 * let updateAnimation() start or stop the timer. A tick only asks for a repaint of the areas that
 * move, and positions are worked out from the clock, so a late tick skips ahead instead of slowing
 * the fall. The background, the veiled pictures and the leaves scaled for the screen are kept
 * between frames, and a change in what they are made from has to reset them.
 */
#include "ChatVisuals/MacAutumnLandscapeScene.h"

#include "ChatVisuals/WallpaperArt.h"
#include "ViewKit/PaintCache.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace qelt {

namespace {

constexpr int atlasColumns = 3;
constexpr int atlasRows = 4;
// Height over width: a leaf of size 30 gets a box 30 wide and 39.9 high.
constexpr double leafAspect = 1.33;
constexpr double birdCycle = AutumnSceneGeometry::birdCycle;

// Seconds since the first call, on a clock shared by the scenes that have none of their own. It
// does not follow changes of the system's time.
double steadySeconds()
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.nsecsElapsed() / 1e9;
}

// Cells are numbered row by row from the top left: in an atlas of 300 by 400, index 7 is column 1,
// row 2, at (100, 200). An index out of range gives the nearest cell, and pixels left over by the
// division belong to none.
QRect cellOf(const QImage& atlas, int index)
{
    const int i = std::clamp(index, 0, atlasColumns * atlasRows - 1);
    const int w = atlas.width() / atlasColumns;
    const int h = atlas.height() / atlasRows;
    return QRect((i % atlasColumns) * w, (i / atlasColumns) * h, w, h);
}

// The rectangle of a picture of `source` size fitted into `bounds` (or filling it).
QRectF placed(QSizeF source, const QRectF& bounds, Qt::AspectRatioMode mode)
{
    // For a 400 by 200 picture in 100 by 100 bounds, fitting gives 100 by 50 with 25 free above
    // and below, while filling gives 200 by 100 with 50 hanging over on either side, which the
    // caller has to clip.
    const QSizeF size = source.scaled(bounds.size(), mode);
    return QRectF(bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(),
                  size.height());
}

// Blends number by number, the matrix too. That only approximates a turn, so it suits frames that
// lie close together.
AutumnLeafMotion110::Frame mix(const AutumnLeafMotion110::Frame& a, const AutumnLeafMotion110::Frame& b, double t)
{
    AutumnLeafMotion110::Frame f;
    f.x = a.x + (b.x - a.x) * t;
    f.y = a.y + (b.y - a.y) * t;
    for (size_t i = 0; i < f.matrix.size(); ++i)
        f.matrix[i] = a.matrix[i] + (b.matrix[i] - a.matrix[i]) * t;
    f.shade = a.shade + (b.shade - a.shade) * t;
    return f;
}

} // namespace

MacAutumnLandscapeScene::MacAutumnLandscapeScene(QWidget* parent, Clock clock)
    : QWidget(parent), m_clock(std::move(clock))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // It covers itself: nothing under it is painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(tickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &MacAutumnLandscapeScene::tick);
    WallpaperArt& art = WallpaperArt::shared();
    // Connected before load(), so that the signal cannot be missed; the check below covers
    // pictures that were there already. Until they come, the leaves exist but are not painted.
    connect(&art, &WallpaperArt::ready, this, &MacAutumnLandscapeScene::takeArt);
    art.load();
    if (art.isLoaded())
        takeArt();
    else
        rebuildLeaves();
}

double MacAutumnLandscapeScene::now() const
{
    return m_clock ? m_clock() : steadySeconds();
}

void MacAutumnLandscapeScene::takeArt()
{
    const WallpaperArt& art = WallpaperArt::shared();
    m_landscape = art.image(WallpaperArt::Picture::landscape);
    m_atlas = art.image(WallpaperArt::Picture::leaves);
    m_bird = art.image(WallpaperArt::Picture::flightBird);
    // Made from the atlas as loaded: lightening keeps the leaves' outlines, so the shades fit the
    // lightened atlases as well.
    m_shades = leafShades(m_atlas);
    // Forgotten so that applyLightening() does not return early and keep atlases made from the
    // former picture.
    m_appliedLightening.reset();
    rebuildLeaves();
    applyLightening(m_palette.isDark());
    m_backgroundDirty = true;
    // The pictures arriving is a change of the scene's conditions.
    m_animationAppearance.reset();
    // The rebuilt leaves have neither a resting place nor a track yet: this call gives them the
    // first, updateAnimation() the second.
    layoutScene();
    updateAnimation();
    QWidget::update();
}

void MacAutumnLandscapeScene::configure(const Palette& palette, int strength, const AutumnAppearance& appearance,
                                        QPointF tilt, bool allowed)
{
    apply(palette, strength, appearance);
    m_allowed = allowed;
    // When motion is not allowed the scene goes back to its untilted pose, whatever tilt is passed
    // in.
    if (!m_allowed) {
        m_tilt = QPointF();
        m_backgroundDirty = true;
        layoutScene();
    }
    updateAnimation();
    // A tilt that does not count is taken as zero, so that its changes do not make the background
    // be drawn again.
    const QPointF kept = m_strength > 0 && m_allowed ? tilt : QPointF();
    if (kept != m_tilt) {
        m_tilt = kept;
        m_backgroundDirty = true;
    }
    layoutScene();
    QWidget::update();
}

void MacAutumnLandscapeScene::apply(const Palette& palette, int strength, const AutumnAppearance& appearance)
{
    const AutumnAppearance before = m_appearance;
    m_appearance = appearance;
    // Among the settings, a new density alone rebuilds the leaves. A new speed is noticed by
    // updateAnimation() and a new lightening by applyLightening().
    if (appearance.density != before.density) {
        rebuildLeaves();
        m_appliedLightening.reset();
    }
    if (!(palette == m_palette) || appearance.lightening != before.lightening)
        m_backgroundDirty = true;
    m_palette = palette;
    applyLightening(palette.isDark());
    m_strength = std::clamp(strength, 0, 100);
    // The background has the tilt drawn into it, so dropping the tilt means drawing it again.
    if (!(m_strength > 0 && m_allowed) && !m_tilt.isNull()) {
        m_tilt = QPointF();
        m_backgroundDirty = true;
    }
    layoutScene();
    updateAnimation();
    QWidget::update();
}

void MacAutumnLandscapeScene::rebuildLeaves()
{
    // The drawn leaves are sized for the leaves there are.
    m_drawn = {};
    // The invalid size matches no plane, which makes the next layoutScene() place the new leaves.
    m_leafLayoutSize = QSizeF();
    m_near.clear();
    m_far.clear();
    for (const AutumnSceneGeometry::Leaf& leaf : AutumnSceneGeometry::leaves(m_appearance, false))
        m_near.push_back({leaf, {}, {}});
    for (const AutumnSceneGeometry::Leaf& leaf : AutumnSceneGeometry::leaves(m_appearance, true))
        m_far.push_back({leaf, {}, {}});
}

QImage MacAutumnLandscapeScene::lightened(const QImage& atlas, bool dark, double amount)
{
    if (atlas.isNull())
        return {};
    QImage image = atlas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    QPainter p(&image);
    // Colours only what the leaves cover and keeps their transparency, so the clear space around
    // them stays clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // On a dark theme the leaves fade towards black instead of white, as the landscape does in
    // paintBackground().
    QColor over = dark ? QColor(0, 0, 0) : QColor(255, 255, 255);
    over.setAlphaF(float(std::clamp(amount, 0.0, 1.0)));
    p.fillRect(image.rect(), over);
    p.end();
    return image;
}

void MacAutumnLandscapeScene::applyLightening(bool dark)
{
    if (m_appliedLightening == m_appearance.lightening && m_appliedDark == dark)
        return;
    // Returns before the setting is noted as applied, so that it is still carried out once the
    // atlas is there.
    if (m_atlas.isNull())
        return;
    m_appliedLightening = m_appearance.lightening;
    m_appliedDark = dark;
    ++m_lightenings;
    // The far leaves fade more than the near ones: a lightening of 50 covers near leaves at 0.25
    // and far ones at 0.4.
    const double x = std::clamp(m_appearance.lightening, 0, 100) / 100.0;
    // Both planes share one image here, and veilPictures() and prepareDrawnLeaves() recognise that
    // by its cache key and do their work once.
    if (x == 0) {
        m_nearAtlas = m_atlas;
        m_farAtlas = m_atlas;
    } else {
        m_nearAtlas = lightened(m_atlas, dark, 0.5 * x);
        m_farAtlas = lightened(m_atlas, dark, 0.8 * x);
        if (m_nearAtlas.isNull())
            m_nearAtlas = m_atlas;
        if (m_farAtlas.isNull())
            m_farAtlas = m_atlas;
    }
    // The painted pictures are made from these atlases, so they have to be made again after them.
    veilPictures();
}

void MacAutumnLandscapeScene::layoutScene()
{
    const auto near = AutumnSceneGeometry::pose(width(), height(), m_strength, m_tilt.x(), m_tilt.y(),
                                                AutumnSceneGeometry::Depth::leaves);
    const auto far = AutumnSceneGeometry::pose(width(), height(), m_strength, m_tilt.x(), m_tilt.y(),
                                               AutumnSceneGeometry::Depth::farLeaves);
    const QSizeF planeSize(near.width, near.height);
    if (planeSize == m_leafLayoutSize)
        return;
    // Leaves are placed again only when the plane's size changes, not with the tilt.
    m_leafLayoutSize = planeSize;
    // A leaf rests at its own phase, which also sets where its track begins in frameNow().
    for (PlaneLeaf& leaf : m_near)
        leaf.still = AutumnLeafMotion110::frame(leaf.leaf, false, near.width, near.height, leaf.leaf.phase);
    for (PlaneLeaf& leaf : m_far)
        leaf.still = AutumnLeafMotion110::frame(leaf.leaf, true, far.width, far.height, leaf.leaf.phase);
}

// Decides whether the scene moves and, when a condition has changed, builds the tracks anew and
// starts time from zero. Calls that change nothing return early, so it may be called after any
// change of state.
void MacAutumnLandscapeScene::updateAnimation()
{
    const bool active = m_allowed && m_strength >= 1 && isVisible() && width() > 0 && height() > 0
                        && !m_landscape.isNull();
    // Lightening is left out on purpose of this comparison's result: changing it does not restart
    // the fall.
    const bool sameAppearance = m_animationAppearance && m_animationAppearance->density == m_appearance.density
                                && m_animationAppearance->speed == m_appearance.speed;
    // The size matters only while running; a scene at rest keeps no tracks that depend on it.
    if (active == m_running && sameAppearance && (!active || size() == m_animatedSize))
        return;
    m_animationAppearance = m_appearance;
    m_running = active;
    for (PlaneLeaf& leaf : m_near)
        leaf.track = {};
    for (PlaneLeaf& leaf : m_far)
        leaf.track = {};
    if (!active) {
        m_animatedSize = QSize();
        m_timer.stop();
        QWidget::update();
        return;
    }
    ++m_builds;
    m_animatedSize = size();
    // Leaves and bird both count from here, so a rebuild also puts off the bird until
    // birdFirstFlight has passed again.
    m_startedAt = now();
    // Taken without the tilt: tracks lie in the plane's own coordinates and sprites() applies the
    // tilt to the plane, so tilting needs no new tracks.
    const auto near = AutumnSceneGeometry::pose(width(), height(), m_strength, 0, 0, AutumnSceneGeometry::Depth::leaves);
    const auto far =
        AutumnSceneGeometry::pose(width(), height(), m_strength, 0, 0, AutumnSceneGeometry::Depth::farLeaves);
    // At speed 0 the leaves get no tracks and stay at their resting frames, while the timer still
    // runs for the bird.
    if (!m_atlas.isNull() && m_appearance.speed >= 1) {
        for (PlaneLeaf& leaf : m_near)
            leaf.track = AutumnLeafMotion110::track(leaf.leaf, false, near.width, near.height);
        for (PlaneLeaf& leaf : m_far)
            leaf.track = AutumnLeafMotion110::track(leaf.leaf, true, far.width, far.height);
    }
    m_timer.start();
}

// Finds the place in the looping track and blends the two frames around it. With a duration of 20,
// a phase of 0.25 and 8 seconds gone, elapsed is 13 and progress 0.65; among 11 frames that is
// 6.5, halfway between frames 6 and 7.
AutumnLeafMotion110::Frame MacAutumnLandscapeScene::frameNow(const PlaneLeaf& leaf) const
{
    const auto& frames = leaf.track.frames;
    if (!m_running || frames.size() < 2 || !(leaf.track.duration > 0))
        return leaf.still;
    // Each leaf begins part-way through its fall, so that they do not fall in step.
    const double elapsed = now() - m_startedAt + leaf.leaf.phase * leaf.track.duration;
    double progress = std::fmod(elapsed / leaf.track.duration, 1.0);
    // The remainder keeps the sign of its input, so a time before the start is brought back into
    // the loop.
    if (progress < 0)
        progress += 1;
    const double at = progress * double(frames.size() - 1);
    // The cap keeps k + 1 within the track even when rounding brings `at` to the last frame.
    const int k = std::min(int(at), int(frames.size()) - 2);
    return mix(frames[k], frames[k + 1], at - k);
}

// The third row and column, those of depth, are dropped. The fourth column stays, as it carries
// the perspective.
QTransform MacAutumnLandscapeScene::matrixTransform(const AutumnSceneGeometry::Matrix& m)
{
    // A layer's 4x4 transform flattened onto its parent, row-vector convention.
    return QTransform(m[0], m[1], m[3], m[4], m[5], m[7], m[12], m[13], m[15]);
}

QTransform MacAutumnLandscapeScene::poseTransform(const AutumnSceneGeometry::Pose& pose, QSizeF view)
{
    // Applied from left to right: the plane's centre goes to the origin, the pose acts around it,
    // and the result is moved to the centre of the view.
    return QTransform::fromTranslate(-pose.width / 2, -pose.height / 2) * matrixTransform(pose.matrix)
           * QTransform::fromTranslate(view.width() / 2, view.height() / 2);
}

std::vector<MacAutumnLandscapeScene::Sprite> MacAutumnLandscapeScene::sprites() const
{
    std::vector<Sprite> out;
    const QSizeF view = size();
    const auto add = [&](const std::vector<PlaneLeaf>& leaves, bool far) {
        const auto pose = AutumnSceneGeometry::pose(view.width(), view.height(), m_strength, m_tilt.x(), m_tilt.y(),
                                                    far ? AutumnSceneGeometry::Depth::farLeaves
                                                        : AutumnSceneGeometry::Depth::leaves);
        const QTransform plane = poseTransform(pose, view);
        for (const PlaneLeaf& leaf : leaves) {
            const AutumnLeafMotion110::Frame f = frameNow(leaf);
            const double w = leaf.leaf.size;
            const double h = leaf.leaf.size * leafAspect;
            // The leaf turns around its own centre first, then goes to its place on the plane, and
            // the plane's pose comes last.
            const QTransform t = QTransform::fromTranslate(-w / 2, -h / 2) * matrixTransform(f.matrix)
                                 * QTransform::fromTranslate(f.x, f.y) * plane;
            out.push_back({leaf.leaf.atlasIndex, far, t, QSizeF(w, h), f.shade});
        }
    };
    // The order is the painting order: near leaves come later and cover the far ones.
    add(m_far, true);
    add(m_near, false);
    return out;
}

// The opacity rises over the first hundredth of the cycle, holds, and falls over the last
// hundredth of a cycle before the flight ends; then the bird is gone until the next cycle. Half of
// that last stretch in, it is at half of birdOpacity.
double MacAutumnLandscapeScene::birdOpacityNow() const
{
    if (!m_running || m_bird.isNull())
        return 0;
    const double t = now() - m_startedAt - birdFirstFlight;
    if (t < 0)
        return 0;
    const double c = std::fmod(t, birdCycle);
    const double fadeIn = 0.01 * birdCycle;
    const double flight = AutumnSceneGeometry::birdFlightDuration;
    const double fadeOut = flight - 0.01 * birdCycle;
    if (c < fadeIn)
        return birdOpacity * c / fadeIn;
    if (c <= fadeOut)
        return birdOpacity;
    if (c < flight)
        return birdOpacity * (flight - c) / (flight - fadeOut);
    return 0;
}

QPointF MacAutumnLandscapeScene::birdPosition() const
{
    const double w = width();
    const double h = height();
    const QPointF start(-40, 0.22 * h);
    const QPointF middle(0.52 * w, 0.17 * h);
    const QPointF end(w + 40, 0.23 * h);
    if (!m_running)
        return start;
    const double t = now() - m_startedAt - birdFirstFlight;
    if (t < 0)
        return start;
    const double c = std::fmod(t, birdCycle);
    const double half = 4.5;
    if (c < half)
        return start + (middle - start) * (c / half);
    if (c < AutumnSceneGeometry::birdFlightDuration)
        return middle + (end - middle) * ((c - half) / (AutumnSceneGeometry::birdFlightDuration - half));
    return end;
}

double MacAutumnLandscapeScene::veil() const
{
    return m_palette.isDark() ? darkScrim : lightScrim;
}

// Darkens the leaves and the bird in advance by the same veil that paintBackground() lays over the
// landscape, which saves a veil over the whole view in each frame.
void MacAutumnLandscapeScene::veilPictures()
{
    m_veiledDark = m_palette.isDark();
    const auto veiled = [this](const QImage& picture) {
        if (picture.isNull())
            return QImage();
        QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        // The share becomes an alpha of 0 to 255: a veil of 0.2 would give 51.
        p.fillRect(image.rect(), QColor(0, 0, 0, int(std::lround(255 * veil()))));
        return image;
    };
    m_nearPainted = veiled(m_nearAtlas);
    m_farPainted = m_farAtlas.cacheKey() == m_nearAtlas.cacheKey() ? m_nearPainted : veiled(m_farAtlas);
    m_birdPainted = veiled(m_bird);
    // These are scaled copies of the pictures just replaced; paintEvent() makes them again.
    m_drawn = {};
}

std::vector<QImage> MacAutumnLandscapeScene::leafShades(const QImage& atlas)
{
    std::vector<QImage> shades;
    if (atlas.isNull())
        return shades;
    for (int i = 0; i < atlasColumns * atlasRows; ++i) {
        QImage shade = atlas.copy(cellOf(atlas, i));
        QPainter p(&shade);
        // Keeps each pixel's transparency and turns its colour black, which leaves the leaf's
        // silhouette. Drawn over the leaf, it darkens nothing beside it.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(shade.rect(), Qt::black);
        p.end();
        shades.push_back(std::move(shade));
    }
    return shades;
}

// The smallest rectangle of the cell that holds all pixels that are not clear, with a ring of one
// pixel, counted from the cell's corner. For a cell at (100, 200) with pixels from 120 to 150
// across, the part runs from 19 to 51. A clear cell gives a null rectangle, which paintLeaf()
// takes as the whole cell.
QRect MacAutumnLandscapeScene::leafPart(const QImage& picture, const QRect& cell)
{
    const QRect within = cell & picture.rect();
    // The pixels are read below as 32-bit values, which other depths do not have.
    if (within.isEmpty() || picture.depth() != 32)
        return {};
    // The edges start crossed over, so the first pixel found sets all four, and edges still
    // crossed at the end mean that there was none.
    int left = within.right() + 1, top = within.bottom() + 1, right = within.left() - 1, bottom = within.top() - 1;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = within.left(); x <= within.right(); ++x)
            if (line[x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    if (right < left)
        return {};
    // The ring: a bilinear sample at the part's edge reaches one pixel out, and finds clear
    // there as it would in the whole cell.
    return QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1).translated(-cell.topLeft())
           & QRect(QPoint(), cell.size());
}

void MacAutumnLandscapeScene::paintLeaf(QPainter& painter, const QImage& atlas, const QRect& cell,
                                        const QImage& shadeImage, const QRectF& bounds, double shade,
                                        const QRect& part)
{
    // Under a projective transform Qt samples each pixel at its own place in floating point,
    // so the clear rest of a cell, left out, changes no pixel; an affine one steps in fixed
    // point from where a span starts, and a span starting elsewhere samples a little apart.
    const bool partOnly = !part.isNull() && painter.transform().type() == QTransform::TxProject && !cell.isEmpty();
    QRectF to = bounds;
    QRect from(QPoint(), cell.size());
    if (partOnly) {
        // The part keeps its place in the drawn leaf: with a cell 100 wide drawn 50 wide, a part
        // beginning at 20 is drawn from 10.
        const double sx = bounds.width() / cell.width();
        const double sy = bounds.height() / cell.height();
        to = QRectF(bounds.x() + part.x() * sx, bounds.y() + part.y() * sy, part.width() * sx, part.height() * sy);
        from = part;
    }
    // `from` is counted from the cell's corner, so it is moved for the atlas; the shade image is a
    // single cell and takes it as it is.
    painter.drawImage(to, atlas, from.translated(cell.topLeft()));
    const double opacity = std::clamp(shade, 0.0, 1.0);
    if (!(opacity > 0) || shadeImage.isNull())
        return;
    const qreal before = painter.opacity();
    // Multiplied into the painter's opacity and put back afterwards, so that one leaf's shade does
    // not carry over to the next.
    painter.setOpacity(before * opacity);
    painter.drawImage(to, shadeImage, from);
    painter.setOpacity(before);
}

void MacAutumnLandscapeScene::prepareDrawnLeaves(qreal dpr)
{
    m_drawn = {};
    // Noted even if there is nothing to prepare, so that paintEvent() does not ask again in each
    // frame at this ratio.
    m_drawn.dpr = dpr;
    if (m_nearPainted.isNull())
        return;
    double largest = 0;
    for (const std::vector<PlaneLeaf>* plane : {&m_near, &m_far})
        for (const PlaneLeaf& leaf : *plane)
            largest = std::max(largest, leaf.leaf.size);
    const QRect full = cellOf(m_nearPainted, 0);
    // Half as large again as the largest leaf, for its turns and the plane's enlargement.
    const int width = int(std::ceil(largest * dpr * 1.5));
    // Cells are only ever made smaller. With a largest leaf of 40 at a ratio of 2 the width is
    // 120, so a cell of 300 by 400 becomes 120 by 160; smooth scaling is then paid for once and
    // not in each frame.
    const bool scale = largest > 0 && width < full.width();
    const QSize cell = scale ? QSize(width, std::max(1, int(std::lround(double(full.height()) * width / full.width()))))
                             : full.size();
    const auto drawnAtlas = [&](const QImage& atlas) {
        if (!scale)
            return atlas;
        QImage out(cell.width() * atlasColumns, cell.height() * atlasRows, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Each cell is cut out before scaling, so that no neighbour's pixels blend into its edges.
        for (int i = 0; i < atlasColumns * atlasRows; ++i)
            p.drawImage(cellOf(out, i).topLeft(), atlas.copy(cellOf(atlas, i))
                                                      .scaled(cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return out;
    };
    m_drawn.nearAtlas = drawnAtlas(m_nearPainted);
    m_drawn.farAtlas =
        m_farPainted.cacheKey() == m_nearPainted.cacheKey() ? m_drawn.nearAtlas : drawnAtlas(m_farPainted);
    for (const QImage& shade : m_shades)
        m_drawn.shades.push_back(scale ? shade.scaled(cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : shade);
    // One part serves the near leaf, the far leaf and the shade, so it has to take in the pixels
    // of all three.
    for (int i = 0; i < atlasColumns * atlasRows; ++i) {
        QRect part = leafPart(m_drawn.nearAtlas, cellOf(m_drawn.nearAtlas, i))
                     | leafPart(m_drawn.farAtlas, cellOf(m_drawn.farAtlas, i));
        if (size_t(i) < m_drawn.shades.size())
            part |= leafPart(m_drawn.shades[size_t(i)], m_drawn.shades[size_t(i)].rect());
        m_drawn.parts.push_back(part);
    }
}

void MacAutumnLandscapeScene::tick()
{
    QRegion moving;
    // The margin leaves room for smoothed edges and for the little a leaf moves until the paint,
    // which reads the clock again.
    for (const Sprite& s : sprites())
        moving += s.transform.mapRect(QRectF(QPointF(), s.size)).toAlignedRect().adjusted(-2, -2, 2, 2);
    if (birdOpacityNow() > 0) {
        const QPointF at = birdPosition();
        moving += QRectF(at.x() - birdWidth / 2, at.y() - birdHeight / 2, birdWidth, birdHeight)
                      .toAlignedRect()
                      .adjusted(-2, -2, 2, 2);
    }
    // Only what moves is painted again, so that the views above repaint no more than that.
    QWidget::update(moving + m_moving);
    // Kept for the next tick, which repaints these places too; otherwise leaves would leave
    // trails, and the bird its last picture once it has faded.
    m_moving = moving;
}

void MacAutumnLandscapeScene::paintBackground(qreal dpr)
{
    // The cache is held in device pixels: a view of 800 by 600 at a ratio of 2 takes 1600 by 1200.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (m_background.size() != pixels || !qFuzzyCompare(m_background.devicePixelRatioF(), dpr)) {
        m_background = QPixmap(pixels);
        m_backgroundDirty = true;
    }
    if (!m_backgroundDirty || pixels.isEmpty())
        return;
    m_backgroundDirty = false;
    m_background.setDevicePixelRatio(dpr);
    QPainter p(&m_background);
    p.fillRect(QRectF{QPointF(), QSizeF(size())}, kitColor(m_palette.background));
    // Until the landscape arrives the background is the plain theme colour without a veil;
    // takeArt() marks it for drawing again.
    if (m_landscape.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto pose = AutumnSceneGeometry::pose(width(), height(), m_strength, m_tilt.x(), m_tilt.y(),
                                                AutumnSceneGeometry::Depth::landscape);
    p.setTransform(poseTransform(pose, size()), true);
    const QRectF bounds(0, 0, pose.width, pose.height);
    p.save();
    // The landscape fills the plane and may hang over its edges, so it is cut to the plane.
    p.setClipRect(bounds);
    p.drawImage(placed(m_landscape.size(), bounds, Qt::KeepAspectRatioByExpanding), m_landscape);
    p.restore();
    if (m_appearance.lightening > 0) {
        p.setOpacity(std::clamp(m_appearance.lightening, 0, 100) / 100.0);
        p.fillRect(bounds, m_palette.isDark() ? Qt::black : Qt::white);
    }
    // The veil covers the whole view, including what the posed plane leaves free, so the pose is
    // taken off first.
    p.resetTransform();
    p.setOpacity(veil());
    p.fillRect(QRectF{QPointF(), QSizeF(size())}, Qt::black);
}

void MacAutumnLandscapeScene::paintEvent(QPaintEvent*)
{
    if (m_veiledDark != m_palette.isDark())
        veilPictures();
    QPainter p(this);
    // At the pixel ratio of what is painted on (the screen's, or a picture's): a painter
    // redirected into a picture still names the view as its device.
    const qreal dpr = PaintCache::pixelRatio(p);
    paintBackground(dpr);
    if (m_background.isNull()) {
        p.fillRect(rect(), kitColor(m_palette.background));
        return;
    }
    // Set before the background too: its copy at the picture's ratio then runs on Qt's
    // painting threads, where without it the whole frame is copied on this one.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(0, 0, m_background);
    if (m_landscape.isNull())
        return;
    if (!m_atlas.isNull()) {
        // The ratio changes when the view moves to another screen or is painted into a picture,
        // and the leaves are then scaled anew.
        if (m_drawn.dpr != dpr)
            prepareDrawnLeaves(dpr);
        for (const Sprite& s : sprites()) {
            const QImage& atlas = s.far ? m_drawn.farAtlas : m_drawn.nearAtlas;
            const QRect cell = cellOf(atlas, s.atlasIndex);
            // The cell keeps its own proportions, centred in the leaf's box, when they differ from
            // leafAspect.
            const QRectF bounds = placed(cell.size(), QRectF(QPointF(0, 0), s.size), Qt::KeepAspectRatio);
            p.setTransform(s.transform);
            const size_t index = size_t(s.atlasIndex);
            paintLeaf(p, atlas, cell, index < m_drawn.shades.size() ? m_drawn.shades[index] : QImage(), bounds,
                      s.shade, index < m_drawn.parts.size() ? m_drawn.parts[index] : QRect());
        }
        p.resetTransform();
    }
    // Painted last and in the view's own coordinates, so the bird passes in front of the leaves
    // and does not follow the tilt.
    const double bird = birdOpacityNow();
    if (bird > 0 && !m_birdPainted.isNull()) {
        p.setOpacity(bird);
        const QPointF at = birdPosition();
        const QRectF bounds(at.x() - birdWidth / 2, at.y() - birdHeight / 2, birdWidth, birdHeight);
        p.drawImage(placed(m_birdPainted.size(), bounds, Qt::KeepAspectRatio), m_birdPainted);
    }
}

void MacAutumnLandscapeScene::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backgroundDirty = true;
    layoutScene();
    // While running, a new size means new tracks, so the fall starts over.
    updateAnimation();
}

void MacAutumnLandscapeScene::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void MacAutumnLandscapeScene::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // isVisible() is already false at this point, so the timer stops and a hidden scene costs no
    // ticks.
    updateAnimation();
}

} // namespace qelt
