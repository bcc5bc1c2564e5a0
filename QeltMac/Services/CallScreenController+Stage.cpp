// What the participant stage, the header and the participant sheet read of the screen's
// controller: its one-to-one view, tiles and link diagram, the swapped picture-in-picture,
// the deferred sheet actions and the moderation of the current call.

#include "Services/CallScreenController.h"

#include "CallScreen/CallStageControls.h"

#include <QtCore/QPointer>

namespace qelt {

namespace {

// Adapts the controller to what the stage asks for. View state lives in the controller and is
// passed through, so that every view sees the same focus, sheet and swap; only the last moderated
// engine is kept here. The controller owns this object, which is why plain references to it and
// its call are enough.
class ControllerStageControls final : public CallStageControls {
public:
    ControllerStageControls(CallScreenController& controller, CallScreenState& call)
        : m_controller(controller), m_call(call)
    {
        // Relays the controller's signal as its own, so the views need to listen only to this
        // object.
        connect(&controller, &CallScreenController::changed, this, &CallStageControls::changed);
    }

    CallScreenState& call() const override { return m_call; }

    bool isDirectOneToOne() const override { return m_controller.isDirectOneToOne(); }
    bool directShowsVideo() const override { return m_controller.directShowsVideo(); }
    std::vector<CallUI::ScreenModel::Tile> tiles() const override { return m_controller.tiles(); }
    QString screenTitle() const override { return m_controller.callTitle(); }
    std::optional<QString> directAvatarURL() const override
    {
        // The picture the first peer brings into the call wins; the people book is asked only when
        // nobody has joined or that peer has none.
        const QList<CallUI::Peer> peers = m_call.peers();
        if (!peers.isEmpty() && peers.first().avatarUrl)
            return peers.first().avatarUrl;
        return m_controller.people().directAvatarUrl();
    }
    std::optional<QString> myAvatarUrl() const override { return m_controller.people().myAvatarUrl(); }
    bool canOpenChat() const override
    {
        // A one-to-one call that is still ringing, with no talk begun and no peer in it, offers no
        // chat; either of the two is enough to offer it.
        return isDirectOneToOne() && (m_call.talkStartedAt() || !m_call.peers().isEmpty());
    }
    Date now() const override { return m_controller.now(); }
    bool severalCameras() const override { return m_controller.cameraCount() > 1; }

    std::optional<QString> focusedId() const override { return m_controller.focusedId(); }
    void setFocusedId(std::optional<QString> id) override { m_controller.setFocus(std::move(id)); }
    std::optional<QString> participantId() const override { return m_controller.participantId(); }
    void setParticipantId(std::optional<QString> id) override { m_controller.setParticipantId(std::move(id)); }
    bool pipSwapped() const override { return m_controller.pipSwapped(); }
    void setPipSwapped(bool swapped) override { m_controller.setPipSwapped(swapped); }
    bool diagramOpen() const override { return m_controller.diagramOpen(); }
    void setDiagramOpen(bool open) override { m_controller.setDiagramOpen(open); }

    void requestClose() override { m_controller.requestClose(); }
    // The controller's task is handed on without a coroutine here, so nothing of this object is
    // needed while it runs.
    QCoro::Task<bool> addParticipant() override { return m_controller.addParticipant(); }
    void openChat() override { m_controller.openChat(); }
    void reinvite(const InvitedPeer& person) override { m_controller.reinvite(person); }
    void writeTo(const CallUI::ScreenModel::Tile& tile) override { m_controller.writeTo(tile.id, tile.name); }
    void showFullscreen(const QString& tileId) override { m_controller.focusParticipant(tileId); }
    void showProfile(const QString& userId) override { m_controller.showProfile(userId); }
    void runAfterParticipant() override { m_controller.participantMenuDismissed(); }

    QSet<CallModerationAction116> moderationActions(const QString& userId) const override
    {
        // Asked of the engine at each read, because the current call can change under an open
        // screen. Without an engine the set is empty and no action is offered.
        const auto engine = currentEngine();
        return engine ? engine->moderationActions116(userId) : QSet<CallModerationAction116>();
    }
    // The user id comes by value, since the coroutine may outlast the caller's string. Answers
    // false at once when there is no engine to ask; moderationError() then still speaks of the
    // engine asked before, if any.
    QCoro::Task<bool> moderate(CallModerationAction116 action, QString userId) override
    {
        const auto engine = currentEngine();
        if (!engine)
            co_return false;
        // Nothing of this object after the wait: the screen may be gone by then.
        m_lastEngine = engine;
        // The engine and the running task are locals of the coroutine, so both stay alive through
        // the wait even when the screen closes.
        auto running = engine->moderate116(action, userId);
        co_return co_await std::move(running);
    }
    std::optional<QString> moderationError() const override
    {
        // Reads the engine that was last asked to moderate, not the current one, so a failure can
        // still be told after the call has moved on. Before the first request, or once that engine
        // is gone, there is no error.
        const auto engine = m_lastEngine.lock();
        return engine ? engine->lastError() : std::nullopt;
    }
    void showToast(const QString& text) override { m_controller.showMessage(text); }

private:
    // Only the coordinator's calls are moderated; a single engine offers nothing.
    std::shared_ptr<CallEngine> currentEngine() const
    {
        // Null for any other kind of call state, and also when the coordinator has no current
        // call; callers must check.
        const auto* coordinated = dynamic_cast<const CoordinatorCallState*>(&m_call);
        return coordinated ? coordinated->coordinator()->current() : nullptr;
    }

    CallScreenController& m_controller;
    CallScreenState& m_call;
    // Weak, so that remembering the engine for its error text does not keep an ended call alive.
    std::weak_ptr<CallEngine> m_lastEngine;
};

} // namespace

// Made at the first request and kept, so every view gets the same object and its signals. The
// reference is good only as long as the controller.
CallStageControls& CallScreenController::stageControls()
{
    if (!m_stageControls)
        m_stageControls = std::make_unique<ControllerStageControls>(*this, m_call);
    return *m_stageControls;
}

void CallScreenController::setPipSwapped(bool swapped)
{
    // Setting the same value sends nothing, so a view that writes back what it has just read
    // cannot start a loop of changes.
    if (swapped == m_pipSwapped)
        return;
    m_pipSwapped = swapped;
    // Sent after the field is set, since listeners read the new value back at once through the
    // stage controls.
    Q_EMIT changed();
}

void CallScreenController::showMessage(const QString& text)
{
    // The host may leave this callback empty; the message is then dropped.
    if (m_host.showMessage)
        m_host.showMessage(text);
}

} // namespace qelt
