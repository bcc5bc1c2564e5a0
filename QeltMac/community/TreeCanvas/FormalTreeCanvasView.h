#pragma once
// One family's formal tree on a zoomable canvas: a card per person, elbows from parents
// to children and dashed lines between spouses. Cards are bitmaps drawn at coarse
// resolution steps of the zoom and never again at a lower one; the bitmaps of cards off
// screen are kept within 48 MiB, the rest drawn again when they come back.

#include "TreeCanvas/TreeCanvasView.h"
#include "TreeCanvas/KinPhotoCache.h"
#include "Trees/FormalTreeLayout.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QCache>
#include <QtCore/QPointer>

#include <functional>

namespace qelt {

class FormalTreeCanvasView final : public TreeCanvasView {
    Q_OBJECT
public:
    static constexpr double visibleGrow = 20;
    static constexpr double cardRadius = 16;
    static constexpr double shadowMargin = 5; // radius 2, one point down
    static constexpr int hiddenCostLimit = 50331648;
    static inline const QString accessibleTitle = QStringLiteral("Формальное древо");

    explicit FormalTreeCanvasView(QWidget* parent = nullptr, TreeZoomClock* clock = nullptr);
    // The account's photos the cards show, redrawn as each loads; none: no photos.
    void setPhotos(KinPhotoCache* photos);

    std::function<void(const TreePerson&)> onTap;

    void updateLayout(const FormalTreeLayout& layout, const KitColors& colors);

    const std::vector<FormalTreeLayout::Node>& nodes() const { return m_nodes; }
    const std::vector<QRectF>& screenRects() const { return m_screenRects; }
    const std::vector<double>& shownBuckets() const { return m_shownBuckets; }
    bool isCardHidden(int i) const { return m_hidden[size_t(i)]; }
    const QImage& cardImage(int i) const { return m_images[size_t(i)]; }
    // Bytes of every card bitmap held, on screen and kept aside.
    qint64 bitmapBytes() const;
    int renderCount() const { return m_renders; }

    static double renderBucket(double zoom);
    // The card of a person in card points (132 × 70), into a prepared painter.
    // The card's text lines as drawn on `device`: the last name, the first name, the years when
    // known, each cut at its end to fit the room beside the avatar (and a linked person's badge).
    static QStringList cardLines(const TreePerson& person, QPaintDevice* device);
    static void drawFormalCard(QPainter& painter, const TreePerson& person, const KitColors& colors,
                               const QImage& photo, QSizeF size);
    QImage renderCardImage(int index, double bucket) const;

    void redraw() override;
    void didSettle() override;
    void viewportDidChange() override;
    std::optional<int> cardIndex(QPointF point) const override;
    void didTapCard(int index) override;
    std::unique_ptr<QMenu> menuForCard(int index) override;
    std::optional<QRectF> contentBounds() const override;
    void backingScaleDidChange() override;
    std::vector<CanvasItemInfo> accessibleItems() const override;

    void photoDidLoad(const QString& path);
    QImage photoOf(const std::optional<QString>& avatarUrl) const;

    // The display list's layers, bottom up.
    enum Layer { parents, spouses, cards, count };

private:
    struct Kept {
        QString personKey;
        QImage image;
        double bucket = 0;
    };

    void place();
    void renderCard(int index, double bucket);
    static QString personKey(const TreePerson& person);

    // The elbows of the layout in content coordinates with their bounds, made once per layout.
    struct Elbow {
        QPolygonF points;
        QRectF bounds;
    };
    std::vector<Elbow> m_elbows;
    // Centre to centre, in content coordinates with the margin; only those in view are drawn.
    struct SpouseLine {
        QPointF from, to;
        QRectF bounds;
    };
    std::vector<SpouseLine> m_spouseLines;
    // Lines by the cells of a coarse grid over the content, so that a frame looks only at
    // those near the view.
    struct LineGrid {
        QPointF origin;
        double cell = 1;
        int columns = 0, rows = 0;
        std::vector<std::vector<quint32>> cells;
        std::vector<quint32> stamps;
        quint32 stamp = 0;

        void build(const std::vector<QRectF>& bounds);
        // The lines whose cells meet `area`, each once.
        std::vector<quint32> near(const QRectF& area);
    };
    LineGrid m_elbowGrid;
    LineGrid m_spouseGrid;
    std::optional<FormalTreeLayout> m_layout;
    KitColors m_colors;
    std::vector<FormalTreeLayout::Node> m_nodes;
    std::vector<QRectF> m_screenRects;
    std::vector<QImage> m_images;
    std::vector<double> m_shownBuckets;
    std::vector<bool> m_hidden;
    std::vector<size_t> m_shownLast;
    QCache<QString, Kept> m_kept;
    bool m_centered = false;
    int m_renders = 0;
    QPointer<KinPhotoCache> m_photos;
    QMetaObject::Connection m_photoLink;
};

} // namespace qelt
