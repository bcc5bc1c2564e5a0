/*
 * Keeps the rings and sparkles of a painted list's avatars in step with the rows on screen.
 * Scrolling, resizing, showing and model changes call `schedule`, whose zero timer folds them into
 * one `scan`. The scan follows the window's decoration source, asks the given function for the
 * avatars on screen, settles their registry tokens and records their looks and sparkling circles.
 * Between scans, a change of the source goes to `lookAgain`, which compares with the recorded
 * looks, and each clock tick repaints only the sparkling circles; both rely on circles measured by
 * the last scan, so whatever moves rows must schedule a new one.
 */
#include "ViewKit/RowAvatarDecorations.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QScrollBar>

namespace qelt {

RowAvatarDecorations::RowAvatarDecorations(QWidget& surface, Scan scan, QObject* parent)
    : QObject(parent), m_surface(surface), m_scanRows(std::move(scan))
{
    // Every change of one pass (a scroll step, a new list, a resize) ends in one scan.
    m_scan.setSingleShot(true);
    m_scan.setInterval(0);
    connect(&m_scan, &QTimer::timeout, this, &RowAvatarDecorations::scan);
    surface.installEventFilter(this);
    SparkleClock& clock = SparkleClock::shared();
    connect(&clock, &SparkleClock::ticked, this, &RowAvatarDecorations::tick);
    // Reduced motion changes the rings' looks; a pause puts the sparkles back at phase 0.
    connect(&clock, &SparkleClock::motionChanged, this, [this] {
        // The looks come first: `tick` repaints what `m_sparkling` holds, and `lookAgain` may have
        // just rebuilt it.
        lookAgain();
        tick();
    });
    // Followed at once, so that `look` answers from the source even before the first scan.
    followSource();
    schedule();
}

RowAvatarDecorations::~RowAvatarDecorations()
{
    // The clock and the registry are shared, so this object withdraws its own listening and every
    // token it still holds.
    SparkleClock::shared().listen(this, false);
    AvatarViewportRegistry& registry = AvatarViewportRegistry::shared();
    for (const QUuid& token : std::as_const(m_tokens))
        registry.setVisible(token, std::nullopt);
}

RowAvatarDecorations* RowAvatarDecorations::forView(QAbstractItemView& view, PersonOf personOf, CircleOf circleOf)
{
    // The view is captured by reference; the object made below is the view's child and goes with
    // it.
    const auto scan = [&view, personOf = std::move(personOf), circleOf = std::move(circleOf)](const QRect& area) {
        std::vector<OnScreen> out;
        const QAbstractItemModel* model = view.model();
        const int count = model ? model->rowCount(view.rootIndex()) : 0;
        // The rows lie top to bottom: the first one on screen is found by halves.
        int low = 0;
        int high = count;
        // Finds the first row whose bottom reaches the area. With ten rows of 40 px scrolled by
        // 100, row 0 spans -100 to -61; for an area starting at 0 the search tries rows 5, 2 and 1
        // and ends at row 2 (-20 to 19). A row without a valid rectangle counts as not above,
        // which moves the search towards earlier rows.
        while (low < high) {
            const int mid = (low + high) / 2;
            const QRect rect = view.visualRect(model->index(mid, 0, view.rootIndex()));
            if (rect.isValid() && rect.bottom() < area.top())
                low = mid + 1;
            else
                high = mid;
        }
        // Stops at the first row that starts below the area, so the cost follows the rows shown,
        // not the length of the list.
        for (int row = low; row < count; ++row) {
            const QModelIndex index = model->index(row, 0, view.rootIndex());
            const QRect rect = view.visualRect(index);
            if (rect.isValid() && rect.top() > area.bottom())
                break;
            if (!rect.isValid())
                continue;
            const std::optional<QString> person = personOf(index);
            if (person && !person->isEmpty())
                out.push_back({*person, circleOf(rect)});
        }
        return out;
    };
    auto* made = new RowAvatarDecorations(*view.viewport(), scan, &view);
    // Only the model the view has now is followed, so it must be set before this call.
    if (QAbstractItemModel* model = view.model()) {
        connect(model, &QAbstractItemModel::modelReset, made, &RowAvatarDecorations::schedule);
        connect(model, &QAbstractItemModel::layoutChanged, made, &RowAvatarDecorations::schedule);
        connect(model, &QAbstractItemModel::rowsInserted, made, &RowAvatarDecorations::schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, made, &RowAvatarDecorations::schedule);
        connect(model, &QAbstractItemModel::rowsMoved, made, &RowAvatarDecorations::schedule);
        connect(model, &QAbstractItemModel::dataChanged, made, &RowAvatarDecorations::schedule);
    }
    return made;
}

AvatarDecorationLook RowAvatarDecorations::look(const std::optional<QString>& userID) const
{
    return AvatarDecorationLook::of(userID, m_source, SparkleClock::shared().reduceMotion());
}

QSet<QString> RowAvatarDecorations::visiblePeople() const
{
    QSet<QString> people;
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it)
        people.insert(it.key());
    return people;
}

void RowAvatarDecorations::schedule()
{
    if (!m_scan.isActive())
        m_scan.start();
}

void RowAvatarDecorations::followHandedSource()
{
    followSource();
    schedule();
}

void RowAvatarDecorations::followSource()
{
    AvatarDecorationSource* source = AvatarDecorationSource::of(&m_surface);
    if (source == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &AvatarDecorationSource::changed, this, &RowAvatarDecorations::lookAgain);
    // The people on screen are the new source's now (the scan that follows settles who).
    AvatarViewportRegistry& registry = AvatarViewportRegistry::shared();
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it)
        registry.setVisible(*it, it.key(), source);
    // Every row may look different under the new source. `m_looks` still holds the old looks here,
    // so each caller goes on to a scan: the constructor and `followHandedSource` schedule one, and
    // `scan` is one.
    m_surface.update();
}

void RowAvatarDecorations::followScrollers()
{
    // Climbs through all the ancestors, since a list may lie inside a scrolling page. It runs
    // again at each scan to catch a changed parent; `m_scrollers` keeps a bar from being connected
    // twice.
    for (QWidget* w = m_surface.parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area)
            continue;
        for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()}) {
            if (m_scrollers.contains(static_cast<QObject*>(bar)))
                continue;
            m_scrollers.push_back(bar);
            connect(bar, &QScrollBar::valueChanged, this, &RowAvatarDecorations::schedule);
        }
    }
}

void RowAvatarDecorations::scan()
{
    followSource();
    followScrollers();
    // What of the surface is on screen: all of it, or the part that a scrolling page
    // shows of a list as tall as its rows.
    const QRect area =
        m_source && m_surface.isVisible() ? m_surface.visibleRegion().boundingRect() : QRect();
    // With no source, a hidden surface or nothing exposed, the rows are empty, and the steps below
    // then withdraw every token and stop listening to the clock.
    m_rows = area.isEmpty() ? std::vector<OnScreen>() : m_scanRows(area);

    // One token per person, however many rows show them. If A and B were on screen and the rows
    // are now B, C, B, then B keeps its token, C gets a new one, the second B is skipped and A is
    // withdrawn.
    QHash<QString, QUuid> tokens;
    AvatarViewportRegistry& registry = AvatarViewportRegistry::shared();
    for (const OnScreen& shown : m_rows) {
        if (tokens.contains(shown.userID))
            continue;
        const auto kept = m_tokens.constFind(shown.userID);
        if (kept != m_tokens.constEnd()) {
            tokens.insert(shown.userID, *kept);
        } else {
            const QUuid token = QUuid::createUuid();
            registry.setVisible(token, shown.userID, m_source);
            tokens.insert(shown.userID, token);
        }
    }
    for (auto it = m_tokens.cbegin(); it != m_tokens.cend(); ++it) {
        if (!tokens.contains(it.key()))
            registry.setVisible(*it, std::nullopt);
    }
    m_tokens = std::move(tokens);
    // The rows that came on screen were painted with what is known now.
    m_looks.clear();
    m_sparkling.clear();
    // Looks are kept per person but circles per row: a sparkling person on two rows has one look
    // and two circles to repaint.
    for (const OnScreen& shown : m_rows) {
        const AvatarDecorationLook wears = look(shown.userID);
        m_looks.insert(shown.userID, wears);
        if (wears.sparkles)
            m_sparkling.push_back(shown.circle);
    }
    SparkleClock::shared().listen(this, !m_sparkling.empty());
}

void RowAvatarDecorations::lookAgain()
{
    QSet<QString> changed;
    for (auto it = m_looks.begin(); it != m_looks.end(); ++it) {
        const AvatarDecorationLook wears = look(it.key());
        if (wears != *it) {
            *it = wears;
            changed.insert(it.key());
        }
    }
    // With no look changed, the sparkling circles and the clock listening are still right as they
    // are.
    if (changed.isEmpty())
        return;
    // Rebuilt from all the rows, since a changed person may have gained or lost sparkles while the
    // others keep theirs.
    m_sparkling.clear();
    for (const OnScreen& shown : m_rows) {
        if (changed.contains(shown.userID))
            repaint(shown.circle);
        if (m_looks.value(shown.userID).sparkles)
            m_sparkling.push_back(shown.circle);
    }
    SparkleClock::shared().listen(this, !m_sparkling.empty());
}

void RowAvatarDecorations::tick()
{
    for (const QRectF& circle : m_sparkling)
        repaint(circle);
}

void RowAvatarDecorations::repaint(const QRectF& circle) const
{
    // The decoration reaches past the circle by the painter's outset; one more unit covers
    // softened edges, and `toAlignedRect` rounds outwards, so a left edge at 10.4 becomes 10.
    const double outset = AvatarDecorationPainter::outset + 1;
    m_surface.update(circle.adjusted(-outset, -outset, outset, outset).toAlignedRect());
}

bool RowAvatarDecorations::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
        // Showing and hiding count because `scan` reads the surface's visibility. The event is
        // only observed and still reaches the surface.
        schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qelt
