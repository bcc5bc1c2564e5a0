#pragma once
// The animated autumn background "Осенние горы", painted: the landscape with its wash,
// the far and the near plane of falling leaves, the bird that crosses now and then, and
// the veil over everything. The planes tilt with the pointer offset. The core gives the
// geometry (leaves, poses, falls); this view paints it and runs the clock only while
// motion is allowed and the scene can be seen. Never takes the pointer. Main thread.

#include "Appearance/AutumnAppearance.h"
#include "Appearance/AutumnLeafMotion110.h"
#include "Appearance/AutumnSceneGeometry.h"
#include "Appearance/Palette.h"

#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtGui/QRegion>
#include <QtGui/QTransform>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace qelt {

class MacAutumnLandscapeScene final : public QWidget {
    Q_OBJECT
public:
    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    static constexpr int tickMs = 33;
    static constexpr double lightScrim = 0.12;
    static constexpr double darkScrim = 0.30;
    static constexpr double birdWidth = 38;
    static constexpr double birdHeight = 19;
    static constexpr double birdFirstFlight = 17;
    static constexpr double birdOpacity = 0.75;

    // No clock: the system's steady clock.
    explicit MacAutumnLandscapeScene(QWidget* parent = nullptr, Clock clock = {});

    // Everything the wallpaper hands over, in the order the hosting view applies it.
    void configure(const Palette& palette, int strength, const AutumnAppearance& appearance, QPointF tilt,
                   bool allowed);
    // The settings alone; the leaves are made again only when the density changes.
    void apply(const Palette& palette, int strength, const AutumnAppearance& appearance);

    int strength() const { return m_strength; }
    QPointF tilt() const { return m_tilt; }
    bool allowed() const { return m_allowed; }
    const AutumnAppearance& appearance() const { return m_appearance; }
    bool isAnimating() const { return m_running; }
    bool clockRunning() const { return m_timer.isActive(); }
    QSize animatedSize() const { return m_animatedSize; }
    bool hasLandscape() const { return !m_landscape.isNull(); }
    // The pixel ratio its background was last made at: that of what it was painted on.
    qreal backgroundRatio() const { return m_background.isNull() ? 0 : m_background.devicePixelRatioF(); }
    const QPixmap& background() const { return m_background; }
    // How often the falls were built anew, and the atlas lightened.
    int animationBuilds() const { return m_builds; }
    int lighteningBuilds() const { return m_lightenings; }
    int nearLeafCount() const { return int(m_near.size()); }
    int farLeafCount() const { return int(m_far.size()); }

    struct Sprite {
        int atlasIndex = 0;
        bool far = false;
        QTransform transform; // the leaf's bounds into the view
        QSizeF size;          // its bounds: size by size x 1.33
        double shade = 0;
    };
    // The leaves as they stand now: far plane first, then near.
    std::vector<Sprite> sprites() const;
    // The bird's centre and opacity now (opacity 0: not flying).
    QPointF birdPosition() const;
    double birdOpacityNow() const;
    // The lightened atlases in force (the plain one when lightening is 0).
    const QImage& nearAtlas() const { return m_nearAtlas; }
    const QImage& farAtlas() const { return m_farAtlas; }
    // A layer's pose as a view transform of its bounds (0, 0, width, height).
    static QTransform poseTransform(const AutumnSceneGeometry::Pose& pose, QSizeF view);
    static QTransform matrixTransform(const AutumnSceneGeometry::Matrix& m);
    // The atlas with white (light) or black (dark) laid over its leaves at the amount.
    static QImage lightened(const QImage& atlas, bool dark, double amount);
    // Black in the shape of each cell's leaf: a leaf's shade.
    static std::vector<QImage> leafShades(const QImage& atlas);
    // One leaf as a frame draws it: the atlas's `cell` into `bounds`, then the cell's shade
    // (black in the leaf's shape, `shadeImage`) over it at the leaf's shade as it stands,
    // held within 0 ... 1, so that the darkening follows the fall smoothly. Under a
    // projective transform only `part` of the cell (cell coordinates, see leafPart) is
    // drawn; a null one draws the whole cell.
    static void paintLeaf(QPainter& painter, const QImage& atlas, const QRect& cell, const QImage& shadeImage,
                          const QRectF& bounds, double shade, const QRect& part = {});
    // Where `cell` of `picture` holds anything, with a clear pixel's ring around it, in
    // the cell's coordinates; null when it is all clear.
    static QRect leafPart(const QImage& picture, const QRect& cell);

    // One frame now: the places of the leaves and the bird, before and after, are
    // repainted (tests drive the clock themselves).
    void tick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct PlaneLeaf {
        AutumnSceneGeometry::Leaf leaf;
        AutumnLeafMotion110::Frame still;
        AutumnLeafMotion110::Track track;
    };
    void takeArt();
    void rebuildLeaves();
    void applyLightening(bool dark);
    void layoutScene();
    void updateAnimation();
    AutumnLeafMotion110::Frame frameNow(const PlaneLeaf& leaf) const;
    void paintBackground(qreal dpr);
    void veilPictures();
    void prepareDrawnLeaves(qreal dpr);
    double veil() const;
    double now() const;

    Clock m_clock;
    QTimer m_timer;
    QImage m_landscape;
    QImage m_atlas;
    QImage m_nearAtlas;
    QImage m_farAtlas;
    QImage m_bird;
    std::vector<QImage> m_shades; // black in each cell's leaf shape
    // What is painted: the veil over everything is laid on each picture beforehand (a
    // black veil over the whole equals each layer darkened by it), so that a frame does
    // not blend a full-size veil.
    QImage m_nearPainted;
    QImage m_farPainted;
    QImage m_birdPainted;
    // The painted atlases and the shades as a frame draws them at one pixel ratio: each
    // cell scaled down once to about the largest size a leaf takes on screen, so that a
    // frame samples a picture near its own size, not one several times larger.
    struct DrawnLeaves {
        qreal dpr = 0; // 0: to be made
        QImage nearAtlas;
        QImage farAtlas;
        std::vector<QImage> shades;
        std::vector<QRect> parts; // by cell: what of it a leaf covers in either atlas or its shade
    };
    DrawnLeaves m_drawn;
    std::optional<bool> m_veiledDark;
    std::vector<PlaneLeaf> m_near;
    std::vector<PlaneLeaf> m_far;
    Palette m_palette;
    AutumnAppearance m_appearance{70, 70, 0};
    std::optional<int> m_appliedLightening;
    std::optional<bool> m_appliedDark;
    std::optional<AutumnAppearance> m_animationAppearance;
    int m_strength = 0;
    QPointF m_tilt;
    bool m_allowed = false;
    bool m_running = false;
    QSize m_animatedSize;
    QSizeF m_leafLayoutSize;
    double m_startedAt = 0;
    int m_builds = 0;
    int m_lightenings = 0;
    QRegion m_moving; // where the leaves and the bird were painted last
    QPixmap m_background; // fill, landscape and wash as posed now
    bool m_backgroundDirty = true;
};

} // namespace qelt
