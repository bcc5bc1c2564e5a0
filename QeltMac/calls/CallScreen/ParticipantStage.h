#pragma once
// The people of a call on the call screen: in a one-to-one call the other person's picture
// with the own one in the movable window, or the other person's audio stage; in a group a
// grid of tiles or, with one tile focused, that tile large beside a strip of small ones.
// It follows the call and the controls and updates its tiles in place; the grid and the
// strip are rebuilt only when the set of people or the arrangement changes. The main
// picture of a one-to-one video call lies under the whole screen: `DirectMainPicture`.
// Main thread only.

#include "CallMedia/CallScreenState.h"
#include "CallScreen/CallScreenModel.h"
#include "CallViews/TileActions.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QScrollArea;
class QTimer;

namespace qelt {

class CallStageControls;
class StageArea;
class CallTileView;
class DirectAudioStage;
class DirectPip;

// The four pictures of a one-to-one call.
struct DirectStageRoles {
    static inline const QString peerPlaceholderId = QStringLiteral("peer");
    static inline const QString ownPlaceholderName = QStringLiteral("Вы");

    CallUI::ScreenModel::Tile own;
    CallUI::ScreenModel::Tile other;
    CallUI::ScreenModel::Tile main;
    // Only while the own camera shows.
    std::optional<CallUI::ScreenModel::Tile> window;

    static DirectStageRoles make(const std::vector<CallUI::ScreenModel::Tile>& tiles, bool showsLocalVideo,
                                 bool swapped, const QString& screenTitle, const std::optional<QString>& myAvatarUrl,
                                 const std::optional<QString>& directAvatarUrl);
    friend bool operator==(const DirectStageRoles&, const DirectStageRoles&) = default;
};

enum class StageArrangement { directVideo, directAudio, focus, grid };

// The tile list cut in its order into rows of `columns`; the last row may be shorter.
std::vector<std::vector<CallUI::ScreenModel::Tile>> gridRows(const std::vector<CallUI::ScreenModel::Tile>& tiles,
                                                             int columns);

class ParticipantStage final : public QWidget {
    Q_OBJECT
public:
    // `videoViews` draws video, none draws placeholders.
    ParticipantStage(CallStageControls& controls, CallVideoViews* videoViews, QWidget* parent = nullptr);
    ~ParticipantStage() override;
    // The stage as the call screen lays it in its area: its reserve follows the area's shares,
    // and the participant sheet opens over the area.
    static ParticipantStage* inArea(CallStageControls& controls, CallVideoViews* videoViews, StageArea& area);

    // The room the controls take at the bottom: the measured bar, or 84 while hidden.
    void setPanelReserve(double reserve);
    double panelReserve() const { return m_reserve; }

    StageArrangement arrangement() const { return m_arrangement; }
    // Whether a tile shows its video (never for an invited person).
    bool showsVideo(const CallUI::ScreenModel::Tile& tile) const;
    CallVideoTrack track(const CallUI::ScreenModel::Tile& tile) const;
    bool canSwitchCamera() const;
    std::vector<NamedAction> extraActions(const CallUI::ScreenModel::Tile& tile) const;

    // The cells of the grid, the focused tile and the strip, by tile id.
    QWidget* cell(const QString& tileId) const;
    std::vector<QWidget*> cells() const;
    // The focused cell; none outside the focus arrangement.
    QWidget* focusedCell() const { return m_focused; }
    std::vector<QWidget*> stripCells() const;
    CallUI::ScreenModel::GridLayout gridLayout() const { return m_grid; }
    DirectPip* pip() const;
    DirectAudioStage* audioStage() const;

public Q_SLOTS:
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Cell;
    void rebuild(StageArrangement arrangement, const std::vector<CallUI::ScreenModel::Tile>& tiles);
    void layoutGrid();
    void layoutFocus();
    void clearCells();
    QWidget* makeCell(const CallUI::ScreenModel::Tile& tile, bool big, bool mini, QWidget* parent);
    void updateCell(QWidget* cell, const CallUI::ScreenModel::Tile& tile, bool big, bool mini);
    std::optional<QString> focus(const std::vector<CallUI::ScreenModel::Tile>& tiles) const;

    CallStageControls& m_controls;
    CallVideoViews* m_videoViews;
    double m_reserve = 84;
    StageArrangement m_arrangement = StageArrangement::grid;
    std::vector<QString> m_ids;
    std::optional<QString> m_focusId;
    CallUI::ScreenModel::GridLayout m_grid;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_gridContent = nullptr;
    std::map<QString, QWidget*> m_cells;
    QWidget* m_focused = nullptr;
    std::vector<QWidget*> m_strip;
    QPointer<DirectPip> m_pip;
    QPointer<DirectAudioStage> m_audio;
    std::optional<QString> m_pipId;
};

// The main picture of a one-to-one video call: the main role's video, or its avatar, on
// the call background; dimmed while the call is held. Hidden from screen readers.
class DirectMainPicture final : public QWidget {
    Q_OBJECT
public:
    DirectMainPicture(CallStageControls& controls, CallVideoViews* videoViews, QWidget* parent = nullptr);
    ~DirectMainPicture() override;

    const CallUI::ScreenModel::Tile& shown() const { return m_shown; }
    bool showsVideo() const { return m_video != nullptr; }
    bool dimmed() const { return m_dimmed; }

public Q_SLOTS:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CallStageControls& m_controls;
    CallVideoViews* m_videoViews;
    CallUI::ScreenModel::Tile m_shown;
    CallVideoTrack m_track;
    QWidget* m_video = nullptr;
    QWidget* m_avatar;
    bool m_dimmed = false;
    bool m_refreshed = false;
};

} // namespace qelt
