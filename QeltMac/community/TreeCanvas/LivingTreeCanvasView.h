#pragma once
// The user's kin tree as a zoomable picture: the family's picture under a white veil,
// couple frames tinted by gender, curved branches from parents to children with their
// dots, and one card per person. Only the cards on screen are placed; their bitmaps are
// drawn once per content, mode and resolution bucket and kept in a 48 MiB cache of this
// canvas alone; blurry cards are sharpened in small batches once the motion settles.

#include "TreeCanvas/KinCardSlot.h"
#include "TreeCanvas/KinPhotoCache.h"
#include "TreeCanvas/TreeCanvasView.h"
#include "Trees/KinScene.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <functional>
#include <optional>

namespace qelt {

enum class KinCardAction { show, edit, propose };

class LivingTreeCanvasView final : public TreeCanvasView {
    Q_OBJECT
public:
    static constexpr double visibleGrow = 40;
    static constexpr int sharpenBudget = 6;
    static constexpr quint32 rootColor = 0xffdce9f5;
    static constexpr int hiddenDropMs = 60 * 1000;
    static inline const QString accessibleTitle = QStringLiteral("Живое древо");

    explicit LivingTreeCanvasView(QWidget* parent = nullptr, TreeZoomClock* clock = nullptr);
    // The account's photos the cards show, redrawn as each loads; none: no photos.
    void setPhotos(KinPhotoCache* photos);

    std::function<bool(const KinPerson&)> isOwn;
    std::function<void(KinCardAction, const KinPerson&)> onAction;

    void setBackground(const std::optional<QString>& path, double lighten);
    // Takes a tree and its layout; an equal tree changes nothing.
    void updateTree(const KinTree& tree, const KinLayout& layout);

    const std::optional<KinTree>& tree() const { return m_tree; }
    const std::vector<KinPerson>& persons() const { return m_persons; }
    const std::vector<int>& visibleIndices() const { return m_visible; }
    const std::vector<QRectF>& screenRects() const { return m_screenRects; }
    const KinCardSlot* activeSlot(int index) const;
    int slotCount() const { return int(m_active.size() + m_spare.size()); }
    const KinCardImageCache& images() const { return m_images; }
    bool isCentered() const { return m_centered; }
    double backgroundScale() const;
    const std::vector<int>& pendingSharpen() const { return m_pendingSharpen; }
    int renderCount() const { return m_renders; }

    static double renderBucket(double zoom);
    static qint64 renderKey(const KinPerson& person, bool isEgo, bool photoReady);

    // Hooks.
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
    void sharpenBatch();
    QString displayName(const KinPerson& person) const;
    QString accessibleLabel(const KinPerson& person) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum Layer { background, veil, halfMale, halfFemale, halfOther, borders, owner, branches, dots, cards, rings, count };

    void centerOnEgo();
    void clearScene();
    void parkAll();
    void drawFrames(const std::vector<KinCoupleFrame>& frames, double zoom, QPointF offset, const QRectF& visible);
    void drawBranches(const std::vector<KinBranch>& list, const std::vector<QPointF>& points, double zoom,
                      QPointF offset, const QRectF& visible);
    void updateCards(int detail, const std::vector<std::optional<QRectF>>& boxes, double zoom, QPointF offset,
                     const QRectF& visible);
    void renderCard(int index, qint64 key, LivingTreeGeometry::CardMode mode, KinCardSlot& slot, double bucket);
    void placeCards();
    void scheduleSharpen();
    void send(KinCardAction action, const KinPerson& person);
    bool photoReady(const KinPerson& person) const;
    QPointF sceneOffset() const;
    void placeBackground();

    std::optional<KinTree> m_tree;
    std::optional<KinLayout> m_layout;
    std::vector<KinPerson> m_persons;
    std::vector<qint64> m_renderKeys;
    std::vector<bool> m_keyPhotoReady;
    std::optional<int> m_egoIndex;
    bool m_centered = false;
    QImage m_backgroundImage;
    std::optional<QString> m_backgroundPath;
    bool m_backgroundPathSet = false;
    // Moves with every background asked for: an older one is dropped.
    quint64 m_backgroundRevision = 0;
    std::optional<KinScene> m_geometry;
    // The geometry's box of each person, by index: a pan frame looks up every person.
    std::vector<std::optional<QRectF>> m_boxes;
    std::vector<QRectF> m_screenRects;
    std::vector<int> m_visible;
    QHash<int, KinCardSlot*> m_active;
    std::vector<KinCardSlot*> m_spare;
    std::vector<std::unique_ptr<KinCardSlot>> m_slots;
    KinCardImageCache m_images;
    std::vector<int> m_pendingSharpen;
    bool m_sharpenScheduled = false;
    int m_renders = 0;
    QTimer m_hiddenDrop;
    QPointer<KinPhotoCache> m_photos;
    QMetaObject::Connection m_photoLink;
};

} // namespace qelt
