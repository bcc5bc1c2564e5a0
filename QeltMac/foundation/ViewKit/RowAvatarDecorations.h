#pragma once
// The decorations of the person avatars that a painted list shows (its rows painted on
// one surface, never a widget per row): the people of the rows on screen, told to the
// viewport registry; what each row's avatar wears now; and the repaints, only of the
// avatars whose person's decoration changed and, on the sparkle clock's ticks, of the
// sparkling ones. Main thread only.

#include "ViewKit/AvatarDecoration.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUuid>

#include <functional>
#include <optional>
#include <vector>

class QAbstractItemView;
class QModelIndex;
class QWidget;

namespace qelt {

class RowAvatarDecorations final : public QObject {
    Q_OBJECT
public:
    // A person's avatar on screen: its circle on the surface.
    struct OnScreen {
        QString userID;
        QRectF circle;
    };
    // The avatars with a person in the part of the surface that is on screen.
    using Scan = std::function<std::vector<OnScreen>(const QRect& area)>;

    // `surface` (what the rows paint on) outlives this; the scroll areas around it are
    // followed, and so is the decoration source handed to its window, at each scan.
    // Whatever else moves the rows calls `schedule()`.
    RowAvatarDecorations(QWidget& surface, Scan scan, QObject* parent = nullptr);
    ~RowAvatarDecorations() override;

    // The person whose avatar a row shows; none: the row's avatar wears nothing.
    using PersonOf = std::function<std::optional<QString>(const QModelIndex&)>;
    // Where a row paints its avatar's circle, from the row's rectangle in the viewport.
    using CircleOf = std::function<QRectF(const QRect& row)>;
    // For a list view with its model (rows top to bottom), owned by the view and
    // following its model's changes.
    static RowAvatarDecorations* forView(QAbstractItemView& view, PersonOf personOf, CircleOf circleOf);

    // What the avatar of the person wears now.
    AvatarDecorationLook look(const std::optional<QString>& userID) const;
    // The rows moved or changed: scanned once at the next pass of the event loop.
    void schedule();
    // Wears the source handed to the surface's window now (none: bare), and scans again.
    void followHandedSource();

    // The people of the rows on screen, as last told to the registry.
    QSet<QString> visiblePeople() const;
    bool isSparkling() const { return !m_sparkling.empty(); }
    bool hasPendingScan() const { return m_scan.isActive(); }

private:
    void scan();
    void followSource();
    // The scroll areas around the surface, whose scrolling moves its rows.
    void followScrollers();
    void lookAgain();
    void tick();
    void repaint(const QRectF& circle) const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget& m_surface;
    Scan m_scanRows;
    QTimer m_scan;
    QPointer<AvatarDecorationSource> m_source;
    std::vector<OnScreen> m_rows;                 // the avatars on screen with a person
    QHash<QString, AvatarDecorationLook> m_looks; // their people and the looks they were painted with
    QHash<QString, QUuid> m_tokens;               // their people's tokens towards the registry
    std::vector<QRectF> m_sparkling;
    QList<QPointer<QObject>> m_scrollers;
};

} // namespace qelt
