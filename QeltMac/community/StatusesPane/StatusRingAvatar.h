#pragma once
// A person's avatar in a ring of one arc per current status: the seen statuses' arcs
// first, clockwise from the top, in the faded secondary text colour, the unseen ones in
// the primary colour. The ring is painted once per look into a pixmap and reused; the
// avatar comes from the rows' picture cache.

#include "ViewKit/RowPictures.h"
#include "ViewKit/UserAvatar.h"
#include "ViewKit/ViewTheme.h"

#include <QtCore/QHash>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

namespace qelt {

// Arc `index` of `count`, angles in degrees from the positive x axis with y down.
struct StatusRingArc {
    int index = 0;
    int count = 1;

    // 10° between arcs; with so many arcs that they would shrink below 2°, a quarter of
    // each arc's share instead, so every arc stays visible and clockwise.
    double gap() const;
    double startDegrees() const;
    double spanDegrees() const;
    // The centre line of the arc, radius min(w, h) / 2 − 1.5 around the rectangle's centre.
    QPainterPath path(const QRectF& rect) const;
};

class StatusRingPainter {
public:
    static constexpr double lineWidth = 2.5;
    // The square the ring and avatar of a picture radius occupy: 2r + 10.
    static double frameSide(double radius) { return 2 * radius + 10; }
    // The colour arc `index` is drawn in.
    static QColor arcColor(int index, int segments, int unseen, const KitColors& colors);
    // Uncached: every arc stroked now.
    static void paintRing(QPainter& painter, const QRectF& frame, int segments, int unseen, const KitColors& colors);

    // Cached per (segments, unseen, side, colours, device pixel ratio).
    void paint(QPainter& painter, const QRectF& frame, int segments, int unseen, const KitColors& colors);
    int cachedLooks() const { return int(m_cache.size()); }
    void clear() { m_cache.clear(); }

private:
    QHash<QString, QPixmap> m_cache;
};

// The ring and the avatar as one widget, for the own row.
class StatusRingAvatar final : public QWidget {
    Q_OBJECT
public:
    explicit StatusRingAvatar(QWidget* parent = nullptr);

    void setAvatar(UserAvatarInput input, int segments, int unseen);
    // The own row's "+" at the bottom trailing corner.
    void setAddBadge(bool shown);
    bool hasAddBadge() const { return m_addBadge; }
    int segments() const { return m_segments; }
    int unseen() const { return m_unseen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UserAvatarInput m_input;
    int m_segments = 0;
    int m_unseen = 0;
    bool m_addBadge = false;
    StatusRingPainter m_ring;
    RowPictures m_pictures;
};

} // namespace qelt
