/*
 * Keeps one tile view per entry of the call's tile list and places the views on a centred grid
 * above the control panel. A change of the controls or the call refreshes the values and adds or
 * drops views at the end; a change of size or of the area's geometry only moves them.
 */
#include "CallScreen/PlainParticipants.h"

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallScreenControls.h"
#include "CallScreen/CallScreenView.h"
#include "CallScreen/StageArea.h"
#include "CallViews/CallTileView.h"

namespace qelt {

namespace {
constexpr double gap = 8;
} // namespace

PlainParticipants::PlainParticipants(CallScreenControls& controls, StageArea& area)
    : m_controls(&controls), m_area(&area)
{
    setObjectName(QStringLiteral("callPeople"));
    connect(&controls, &CallScreenControls::changed, this, &PlainParticipants::refresh);
    connect(&controls.call(), &CallScreenState::objectWillChange, this, &PlainParticipants::refresh);
    connect(&area, &StageArea::geometryChanged, this, &PlainParticipants::relayout);
    refresh();
}

void PlainParticipants::refresh()
{
    if (!m_controls)
        return;
    // A one-to-one video call shows its picture under the stage instead.
    const auto tiles = m_controls->directShowsVideo() ? std::vector<CallUI::ScreenModel::Tile>()
                                                      : screenTiles(*m_controls);
    // Taken before the loops below, which make the two counts equal.
    const bool resized = tiles.size() != m_views.size();
    while (m_views.size() < tiles.size()) {
        auto* view = new CallTileView(this);
        // A child added to a parent that is already on screen stays hidden until it is shown.
        view->show();
        m_views.push_back(view);
    }
    while (m_views.size() > tiles.size()) {
        delete m_views.back();
        m_views.pop_back();
    }
    // Views are matched by position, so a view may pass to another person when the list shifts.
    for (size_t i = 0; i < tiles.size(); ++i)
        m_views[i]->setTile(tiles[i]);
    if (resized)
        relayout();
}

void PlainParticipants::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PlainParticipants::relayout()
{
    if (m_views.empty() || !m_area)
        return;
    // With a height of 500 and a reserve of 100 this leaves 392; a very low window gives 0, not a
    // negative height.
    const double free = std::max(0.0, height() - m_area->shares().panelReserve - gap);
    const auto grid = CallUI::ScreenModel::gridLayout(int(m_views.size()), width(), free);
    // Two columns of 480 in a width of 1000 leave (1000 - 960 - 8) / 2 = 16 on each side.
    const double left = (width() - grid.columns * grid.tileWidth - (grid.columns - 1) * gap) / 2;
    const double top = std::max(gap, (free - grid.rows * grid.tileHeight - (grid.rows - 1) * gap) / 2);
    for (size_t i = 0; i < m_views.size(); ++i) {
        // Fills row by row: with 3 columns, index 5 lands in column 2 of row 1.
        const int column = int(i) % grid.columns, row = int(i) / grid.columns;
        m_views[i]->setGeometry(QRectF(left + column * (grid.tileWidth + gap), top + row * (grid.tileHeight + gap),
                                       grid.tileWidth, grid.tileHeight)
                                    .toRect());
    }
}

} // namespace qelt
