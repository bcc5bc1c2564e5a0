#pragma once
// The controls of a call screen whose facts are set from outside, over a call whose state
// is set from outside: the screenshot program and the view tests show the call screen
// with them. What the views ask of them is recorded. Main thread only.

#include "CallScreen/CallStageControls.h"
#include "CallWindows/FixedCallState.h"

#include <QtCore/QStringList>

namespace qelt {

// The stage's facts over any port that carries them: the call screen's fixed controls
// build on it too.
template <class Port>
class FixedStageFacts : public Port {
public:
    FixedCallState state;
    // When set, the views see this call instead: a coordinator's, with its held call.
    CallScreenState* otherCall = nullptr;
    std::optional<bool> oneToOne;
    QString title = QStringLiteral("Мама");
    std::optional<QString> directAvatar;
    std::optional<QString> myAvatar;
    bool chat = false;
    bool cameras = false;
    std::optional<QString> focused;
    std::optional<QString> participant;
    bool swapped = false;
    bool diagram = false;
    QSet<CallModerationAction116> moderation;
    std::optional<bool> moderationResult = false;
    // When set, a moderation answers once it is finished.
    std::optional<SharedTask> moderationGate;
    std::optional<QString> lastModerationError;
    QStringList calls;
    QStringList toasts;
    // What the sheet's buttons left for after it closed.
    std::function<void()> afterParticipant;

    void announce() { Q_EMIT this->changed(); }
    // The call changed, and the views read again.
    void callChanged()
    {
        state.changed();
        announce();
    }

    CallScreenState& call() const override
    {
        if (otherCall)
            return *otherCall;
        return const_cast<FixedCallState&>(state);
    }
    bool isDirectOneToOne() const override
    {
        if (oneToOne)
            return *oneToOne;
        return state.values.direct && state.values.peers.size() + state.values.orderedInvited.size() < 2;
    }
    QString screenTitle() const override { return title; }
    std::optional<QString> directAvatarURL() const override { return directAvatar; }
    std::optional<QString> myAvatarUrl() const override { return myAvatar; }
    bool directShowsVideo() const override
    {
        if (!isDirectOneToOne())
            return false;
        if (this->showsLocalVideo())
            return true;
        const auto& peers = state.values.peers;
        return !peers.isEmpty() && !peers.first().remoteCameraOff && !peers.first().remoteHold &&
               state.values.remoteVideo.contains(peers.first().id);
    }
    std::vector<CallUI::ScreenModel::Tile> tiles() const override
    {
        const auto& v = state.values;
        return CallUI::ScreenModel::tiles(v.muted, v.localSpeaking, v.cameraOff, {v.peers.begin(), v.peers.end()},
                                          {v.orderedInvited.begin(), v.orderedInvited.end()}, v.localLevel, myAvatar);
    }
    bool canOpenChat() const override { return chat; }
    Date now() const override { return {}; }
    bool severalCameras() const override { return cameras; }

    std::optional<QString> focusedId() const override { return focused; }
    void setFocusedId(std::optional<QString> id) override
    {
        calls << QStringLiteral("focus %1").arg(id.value_or(QStringLiteral("-")));
        focused = std::move(id);
        announce();
    }
    std::optional<QString> participantId() const override { return participant; }
    void setParticipantId(std::optional<QString> id) override
    {
        calls << QStringLiteral("sheet %1").arg(id.value_or(QStringLiteral("-")));
        participant = std::move(id);
        announce();
    }
    bool pipSwapped() const override { return swapped; }
    void setPipSwapped(bool value) override
    {
        calls << QStringLiteral("swap %1").arg(value);
        swapped = value;
        announce();
    }
    bool diagramOpen() const override { return diagram; }
    void setDiagramOpen(bool open) override
    {
        diagram = open;
        announce();
    }

    void requestClose() override { calls << QStringLiteral("requestClose"); }
    QCoro::Task<bool> addParticipant() override
    {
        calls << QStringLiteral("addParticipant");
        co_return true;
    }
    void openChat() override { calls << QStringLiteral("openChat"); }
    void reinvite(const InvitedPeer& person) override { calls << QStringLiteral("reinvite ") + person.id; }
    void writeTo(const CallUI::ScreenModel::Tile& tile) override
    {
        afterParticipant = [this, id = tile.id] { calls << QStringLiteral("write ") + id; };
        setParticipantId(std::nullopt);
    }
    void showFullscreen(const QString& tileId) override
    {
        afterParticipant = [this, tileId] { setFocusedId(tileId); };
        setParticipantId(std::nullopt);
    }
    void showProfile(const QString& userId) override
    {
        afterParticipant = [this, userId] { calls << QStringLiteral("profile ") + userId; };
        setParticipantId(std::nullopt);
    }
    void runAfterParticipant() override
    {
        calls << QStringLiteral("afterParticipant");
        auto run = std::move(afterParticipant);
        afterParticipant = nullptr;
        if (run)
            run();
    }
    QSet<CallModerationAction116> moderationActions(const QString&) const override { return moderation; }
    QCoro::Task<std::optional<bool>> moderate(CallModerationAction116 action, QString userId) override
    {
        calls << QStringLiteral("moderate %1 %2").arg(wireName(action), userId);
        if (moderationGate) {
            const SharedTask gate = *moderationGate;
            co_await gate;
        }
        co_return moderationResult;
    }
    std::optional<QString> moderationError() const override { return lastModerationError; }
    void showToast(const QString& text) override { toasts << text; }
};

using FixedStageControls = FixedStageFacts<CallStageControls>;

// A connected participant.
inline CallUI::Peer connectedPeer(const QString& id, const QString& name)
{
    CallUI::Peer row;
    row.id = id;
    row.name = name;
    row.connection = CallConnectionState::connected;
    return row;
}

} // namespace qelt
