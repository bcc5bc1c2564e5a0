/*
 * Lays out the people of a call in one of four arrangements (grid, one focused with a strip,
 * direct video with a small window, direct audio) and draws the large picture behind a direct
 * call. ParticipantStage::refresh picks the arrangement, rebuilds the child widgets when it, the
 * tile ids or the focus changed, and then pushes current values into them. Clicks go the other
 * way: they set an id or flag in the controls, and a later refresh shows the result.
 * DirectStageRoles::make serves both the stage and DirectMainPicture, so window and main picture
 * agree on who is where.
 */
#include "CallScreen/ParticipantStage.h"

#include "CallScreen/CallChrome.h"
#include "CallScreen/CallStageControls.h"
#include "CallMedia/CallVideoView.h"
#include "CallScreen/CallVideoSlot.h"
#include "CallScreen/DirectAudioStage.h"
#include "CallScreen/DirectPip.h"
#include "CallScreen/ParticipantSheetPresenter.h"
#include "CallScreen/StageArea.h"
#include "CallViews/CallAvatar.h"
#include "CallViews/CallTileView.h"
#include "CallViews/CallVideoSurface.h"
#include "CallViews/CallViewColors.h"
#include "Shell/HiddenAccessible.h"
#include "ViewKit/KitAccessible.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <cmath>

namespace qelt {

using CallUI::ScreenModel::Tile;

// Decides who fills the screen and who sits in the small window. With own video shown and swapped,
// main is the user and the window the other person; not swapped, the reverse. Without own video
// there is no window and the swap is ignored. main is set in all cases, as a missing tile is
// replaced by a placeholder.
DirectStageRoles DirectStageRoles::make(const std::vector<Tile>& tiles, bool showsLocalVideo, bool swapped,
                                        const QString& screenTitle, const std::optional<QString>& myAvatarUrl,
                                        const std::optional<QString>& directAvatarUrl)
{
    DirectStageRoles roles;
    const auto own = std::find_if(tiles.begin(), tiles.end(), [](const Tile& tile) { return tile.isLocal(); });
    if (own != tiles.end()) {
        roles.own = *own;
    } else {
        roles.own.id = Tile::localId;
        roles.own.name = ownPlaceholderName;
        roles.own.avatarUrl = myAvatarUrl;
    }
    const auto other =
        std::find_if(tiles.begin(), tiles.end(), [](const Tile& tile) { return !tile.isLocal() && !tile.pending; });
    if (other != tiles.end()) {
        roles.other = *other;
    } else {
        roles.other.id = peerPlaceholderId;
        roles.other.videoOff = true;
        roles.other.avatarUrl = directAvatarUrl;
    }
    // The title replaces the name even of a real tile; it is set before main and window are copied
    // from `other`.
    roles.other.name = screenTitle;
    const bool ownMain = showsLocalVideo && swapped;
    roles.main = ownMain ? roles.own : roles.other;
    if (showsLocalVideo)
        roles.window = swapped ? roles.other : roles.own;
    return roles;
}

// Cuts the tiles into rows in order, the last one possibly short: 5 tiles in 2 columns give 2, 2
// and 1. Zero columns count as one, since with a step of zero the loop would not advance; no tiles
// give no rows.
std::vector<std::vector<Tile>> gridRows(const std::vector<Tile>& tiles, int columns)
{
    std::vector<std::vector<Tile>> rows;
    const std::size_t step = std::size_t(std::max(columns, 1));
    for (std::size_t start = 0; start < tiles.size(); start += step)
        rows.emplace_back(tiles.begin() + std::ptrdiff_t(start),
                          tiles.begin() + std::ptrdiff_t(std::min(tiles.size(), start + step)));
    return rows;
}

namespace {

// Views go on the event loop's next turn: the click that changed the arrangement may
// still be running in one of them.
void retire(QWidget* widget)
{
    if (!widget)
        return;
    // Hidden now, so it is gone from the screen before the deferred deletion. The caller still has
    // to clear its own pointer.
    widget->hide();
    widget->deleteLater();
}

enum class CellKind { grid, focused, strip };

// One participant on the stage: the tile view and the clicks around it. In the grid one
// click opens the sheet (once a second click can no longer come) and two focus.
class StageCell final : public QWidget {
public:
    // Takes the view as its child. The ring was made before the view came in and so lies under it
    // until resizeEvent raises it.
    StageCell(CellKind kind, QWidget* view, QWidget* parent) : QWidget(parent), m_kind(kind), m_view(view)
    {
        view->setParent(this);
        m_ring->hide();
        setFocusPolicy(Qt::TabFocus);
        m_single.setSingleShot(true);
        m_single.setInterval(QApplication::doubleClickInterval());
        QObject::connect(&m_single, &QTimer::timeout, this, [this] {
            if (onClick)
                onClick();
        });
    }
    CellKind kind() const { return m_kind; }
    QWidget* view() const { return m_view; }
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        m_view->setGeometry(rect());
        m_ring->setGeometry(rect());
        m_ring->raise();
    }
    // A double click arrives as release, double click, release. The first release starts the
    // timer, the double click stops it and sets m_doubled, and the second release sees the flag
    // and clears it without starting the timer again. A release outside the cell counts as no
    // click.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
            return;
        if (m_kind != CellKind::grid) {
            if (onClick)
                onClick();
            return;
        }
        if (!m_doubled)
            m_single.start();
        m_doubled = false;
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || m_kind != CellKind::grid)
            return;
        m_single.stop();
        m_doubled = true;
        if (onDoubleClick)
            onDoubleClick();
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // The ring is for Tab and Shift+Tab; focus given by code, for instance, does not show it.
        m_ring->setVisible(event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        m_ring->hide();
    }

private:
    // Where the keyboard is, over the tile view.
    class Ring final : public QWidget {
    public:
        explicit Ring(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(255, 255, 255, 220), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
        }
    };

    const CellKind m_kind;
    QWidget* m_view;
    Ring* m_ring = new Ring(this);
    QTimer m_single;
    bool m_doubled = false;
};

} // namespace

// Builds the stage and the sheet presenter for one area. The presenter becomes a child of the area
// and needs no pointer here; the stage has no parent yet and is handed to the caller.
ParticipantStage* ParticipantStage::inArea(CallStageControls& controls, CallVideoViews* videoViews, StageArea& area)
{
    auto* people = new ParticipantStage(controls, videoViews);
    const auto reserve = [people, &area] { people->setPanelReserve(area.shares().panelReserve); };
    QObject::connect(&area, &StageArea::geometryChanged, people, reserve);
    reserve();
    new ParticipantSheetPresenter(controls, &area);
    return people;
}

ParticipantStage::ParticipantStage(CallStageControls& controls, CallVideoViews* videoViews, QWidget* parent)
    : QWidget(parent), m_controls(controls), m_videoViews(videoViews)
{
    connect(&m_controls.call(), &CallScreenState::objectWillChange, this, &ParticipantStage::refresh,
            Qt::QueuedConnection);
    connect(&m_controls, &CallStageControls::changed, this, &ParticipantStage::refresh);
    refresh();
}

ParticipantStage::~ParticipantStage() = default;

DirectPip* ParticipantStage::pip() const { return m_pip; }

DirectAudioStage* ParticipantStage::audioStage() const { return m_audio; }

// The reserve is the height kept free at the bottom. It reaches the window directly, the audio
// stage through the values refresh sends, and the grid or focus through a new layout, since
// refresh by itself lays them out just when it rebuilds.
void ParticipantStage::setPanelReserve(double reserve)
{
    if (reserve == m_reserve)
        return;
    m_reserve = reserve;
    if (m_pip)
        m_pip->setBottomInset(reserve);
    refresh();
    if (m_arrangement == StageArrangement::grid)
        layoutGrid();
    else if (m_arrangement == StageArrangement::focus)
        layoutFocus();
}

bool ParticipantStage::showsVideo(const Tile& tile) const
{
    if (tile.pending || tile.videoOff)
        return false;
    if (tile.isLocal())
        return m_controls.showsLocalVideo();
    return m_controls.call().hasRemoteVideo(tile.id);
}

CallVideoTrack ParticipantStage::track(const Tile& tile) const
{
    if (tile.pending)
        return {};
    if (tile.isLocal())
        return m_controls.call().localVideoTrack();
    return m_controls.call().remoteVideoTrack(tile.id);
}

bool ParticipantStage::canSwitchCamera() const
{
    return !m_controls.call().isScreenSharing() && m_controls.severalCameras();
}

std::vector<NamedAction> ParticipantStage::extraActions(const Tile& tile) const
{
    std::vector<NamedAction> actions;
    QPointer<CallStageControls> controls(&m_controls);
    if (tile.isLocal() && showsVideo(tile) && canSwitchCamera()) {
        actions.push_back({CallUI::CallScreen::switchCameraLabel, [controls] {
                               if (controls)
                                   controls->call().switchCamera();
                           }});
    }
    if (tile.pending) {
        actions.push_back({CallUI::CallScreen::reinviteLabel, [controls, person = *tile.pending] {
                               if (controls)
                                   controls->reinvite(person);
                           }});
    }
    return actions;
}

// A direct call has its own arrangements, and a single tile would leave the strip empty, so both
// give no focus whatever id the controls hold.
std::optional<QString> ParticipantStage::focus(const std::vector<Tile>& tiles) const
{
    if (m_controls.isDirectOneToOne() || tiles.size() < 2)
        return std::nullopt;
    return CallUI::ScreenModel::validFocus(m_controls.focusedId(), tiles);
}

QWidget* ParticipantStage::cell(const QString& tileId) const
{
    const auto it = m_cells.find(tileId);
    return it == m_cells.end() ? nullptr : it->second;
}

std::vector<QWidget*> ParticipantStage::cells() const
{
    std::vector<QWidget*> all;
    // Follows the tile order in m_ids, not the order of the map; ids without a cell are left out.
    for (const QString& id : m_ids) {
        if (QWidget* found = cell(id))
            all.push_back(found);
    }
    return all;
}

std::vector<QWidget*> ParticipantStage::stripCells() const { return m_strip; }

// Runs on every announced change, so it avoids needless work: widgets are rebuilt for a new
// structure, and the switch below then brings names, tracks and actions up to date in what exists.
// A rebuild is followed by the same update.
void ParticipantStage::refresh()
{
    const std::vector<Tile> tiles = screenTiles(m_controls);
    StageArrangement arrangement = StageArrangement::grid;
    const std::optional<QString> focused = focus(tiles);
    // The order matters: a call that meets both direct conditions gets the video arrangement.
    if (m_controls.directShowsVideo())
        arrangement = StageArrangement::directVideo;
    else if (m_controls.isDirectOneToOne())
        arrangement = StageArrangement::directAudio;
    else if (focused)
        arrangement = StageArrangement::focus;

    std::vector<QString> ids;
    for (const Tile& tile : tiles)
        ids.push_back(tile.id);
    // Ids are compared with their order, so a reordered list rebuilds too. The last test covers a
    // grid not built yet: a call without tiles could match the stored values and would otherwise
    // get no scroll area.
    if (arrangement != m_arrangement || ids != m_ids || focused != m_focusId || (arrangement == StageArrangement::grid && !m_gridContent)) {
        // Stored before rebuild, which reads them through the layout functions and may come back
        // into refresh; that inner call must find nothing changed.
        m_arrangement = arrangement;
        m_ids = ids;
        m_focusId = focused;
        rebuild(arrangement, tiles);
    }

    switch (m_arrangement) {
    case StageArrangement::directVideo: {
        const DirectStageRoles roles =
            DirectStageRoles::make(tiles, m_controls.showsLocalVideo(), m_controls.pipSwapped(), m_controls.screenTitle(),
                                   m_controls.myAvatarUrl(), m_controls.directAvatarURL());
        if (!roles.window) {
            retire(m_pip);
            m_pip = nullptr;
            m_pipId.reset();
            break;
        }
        const Tile& window = *roles.window;
        DirectPip::Content content{window.name,         window.avatarUrl, window.isLocal(), track(window),
                                   showsVideo(window), window.mirror,    canSwitchCamera()};
        // Another person in the window, as after a swap, gets a new one; for the same id the
        // widget stays and takes new content.
        if (!m_pip || m_pipId != window.id) {
            retire(m_pip);
            QPointer<CallStageControls> controls(&m_controls);
            m_pip = new DirectPip(
                content, m_reserve,
                [controls] {
                    if (controls)
                        controls->setPipSwapped(!controls->pipSwapped());
                },
                [controls] {
                    if (controls)
                        controls->call().switchCamera();
                },
                m_videoViews, this);
            m_pipId = window.id;
            m_pip->show();
        } else {
            m_pip->setContent(content);
        }
        break;
    }
    case StageArrangement::directAudio: {
        CallScreenState& call = m_controls.call();
        const QList<CallUI::Peer> peers = call.peers();
        const bool held = m_controls.held();
        // The third value is true while talk has not begun, nobody is there and no error is
        // reported. On hold the fourth is true and the fifth false, even with a muted peer.
        DirectAudioStage::Values values{m_controls.screenTitle(),
                                        m_controls.directAvatarURL(),
                                        !call.talkStartedAt() && peers.isEmpty() && !call.lastError(),
                                        held || m_controls.diagramOpen(),
                                        !held && !peers.isEmpty() && peers.first().remoteMuted,
                                        m_reserve};
        if (m_audio)
            m_audio->setValues(values);
        break;
    }
    case StageArrangement::focus:
    case StageArrangement::grid:
        for (const Tile& tile : tiles) {
            QWidget* found = cell(tile.id);
            if (!found)
                continue;
            auto* stageCell = static_cast<StageCell*>(found);
            const bool big = stageCell->kind() == CellKind::focused ||
                             (stageCell->kind() == CellKind::grid && m_grid.tileHeight >= 170);
            updateCell(found, tile, big, stageCell->kind() == CellKind::strip);
        }
        break;
    }
}

// m_focused and m_strip point at widgets that m_cells also holds, so they are cleared but not
// retired again. Grid cells are children of m_gridContent, itself inside m_scroll; a null
// m_gridContent tells refresh that the grid has to be built.
void ParticipantStage::clearCells()
{
    for (auto& [id, widget] : m_cells)
        retire(widget);
    m_cells.clear();
    m_focused = nullptr;
    m_strip.clear();
    retire(m_scroll);
    m_scroll = nullptr;
    m_gridContent = nullptr;
}

void ParticipantStage::rebuild(StageArrangement arrangement, const std::vector<Tile>& tiles)
{
    clearCells();
    // The window survives a rebuild within direct video, for example when the ids change; refresh
    // decides about it by its own id.
    if (arrangement != StageArrangement::directVideo) {
        retire(m_pip);
        m_pip = nullptr;
        m_pipId.reset();
    }
    if (arrangement != StageArrangement::directAudio) {
        retire(m_audio);
        m_audio = nullptr;
    } else if (!m_audio) {
        m_audio = new DirectAudioStage({}, this);
        m_audio->setGeometry(rect());
        m_audio->show();
    }
    if (arrangement == StageArrangement::grid) {
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The stage's own background shows through.
        QPalette clear = m_scroll->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        clear.setColor(QPalette::Base, Qt::transparent);
        m_scroll->setPalette(clear);
        m_scroll->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        // Made without a parent because setWidget hands it to the scroll area.
        m_gridContent = new QWidget;
        m_gridContent->setAutoFillBackground(false);
        m_scroll->setWidget(m_gridContent);
        for (const Tile& tile : tiles)
            m_cells[tile.id] = makeCell(tile, false, false, m_gridContent);
        m_scroll->show();
        layoutGrid();
    } else if (arrangement == StageArrangement::focus) {
        // Without a valid layout no cell is made, and layoutFocus copes with a null m_focused and
        // an empty strip.
        if (const auto layout = CallUI::ScreenModel::focusLayout(tiles, m_focusId)) {
            const Tile& focused = tiles[layout->focused];
            m_focused = makeCell(focused, true, false, this);
            m_cells[focused.id] = m_focused;
            for (const std::size_t slot : layout->minis()) {
                QWidget* made = makeCell(tiles[slot], false, true, this);
                m_strip.push_back(made);
                m_cells[tiles[slot].id] = made;
            }
        }
        layoutFocus();
    }
}

// big wins over mini, and neither means grid. The clicks are set here once for the life of the
// cell; the state that follows the tile comes from updateCell, run before the first show.
QWidget* ParticipantStage::makeCell(const Tile& tile, bool big, bool mini, QWidget* parent)
{
    const CellKind kind = big ? CellKind::focused : (mini ? CellKind::strip : CellKind::grid);
    auto* made = new StageCell(kind, new CallTileView, parent);
    QPointer<CallStageControls> controls(&m_controls);
    const QString id = tile.id;
    if (kind == CellKind::grid) {
        if (tile.hasSheet()) {
            made->onClick = [controls, id] {
                if (controls)
                    controls->setParticipantId(id);
            };
        }
        made->onDoubleClick = [controls, id] {
            if (controls)
                controls->setFocusedId(id);
        };
    } else if (kind == CellKind::focused) {
        made->onClick = [controls] {
            if (controls)
                controls->setFocusedId(std::nullopt);
        };
    } else {
        made->onClick = [controls, id] {
            if (controls)
                controls->setFocusedId(id);
        };
    }
    updateCell(made, tile, big, mini);
    made->show();
    return made;
}

// Runs at creation and at each refresh that finds the cell, so the setters get repeated values.
// The casts rely on makeCell being the one source of cells and of their CallTileView.
void ParticipantStage::updateCell(QWidget* widget, const Tile& tile, bool big, bool mini)
{
    auto* stageCell = static_cast<StageCell*>(widget);
    QPointer<CallStageControls> controls(&m_controls);
    const bool video = showsVideo(tile);
    // Stays empty for remote people, and while the screen is shared or there are not several
    // cameras.
    std::function<void()> onSwitch;
    if (tile.isLocal() && canSwitchCamera()) {
        onSwitch = [controls] {
            if (controls)
                controls->call().switchCamera();
        };
    }
    std::function<void(const InvitedPeer&)> onReinvite = [controls](const InvitedPeer& person) {
        if (controls)
            controls->reinvite(person);
    };
    auto& view = static_cast<CallTileView&>(*stageCell->view());
    view.setTile(tile);
    view.setBig(big);
    view.setMini(mini);
    view.setShowsVideo(video);
    view.setOnSwitchCamera(std::move(onSwitch));
    view.setOnReinvite(std::move(onReinvite));
    // The video view is made once the tile first shows video, and kept.
    CallVideoSurface* surface = view.videoSurface();
    if (video && m_videoViews && !surface->video())
        surface->setVideo(m_videoViews->makeView());
    if (CallVideoView* videoView = surface->video())
        videoView->setTrack(video ? track(tile) : CallVideoTrack());

    // The same choices as makeCell's clicks, as named actions: focus stands for the double click
    // in the grid, sheet for the single one. They are set anew each time because the label and the
    // extras follow the tile.
    TileActions actions;
    actions.label = tile.speech();
    actions.extra = extraActions(tile);
    const QString id = tile.id;
    switch (stageCell->kind()) {
    case CellKind::grid:
        actions.focusLabel = CallUI::Chrome::tileFocusAction;
        actions.focus = [controls, id] {
            if (controls)
                controls->setFocusedId(id);
        };
        if (tile.hasSheet()) {
            actions.sheet = [controls, id] {
                if (controls)
                    controls->setParticipantId(id);
            };
        }
        break;
    case CellKind::focused:
        actions.focusLabel = CallUI::Chrome::tileUnfocusAction;
        actions.focus = [controls] {
            if (controls)
                controls->setFocusedId(std::nullopt);
        };
        break;
    case CellKind::strip:
        actions.focusLabel = CallUI::Chrome::tileFocusAction;
        actions.focus = [controls, id] {
            if (controls)
                controls->setFocusedId(id);
        };
        break;
    }
    TileActions::apply(*stageCell, std::move(actions));
}

void ParticipantStage::resizeEvent(QResizeEvent*)
{
    if (m_audio)
        m_audio->setGeometry(rect());
    if (m_arrangement == StageArrangement::grid)
        layoutGrid();
    else if (m_arrangement == StageArrangement::focus)
        layoutFocus();
}

// Places the grid from the current size, reserve and number of tiles, and stores the result in
// m_grid for refresh. Does nothing while no grid is built.
void ParticipantStage::layoutGrid()
{
    if (!m_scroll)
        return;
    const double stageHeight = std::max(0.0, height() - m_reserve);
    const int count = int(m_ids.size());
    const CallUI::ScreenModel::GridLayout grid = CallUI::ScreenModel::gridLayout(count, width(), stageHeight);
    const bool bigChanged = (grid.tileHeight >= 170) != (m_grid.tileHeight >= 170);
    m_grid = grid;
    m_scroll->setGeometry(0, 0, width(), int(stageHeight));
    m_scroll->setVerticalScrollBarPolicy(grid.scroll ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const double pad = CallUI::ScreenModel::gridPadding;
    const double gap = CallUI::ScreenModel::gridSpacing;
    const double rowWidth = grid.columns * grid.tileWidth + (grid.columns - 1) * gap;
    // Centres the rows but keeps at least the padding: 3 tiles of 200 with gaps of 10 make 620, so
    // on a stage 800 wide they start at 90, if the padding is smaller.
    const double left = std::max(pad, (width() - rowWidth) / 2);
    // Rounded up: 5 tiles in 2 columns give (5 + 1) / 2 = 3 rows.
    const int rows = (count + grid.columns - 1) / std::max(grid.columns, 1);
    const double contentHeight = 2 * pad + rows * grid.tileHeight + std::max(0, rows - 1) * gap;
    // A scrolling content keeps its own height and leaves room for the bar; without scrolling it
    // is at least as high as the stage.
    m_gridContent->resize(width() - (grid.scroll ? m_scroll->verticalScrollBar()->sizeHint().width() : 0),
                          int(std::ceil(std::max(contentHeight, grid.scroll ? contentHeight : stageHeight))));
    for (int index = 0; index < count; ++index) {
        QWidget* found = cell(m_ids[std::size_t(index)]);
        if (!found)
            continue;
        const int row = index / grid.columns;
        const int column = index % grid.columns;
        // Each position is worked out from the index and rounded at the end, so rounding errors do
        // not add up along a row.
        found->setGeometry(QRectF(left + column * (grid.tileWidth + gap), pad + row * (grid.tileHeight + gap),
                                  grid.tileWidth, grid.tileHeight)
                               .toRect());
    }
    // Cells learn whether they are big through refresh, so crossing the 170 limit needs one. This
    // does not loop: refresh finds the structure unchanged and does not lay out again.
    if (bigChanged)
        refresh();
}

// The focused cell fills the stage above the reserve, with the strip over its right side, 12 from
// the border. With width 800 and minis of 160 x 90, the second stands at x 628 and y 12 + 98 =
// 110.
void ParticipantStage::layoutFocus()
{
    const double stageHeight = std::max(0.0, height() - m_reserve);
    if (m_focused)
        m_focused->setGeometry(0, 0, width(), int(stageHeight));
    const CallUI::ScreenModel::MiniLayout minis =
        CallUI::ScreenModel::miniLayout(int(m_ids.size()) - 1, stageHeight);
    for (std::size_t index = 0; index < m_strip.size(); ++index) {
        QWidget* mini = m_strip[index];
        // Minis past the count are hidden but kept, so a taller stage can bring them back without
        // a rebuild.
        const bool shown = int(index) < minis.count;
        mini->setVisible(shown);
        mini->setGeometry(QRectF(width() - 12 - minis.width, 12 + double(index) * (minis.height + 8), minis.width,
                                 minis.height)
                              .toRect());
        mini->raise();
    }
}

DirectMainPicture::DirectMainPicture(CallStageControls& controls, CallVideoViews* videoViews, QWidget* parent)
    : QWidget(parent), m_controls(controls), m_videoViews(videoViews)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    // Only the picture behind the stage: screen readers skip it and what it holds.
    setAccessibleElement(this, [](QWidget* w) -> QAccessibleInterface* { return new HiddenAccessible(w); });
    m_avatar = new CallAvatarWidget(CallAvatar{{}, {}, 82, CallViewColors::shared().avatar, 2}, this);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Made once and switched on by refresh while the call is held.
    auto* dim = new QGraphicsOpacityEffect(this);
    dim->setOpacity(0.38);
    dim->setEnabled(false);
    setGraphicsEffect(dim);
    connect(&m_controls.call(), &CallScreenState::objectWillChange, this, &DirectMainPicture::refresh,
            Qt::QueuedConnection);
    connect(&m_controls, &CallStageControls::changed, this, &DirectMainPicture::refresh);
    refresh();
}

DirectMainPicture::~DirectMainPicture() = default;

// Works out what to show, returns early if nothing visible changed, and otherwise updates surface,
// avatar and dimming. m_refreshed lets the first run through, when the stored values are still
// defaults and could match by chance.
void DirectMainPicture::refresh()
{
    const DirectStageRoles roles =
        DirectStageRoles::make(screenTiles(m_controls), m_controls.showsLocalVideo(), m_controls.pipSwapped(),
                               m_controls.screenTitle(), m_controls.myAvatarUrl(), m_controls.directAvatarURL());
    const Tile& main = roles.main;
    bool video = false;
    if (!main.pending && !main.videoOff)
        video = main.isLocal() ? m_controls.showsLocalVideo() : m_controls.call().hasRemoteVideo(main.id);
    const CallVideoTrack track =
        !video ? CallVideoTrack() : main.isLocal() ? m_controls.call().localVideoTrack() : m_controls.call().remoteVideoTrack(main.id);
    const bool dimmed = m_controls.held();
    // Voice levels change the call many times a second; the picture only when these do.
    if (m_refreshed && main.id == m_shown.id && main.name == m_shown.name && main.avatarUrl == m_shown.avatarUrl &&
        main.mirror == m_shown.mirror && video == showsVideo() && track == m_track && dimmed == m_dimmed)
        return;
    m_refreshed = true;
    // A change of the main person replaces the surface; its track lets go of it at once.
    if (m_video && (main.id != m_shown.id || !video)) {
        // The retired surface lives until the next turn of the event loop, so its track is taken
        // away here first.
        setCallVideo(*m_video, CallVideoTrack(), main.mirror, false);
        retire(m_video);
        m_video = nullptr;
    }
    m_shown = main;
    m_track = track;
    if (video) {
        if (!m_video) {
            m_video = makeCallVideoSlot(m_videoViews, this);
            m_video->setGeometry(rect());
            m_video->show();
        }
        setCallVideo(*m_video, track, main.mirror, false);
    }
    // Set even while video hides it, so it is right as soon as the video stops.
    static_cast<CallAvatarWidget*>(m_avatar)->setAvatar(
        CallAvatar{main.avatarUrl, main.name, 82, CallViewColors::shared().avatar, 2});
    m_avatar->setVisible(!video);
    m_dimmed = dimmed;
    graphicsEffect()->setEnabled(m_dimmed);
    // A new slot or avatar needs its place. The handler does not use its event, so null will do.
    resizeEvent(nullptr);
    update();
}

void DirectMainPicture::resizeEvent(QResizeEvent*)
{
    if (m_video)
        m_video->setGeometry(rect());
    m_avatar->move((width() - m_avatar->width()) / 2, (height() - m_avatar->height()) / 2);
}

void DirectMainPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), CallViewColors::shared().background);
}

} // namespace qelt
