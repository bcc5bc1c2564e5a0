/*
 * Keeps one participant sheet in step with the participant id held by the stage controls. refresh
 * is the single place that opens, updates, replaces or closes it, and it is connected to the
 * signals of both the call and the controls. The sheet's buttons and dismiss do not touch the
 * sheet themselves: they call the controls, and refresh reads the outcome. m_up records that a
 * presentation is running, even when no tile is left to show.
 */
#include "CallScreen/ParticipantSheetPresenter.h"

#include "CallScreen/CallStageControls.h"
#include "CallScreen/ParticipantSheet.h"
#include "CallViews/CallViewColors.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

namespace qelt {

ParticipantSheetPresenter::ParticipantSheetPresenter(CallStageControls& controls, QWidget* parent)
    : QWidget(parent), m_controls(controls)
{
    setFocusPolicy(Qt::StrongFocus);
    hide();
    if (parent)
        parent->installEventFilter(this);
    // Queued, so refresh runs after the code that announced the change has returned.
    connect(&m_controls.call(), &CallScreenState::objectWillChange, this, &ParticipantSheetPresenter::refresh,
            Qt::QueuedConnection);
    connect(&m_controls, &CallStageControls::changed, this, &ParticipantSheetPresenter::refresh);
    refresh();
}

std::optional<CallUI::ScreenModel::Tile>
ParticipantSheetPresenter::sheetTile(const std::vector<CallUI::ScreenModel::Tile>& tiles,
                                     const std::optional<QString>& participantId)
{
    if (!participantId)
        return std::nullopt;
    for (const auto& tile : tiles) {
        if (tile.id == *participantId && tile.hasSheet())
            return tile;
    }
    return std::nullopt;
}

LinkGrade ParticipantSheetPresenter::linkGrade(const QList<CallUI::Peer>& peers, const QString& id, bool onHold)
{
    for (const CallUI::Peer& peer : peers) {
        if (peer.id == id)
            return CallLinkReport::peerGrade(peer.linkInput(), onHold);
    }
    return LinkGrade::unknown;
}

ParticipantSheet* ParticipantSheetPresenter::sheet() const { return m_sheet; }

// Centred and clipped to this widget: in 1000 x 700 without moderation it is 440 x 340 at (280,
// 180); in 400 x 300 it fills everything.
QRect ParticipantSheetPresenter::sheetRect() const
{
    const int wanted = m_actions.isEmpty() ? plainHeight : moderatorHeight;
    const int w = std::min(sheetWidth, width());
    const int h = std::min(wanted, height());
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void ParticipantSheetPresenter::refresh()
{
    const std::optional<QString> id = m_controls.participantId();
    if (!id) {
        if (m_up) {
            m_up = false;
            m_shownId.reset();
            // Deleted on a later turn, since the close may come from a click still running inside
            // the sheet.
            if (m_sheet)
                m_sheet->deleteLater();
            m_sheet = nullptr;
            hide();
            // Last, when the state is reset and the overlay hidden, so a refresh set off by the
            // deferred action finds nothing left to close.
            m_controls.runAfterParticipant();
        }
        return;
    }
    const std::optional<CallUI::ScreenModel::Tile> tile = sheetTile(screenTiles(m_controls), id);
    if (!m_up) {
        // A tile without a sheet never opens one.
        if (!tile)
            return;
        m_up = true;
        if (parentWidget())
            setGeometry(parentWidget()->rect());
        show();
        raise();
        // Escape reaches keyPressEvent through this focus.
        setFocus(Qt::OtherFocusReason);
    }
    const QSet<CallModerationAction116> actions = m_controls.moderationActions(*id);
    // Another person or another set of rights needs a new sheet, because its rows are fixed when
    // it is built.
    const bool rebuild = !m_sheet || m_shownId != id || actions != m_actions;
    // Stored before sheetRect is used below: the height depends on m_actions.
    m_actions = actions;
    m_shownId = id;
    if (!tile) {
        // The person left: the sheet stays empty until it is dismissed.
        if (m_sheet)
            m_sheet->hide();
        update();
        return;
    }
    const LinkGrade link = linkGrade(m_controls.call().peers(), tile->id, m_controls.call().onHold());
    if (rebuild) {
        if (m_sheet)
            m_sheet->deleteLater();
        ParticipantSheet::Actions sheetActions;
        QPointer<CallStageControls> controls(&m_controls);
        // Copied for the callbacks, which outlive this call.
        const CallUI::ScreenModel::Tile shown = *tile;
        sheetActions.onWrite = [controls, shown] {
            if (controls)
                controls->writeTo(shown);
        };
        sheetActions.onFullscreen = [controls, shownId = shown.id] {
            if (controls)
                controls->showFullscreen(shownId);
        };
        sheetActions.onProfile = [controls, shownId = shown.id] {
            if (controls)
                controls->showProfile(shownId);
        };
        sheetActions.onClose = [controls] {
            if (controls)
                controls->setParticipantId(std::nullopt);
        };
        sheetActions.showsProfile = true;
        if (actions.contains(CallModerationAction116::muteMicrophone))
            sheetActions.onMute = [this] { moderate(CallModerationAction116::muteMicrophone); };
        if (actions.contains(CallModerationAction116::removeParticipant))
            sheetActions.onRemove = [this] { moderate(CallModerationAction116::removeParticipant); };
        m_sheet = new ParticipantSheet(shown, link, std::move(sheetActions), this);
    } else {
        // Updating in place keeps the focus, the scroll position and an open removal question.
        m_sheet->setTile(*tile);
        m_sheet->setLink(link);
    }
    m_sheet->setGeometry(sheetRect());
    m_sheet->show();
    // New rights can change the height between 340 and 480, so the painted ground must follow.
    if (rebuild)
        update();
}

void ParticipantSheetPresenter::moderate(CallModerationAction116 action)
{
    if (!m_shownId)
        return;
    m_controls.startModeration(action, *m_shownId);
}

void ParticipantSheetPresenter::dismiss() { m_controls.setParticipantId(std::nullopt); }

bool ParticipantSheetPresenter::eventFilter(QObject* watched, QEvent* event)
{
    // A plain child does not follow its parent's size. While closed nothing is done, as opening
    // takes the parent's rect anew. The event still goes on to the parent.
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_up) {
        setGeometry(parentWidget()->rect());
        if (m_sheet)
            m_sheet->setGeometry(sheetRect());
    }
    return QWidget::eventFilter(watched, event);
}

void ParticipantSheetPresenter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    // The sheet's ground is painted here too, so an empty panel remains when the person has left.
    painter.fillRect(sheetRect(), CallViewColors::shared().sheet);
}

void ParticipantSheetPresenter::mousePressEvent(QMouseEvent* event)
{
    // Beside the sheet: the system's dismissal.
    if (!sheetRect().contains(event->position().toPoint()))
        dismiss();
}

void ParticipantSheetPresenter::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace qelt
