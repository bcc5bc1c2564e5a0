#pragma once
// Moderation as one call carries it out: the context the server's rights are valid for (the
// room, the call, this user and the epoch, which every loss of the room renews), the actions
// offered on a participant, the one action under way, and a moderator's mute of this user.
// The owner says how the call stands, applies the mute and publishes. Main thread only.

#include "CallEngine/CallModeration116.h"
#include "CallEngine/PeerConn.h"

#include <QtCore/QSet>
#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallModerator116 final : public std::enable_shared_from_this<CallModerator116> {
public:
    // The call as the context is made of it.
    struct Standing {
        // The call runs in its room: the server let it in and acknowledged it, the socket is up.
        bool inRoom = false;
        std::optional<QString> room;
        std::optional<QString> callId;
        std::optional<QString> myId;
        // The signed-in account is the one that joined, and its session is the join's.
        bool sameAccount = false;
        bool sessionCurrent = false;
        std::optional<APIRequestSession> session;
        // Neither parked nor sending nothing for another call.
        bool transmissionAllowed = false;
    };
    struct Hooks {
        std::function<Standing()> standing;
        // The group call counts as a conference.
        std::function<bool()> conference;
        // The call's record of a participant, none once they left.
        std::function<std::shared_ptr<PeerConn>(const QString& id)> record;
        // The join now, and whether a join is still the call's (asking may end the call).
        std::function<quint64()> generation;
        std::function<bool(quint64 generation)> joinCurrent;
        std::function<void()> publish;
        // The server refused an action: the text the call shows.
        std::function<void(const QString& text)> failed;
        // A moderator muted this user's microphone.
        std::function<void()> mutedByModerator;
    };

    // Its transport is the realtime socket; without `requestSession` no session is compared.
    static std::shared_ptr<CallModerator116> create(CallSocketPort& socket, CallClock& clock,
                                                    std::function<APIRequestSession()> requestSession, Hooks hooks);
    CallModerator116(const CallModerator116&) = delete;
    CallModerator116& operator=(const CallModerator116&) = delete;

    // The context while the call may send; none otherwise.
    std::optional<CallModerationContext116> context() const;
    // What this user may do to a participant now: nothing to oneself, to someone not in the
    // call, outside a conference, while an action runs or without the server's right.
    QSet<CallModerationAction116> actions(const QString& userId) const;
    // True when the server confirmed the action and the right still holds.
    QCoro::Task<bool> perform(CallModerationAction116 action, QString target);
    bool requestRunning() const { return m_request.has_value(); }

    // The server's messages: the rights of the admitting roster, an action's result, a
    // participant gone, and a mute of this user ("call:microphone-muted").
    void adoptRights(const JSONValue* moderation);
    void takeResult(const JSONValue& payload);
    void targetLeft(const QString& userId);
    void takeMute(const JSONValue& data);
    // The room was lost or left: a new epoch, nothing under way, no right and no failure kept.
    void reset();

private:
    using Weak = std::weak_ptr<CallModerator116>;
    CallModerator116(CallSocketPort& socket, CallClock& clock, std::function<APIRequestSession()> requestSession,
                     Hooks hooks);

    // The context whether or not the call may send: the server's messages are checked against it.
    std::optional<CallModerationContext116> currentContext() const;
    std::optional<CallModerationCapabilities116> capabilities() const;
    void finish(const QUuid& request);
    static QCoro::Task<bool> run(Weak weak, quint64 generation, CallModerationAction116 action, QString target,
                                 CallModerationCapabilities116 capabilities, std::shared_ptr<PeerConn> record,
                                 QUuid request);

    const Hooks m_hooks;
    const std::shared_ptr<CallSocketModeration116> m_wire;
    QUuid m_epoch = QUuid::createUuid();
    std::optional<QUuid> m_request;
};

} // namespace qelt
