#pragma once
// A call's entry into its room: who joined and with which sign-in, and the join's count (a
// later join or the leave makes every step of an earlier one stale); the steps from the
// media access to the first "call:join": the system's outgoing call, the local stream (the
// microphone alone when the camera cannot start), the audio session and route, the socket's
// call events; and the "call:join" itself, first, repeated and after a reconnect. After each
// await a step goes on only while its join is the current one. The owner keeps the call's
// state, answers the steps' hooks, ends the call and starts its timers. Main thread only.

#include "Api/APIRequestSession.h"
#include "CallPorts/CallPeerConnection.h"
#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/CallSocketPort.h"
#include "CallPorts/VoIPPort.h"
#include "Support/SharedTask.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace qelt {

class CallJoinSequence final : public std::enable_shared_from_this<CallJoinSequence> {
public:
    struct Ports {
        std::shared_ptr<CallSocketPort> socket;
        std::shared_ptr<CallMediaPort> media;
        std::shared_ptr<CallAudioPort> audio;
        std::shared_ptr<VoIPPort> voip;
        // The signed-in session now, and whether a session still is it; none: every join is current.
        std::function<APIRequestSession()> requestSession;
        std::function<bool(const APIRequestSession&)> isCurrentSession;
    };
    struct Hooks {
        // The owner, held while a step goes on; none once it is gone.
        std::function<std::shared_ptr<void>()> keep;
        // The join is still the call's current one (false also ends a call whose sign-in changed).
        std::function<bool(quint64 generation)> current;
        // The call ends as failed with the error shown.
        std::function<void(const QString& error)> fail;
        std::function<void(const QString& line)> log;
        // Counts a join from its start to its end.
        std::function<void(int delta)> inFlight;
        // A step queued behind the call's earlier platform steps.
        std::function<SharedTask(std::function<QCoro::Task<void>()>)> platform;
        // The room and whether the call sends video, as a "call:join" names them.
        std::function<std::optional<QString>()> room;
        std::function<bool()> video;
        // The local stream made, without the camera it was asked with when voiceOnly; true
        // when its capture is to wait suspended (transmission parked).
        std::function<bool(std::shared_ptr<CallLocalStream> stream, bool voiceOnly)> streamMade;
        // The audio route: read (true when Bluetooth is there), then followed, the devices
        // listed, and the route the settings ask for set.
        std::function<QCoro::Task<bool>()> readRoute;
        std::function<void(bool bluetooth)> routeRead;
        std::function<QCoro::Task<void>()> listDevices;
        std::function<SharedTask()> setRoute;
        std::function<void()> publish;
        // Every call event of the socket, as it comes, with the generation of the join that
        // subscribed: the owner drops an event of an older join.
        std::function<void(quint64 generation, const SocketEvent& event, const CallEvent& call)> receive;
        // Just before the first "call:join", and once it went.
        std::function<void()> joining;
        std::function<void()> entered;
        // Last, for a video call whose camera the media port held back at the start: the
        // owner turns it on unless the stream has one.
        std::function<void(quint64 generation)> cameraHeldBack;
    };

    static std::shared_ptr<CallJoinSequence> create(Ports ports, Hooks hooks);
    CallJoinSequence(const CallJoinSequence&) = delete;
    CallJoinSequence& operator=(const CallJoinSequence&) = delete;

    // A new join of the account: every step of an earlier one is stale from here. An
    // outgoing call gets the id of its system call.
    void open(std::optional<QString> accountId, bool initiator);
    // The steps into the room, run at once; the task ends with them.
    SharedTask start(QString room, bool video, std::optional<QString> name, bool initiator, bool ownAudioSession,
                     QString title);
    // The leave: the running steps are stale.
    void close() { ++m_joinGen; }
    // The socket's call events stop coming.
    void unsubscribe() { m_subscription.reset(); }
    // The system call of the join, and whether the system ends it itself; both forgotten.
    struct SystemCall {
        std::optional<QUuid> uuid;
        bool managed = false;
    };
    SystemCall takeSystemCall();

    // "call:join" for the room, with the name announced once the steps reached the socket.
    void sendJoin(bool initiator);

    quint64 generation() const { return m_joinGen; }
    const std::optional<QString>& accountId() const { return m_accountId; }
    const std::optional<APIRequestSession>& session() const { return m_session; }
    // The join's session is still the signed-in one.
    bool sessionCurrent() const;
    const std::optional<QString>& name() const { return m_name; }
    const std::optional<QUuid>& systemCallUUID() const { return m_systemCallUUID; }

private:
    using Weak = std::weak_ptr<CallJoinSequence>;
    CallJoinSequence(Ports ports, Hooks hooks);

    static QCoro::Task<void> run(Weak weak, quint64 generation, QString room, bool video, std::optional<QString> name,
                                 bool initiator, bool ownAudioSession, QString title);

    const Ports m_ports;
    const Hooks m_hooks;
    // The join's count: each open and leave adds one.
    quint64 m_joinGen = 0;
    std::optional<QString> m_accountId;
    std::optional<APIRequestSession> m_session;
    std::optional<QString> m_name;
    std::optional<QUuid> m_systemCallUUID;
    bool m_outgoingManaged = false;
    std::shared_ptr<QObject> m_subscription;
};

} // namespace qelt
