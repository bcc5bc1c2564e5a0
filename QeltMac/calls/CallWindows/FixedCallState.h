/*
 * Stands in for a live call by answering the state getters straight from a plain struct that the
 * caller fills in. Most commands append a line to a list and do nothing else, so a test can
 * compare the list with what the view was meant to ask for. Writing to the struct sends no signal:
 * call changed() after a batch of edits so that the views read again. Nothing keeps the fields
 * consistent with each other, so a believable scene must set all those that belong together.
 */
#pragma once
// A call whose state is set from outside: the screenshot program and view tests show the
// call windows with it. Its actions record their names. Main thread only.

#include "CallMedia/CallScreenState.h"

#include <QtCore/QStringList>

namespace qelt {

class FixedCallState final : public CallScreenState {
public:
    // The defaults describe a running one-to-one voice call in the talking phase with no peers
    // listed, so a scene sets just what differs from that.
    struct Values {
        bool active = true;
        std::optional<QString> roomId = QStringLiteral("dm-1");
        std::optional<QString> roomTitle;
        bool isVideo = false;
        CallPhase phase = CallPhase::talking;
        bool direct = true;
        std::optional<Date> talkStartedAt;
        std::optional<QString> lastError;
        QString statusText;
        NetTroubleCause netTroubleCause = NetTroubleCause::unknown;
        std::optional<QString> netBannerText;
        bool netTrouble = false;
        CallLinkReport linkReport;
        bool canMinimize = true;
        QList<CallUI::Peer> peers;
        QSet<QString> admittedWith;
        QList<InvitedPeer> orderedInvited;
        int freeSlots = 4;
        bool pickPeers = false;
        std::optional<QString> inviteError;
        std::optional<WaitingCall> waitingCall;
        bool muted = false;
        bool cameraOff = false;
        bool hasLocalVideo = false;
        bool localSpeaking = false;
        double localLevel = 0;
        bool onHold = false;
        bool heldByPeer = false;
        // The ids for which hasRemoteVideo says yes. It is separate from videoTracks: with "p1" in
        // here and videoTracks unset, the peer counts as sending video but its track is empty.
        QSet<QString> remoteVideo;
        bool screenSharing = false;
        bool screenOpen = false;
        // What invite() returns whoever is asked; set it beforehand to show how a view handles a
        // refusal.
        CallEngine::InviteResult inviteResult = CallEngine::InviteResult::sent;
    };
    Values values;
    // Grows in call order and is not cleared here, so a test that reuses the object must empty it
    // between steps.
    QStringList actions;
    // What the last share was asked to capture.
    ScreenShareTarget lastShareTarget;
    // The tracks the views draw: a peer's by its id, the own one for none. Unset, or
    // answering no track, the views draw their placeholders.
    std::function<CallVideoTrack(const std::optional<QString>& peerId)> videoTracks;

    // Tells the views to read again.
    void changed() { Q_EMIT objectWillChange(); }

    bool active() const override { return values.active; }
    std::optional<QString> roomId() const override { return values.roomId; }
    std::optional<QString> roomTitle() const override { return values.roomTitle; }
    bool isVideo() const override { return values.isVideo; }
    CallPhase phase() const override { return values.phase; }
    bool direct() const override { return values.direct; }
    std::optional<Date> talkStartedAt() const override { return values.talkStartedAt; }
    std::optional<QString> lastError() const override { return values.lastError; }
    QString statusText() const override { return values.statusText; }
    NetTroubleCause netTroubleCause() const override { return values.netTroubleCause; }
    std::optional<QString> netBannerText() const override { return values.netBannerText; }
    bool netTrouble() const override { return values.netTrouble; }
    CallLinkReport linkReport() const override { return values.linkReport; }
    bool canMinimize() const override { return values.canMinimize; }
    QList<CallUI::Peer> peers() const override { return values.peers; }
    QSet<QString> admittedWith() const override { return values.admittedWith; }
    QList<InvitedPeer> orderedInvited() const override { return values.orderedInvited; }
    int freeSlots() const override { return values.freeSlots; }
    bool pickPeers() const override { return values.pickPeers; }
    std::optional<QString> inviteError() const override { return values.inviteError; }
    std::optional<WaitingCall> waitingCall() const override { return values.waitingCall; }
    bool muted() const override { return values.muted; }
    bool cameraOff() const override { return values.cameraOff; }
    bool hasLocalVideo() const override { return values.hasLocalVideo; }
    bool localSpeaking() const override { return values.localSpeaking; }
    double localLevel() const override { return values.localLevel; }
    bool onHold() const override { return values.onHold; }
    bool heldByPeer() const override { return values.heldByPeer; }
    CallVideoTrack localVideoTrack() const override;
    CallVideoTrack remoteVideoTrack(const QString&) const override;
    bool hasRemoteVideo(const QString& id) const override { return values.remoteVideo.contains(id); }
    bool isScreenSharing() const override { return values.screenSharing; }
    // Records the request and its target but answers false, and leaves values.screenSharing alone.
    // A scene with sharing on must set that field itself.
    QCoro::Task<bool> startScreenShare(ScreenShareTarget target) override
    {
        actions << QStringLiteral("startScreenShare");
        lastShareTarget = std::move(target);
        co_return false;
    }
    void stopScreenShare(bool turnCameraOn) override
    {
        // The flag is written as a number: true gives "stopScreenShare 1" and false
        // "stopScreenShare 0". setHold and endPicking use the same form.
        actions << QStringLiteral("stopScreenShare %1").arg(turnCameraOn);
    }
    bool screenOpen() const override { return values.screenOpen; }
    // Changes the value without a signal or a recorded action, so it can be checked through
    // screenOpen() but not through the list.
    void setScreenOpen(bool open) override { values.screenOpen = open; }
    SharedTask join(const CallUI::Route& route) override
    {
        // The room id is part of the entry, for example "join dm-1". The route is not copied into
        // values, and the phase stays as it was.
        actions << QStringLiteral("join ") + route.roomId;
        return SharedTask::finished();
    }
    SharedTask leave() override
    {
        actions << QStringLiteral("leave");
        return SharedTask::finished();
    }
    // Unlike the other commands, this one changes the state and tells the views, so a mute button
    // can be seen to flip. The value is set before the signal because views read it in response.
    void toggleMute() override
    {
        values.muted = !values.muted;
        actions << QStringLiteral("toggleMute");
        changed();
    }
    SharedTask enableVideo() override
    {
        actions << QStringLiteral("enableVideo");
        return SharedTask::finished();
    }
    void switchCamera() override { actions << QStringLiteral("switchCamera"); }
    void setHold(bool on) override { actions << QStringLiteral("setHold %1").arg(on); }
    SharedTask acceptWaiting() override
    {
        actions << QStringLiteral("acceptWaiting");
        return SharedTask::finished();
    }
    void declineWaiting() override { actions << QStringLiteral("declineWaiting"); }
    // Joins the ids in the order given, so inviting "a" and then "b" records "invite a,b"; an
    // empty list records "invite " with nothing after the space. The invited people are not added
    // to orderedInvited.
    CallEngine::InviteResult invite(const QList<InvitedPeer>& people) override
    {
        QStringList ids;
        for (const InvitedPeer& person : people)
            ids << person.id;
        actions << QStringLiteral("invite ") + ids.join(u',');
        return values.inviteResult;
    }
    // Leaves no entry and does not look at values.inviteResult.
    CallEngine::InviteResult reinvite(const InvitedPeer&) override { return CallEngine::InviteResult::sent; }
    void clearInviteError() override { values.inviteError.reset(); }
    // Drops the request to show the picker once it has been shown, so that a later read does not
    // ask for it again.
    void pickPeersShown() override { values.pickPeers = false; }
    void beginPicking() override { actions << QStringLiteral("beginPicking"); }
    void endPicking(bool invited) override { actions << QStringLiteral("endPicking %1").arg(invited); }
};

} // namespace qelt
