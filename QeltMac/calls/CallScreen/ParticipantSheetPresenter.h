#pragma once
// Presents the participant sheet over the call screen while the controls name a
// participant: for the first tile with that id that has a sheet, 440 wide and 480 high
// when the user may moderate that person (340 otherwise), with the deferred actions of the
// controls and the moderation run and reported here. A click beside the sheet or Escape
// dismisses it; every close runs what the sheet's buttons left for after it. Main thread.

#include "CallEngine/CallModeration116.h"
#include "CallPorts/CallLinkReport.h"
#include "CallScreen/CallScreenModel.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <optional>

namespace qelt {

class CallStageControls;
class ParticipantSheet;

class ParticipantSheetPresenter final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 440;
    static constexpr int moderatorHeight = 480;
    static constexpr int plainHeight = 340;

    // Covers `parent` while a sheet is up.
    ParticipantSheetPresenter(CallStageControls& controls, QWidget* parent);

    static std::optional<CallUI::ScreenModel::Tile> sheetTile(const std::vector<CallUI::ScreenModel::Tile>& tiles,
                                                               const std::optional<QString>& participantId);
    static LinkGrade linkGrade(const QList<CallUI::Peer>& peers, const QString& id, bool onHold);

    // None while no sheet is up, or while the person it was for has left.
    ParticipantSheet* sheet() const;
    bool presented() const { return isVisible(); }
    QRect sheetRect() const;

public Q_SLOTS:
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void dismiss();
    void moderate(CallModerationAction116 action);

    CallStageControls& m_controls;
    QPointer<ParticipantSheet> m_sheet;
    std::optional<QString> m_shownId;
    QSet<CallModerationAction116> m_actions;
    bool m_up = false;
};

} // namespace qelt
