/*
 * Fake ports stand in for what the engine talks to: they record its requests and mostly answer
 * from fields a test sets. RigPorts holds them by shared pointer and bundles them into the
 * engine's ports, so test and engine look at the same objects, and EngineRig creates the engine on
 * top. Input reaches the engine through socket pushes, network reports and peer state reports. For
 * calls between several rigs, FakeCallServer hooks each socket's send callback and queues its
 * replies until a test calls deliver(). LostLink plays the opening of one call up to a dropped
 * link.
 */
#pragma once
// One call engine over fake ports in virtual time, and a fake call server that relays
// between several of them the way the real one does: rooms, rosters, signals with their
// sender, and departures.

#include "CallCaptureReadiness070/CallCaptureReadiness070.h"
#include "CallEngine/CallEngine.h"

#include "CallEngine/FakeCallClock.h"
#include "CallEngine/FakeCallPeer.h"
#include "CallEngine/FakeCallSocket.h"

#include <QtCore/QStringList>

#include <map>

namespace qelt::test {

// A local stream that can also send the screen; a test plays the stream's events.
struct RigStream : CallLocalStream, CallScreenShareStream {
    // When set, startCapture throws before it records anything, so capturing stays empty and
    // screenCalls gains no entry.
    bool failCapture = false;
    // The camera state that stopCapture hands back. It is not cleared there, so a second stop
    // returns the same value unless the test changes it.
    std::optional<CallScreenShareState::Camera> prior;
    QStringList screenCalls;
    std::optional<QUuid> capturing;
    // Both base interfaces answer from the one video flag. Screen capture leaves that flag alone,
    // so it says nothing about whether the screen is being sent.
    bool hasCameraVideo() const override { return video; }
    void startCapture(const QUuid& session) override
    {
        if (failCapture)
            throw std::runtime_error("portal refused");
        capturing = session;
        screenCalls << QStringLiteral("startCapture");
    }
    std::optional<CallScreenShareState::Camera> stopCapture() override
    {
        capturing.reset();
        screenCalls << QStringLiteral("stopCapture");
        return prior;
    }
    QCoro::Task<void> restoreCamera(bool resume) override
    {
        screenCalls << QStringLiteral("restoreCamera %1").arg(resume);
        // The co_return makes this body a coroutine; without it the function would be a plain one
        // that returns no task. The other fakes with nothing to wait for end the same way.
        co_return;
    }
    // Plays an event of the stream into the handler the engine has installed; with no handler set
    // the event is dropped.
    void report(CallScreenShareEvent event)
    {
        if (onScreenShareEvent)
            onScreenShareEvent(event);
    }

    bool video = false;
    bool audioEnabled = true;
    bool videoEnabled = true;
    bool stopped = false;
    bool hasAudio() const override { return true; }
    bool hasVideo() const override { return video; }
    std::optional<double> captureWidth() const override { return video ? std::optional<double>(640) : std::nullopt; }
    void setAudioEnabled(bool enabled) override { audioEnabled = enabled; }
    void setVideoEnabled(bool enabled) override { videoEnabled = enabled; }
    // Holds startVideo open until finished.
    std::optional<SharedTask> videoGate;
    bool failVideo = false;
    int videoStarts = 0;
    QCoro::Task<void> startVideo() override
    {
        // QCoro tasks start running when called, so the attempt is counted at once, even while the
        // gate keeps it open.
        ++videoStarts;
        if (videoGate)
            co_await *videoGate;
        // Read after the gate, so a test can hold the start open and only then choose whether it
        // fails. A failed start leaves video false.
        if (failVideo)
            throw std::runtime_error("камера занята");
        video = true;
    }
    void switchCamera() override {}
    void stop() override { stopped = true; }
    // Every capture suspension asked for, in order; a gate holds each open until finished.
    QList<bool> captureSuspensions;
    std::optional<SharedTask> captureGate;
    QCoro::Task<void> setCaptureSuspended(bool suspended) override
    {
        // Recorded before the wait: a suspension still held by the gate is already in the list, so
        // an entry means asked for, not finished.
        captureSuspensions << suspended;
        if (captureGate)
            co_await *captureGate;
    }
};

struct RigMedia : CallMediaPort {
    bool access = true;
    bool cameraWorks = true;
    bool microphoneWorks = true;
    // Shared ownership keeps peers and streams readable for a test after the engine has let go of
    // them.
    std::vector<std::shared_ptr<FakeCallPeer>> made;
    std::vector<std::shared_ptr<RigStream>> streams;
    // Whether each stream was asked with the camera, in order.
    std::vector<bool> streamsAsked;
    // Set by the rig: how each new connection is prepared (linking for two engines).
    std::function<void(FakeCallPeer&)> prepare;

    CallCameraAccess camera = CallCameraAccess::granted;
    // Holds the camera question open until finished.
    std::optional<SharedTask> cameraGate;
    int cameraAsks = 0;
    int settingsOpened = 0;
    QCoro::Task<bool> requestMediaAccess(bool) override { co_return access; }
    QCoro::Task<CallCameraAccess> requestCameraAccess() override
    {
        ++cameraAsks;
        if (cameraGate)
            co_await *cameraGate;
        co_return camera;
    }
    void openAccessSettings() override { ++settingsOpened; }
    QCoro::Task<std::shared_ptr<CallLocalStream>> makeLocalStream(bool video) override
    {
        // A broken microphone fails any request, a broken camera only one with video. The throw
        // comes before both push_backs, so streams and streamsAsked keep matching indexes and a
        // failed request appears in neither.
        if ((video && !cameraWorks) || !microphoneWorks)
            throw std::runtime_error(video ? "камера не найдена" : "микрофон занят");
        auto stream = std::make_shared<RigStream>();
        stream->video = video;
        streams.push_back(stream);
        streamsAsked.push_back(video);
        co_return stream;
    }
    // The ICE servers each connection in made was made with.
    std::vector<QList<CallIceServer>> servers;
    std::shared_ptr<CallPeerConnection> makePeerConnection(const QList<CallIceServer>& iceServers) override
    {
        servers.push_back(iceServers);
        auto peer = std::make_shared<FakeCallPeer>();
        // Runs before the peer is listed or returned, so the engine first sees the connection
        // already prepared.
        if (prepare)
            prepare(*peer);
        made.push_back(peer);
        return peer;
    }
};

// Answers are handed out as copies: a task's co_return of a member would move out of it,
// and the next answer would be empty.
struct RigAudio : CallAudioPort {
    QStringList calls;
    // Holds the end of the call audio open until finished.
    std::optional<SharedTask> deactivateGate;
    void beginRouteUpdates() override { calls << QStringLiteral("beginRouteUpdates"); }
    std::optional<AudioRouteInfo> route;
    QList<CallAudioDevice> deviceList;
    bool acceptsDevice = false;
    int listed = 0;
    // Holds the device list open until finished.
    std::optional<SharedTask> listGate;
    QCoro::Task<std::optional<AudioRouteInfo>> currentRoute() override { co_return std::optional<AudioRouteInfo>(route); }
    QCoro::Task<QList<CallAudioDevice>> devices() override
    {
        ++listed;
        if (listGate) {
            // The wait is on a local copy, so a test may reset or replace listGate while this
            // query is still open.
            const SharedTask gate = *listGate;
            co_await gate;
        }
        // Built after the gate, so a query held open answers with the list as it stands on
        // release, not as it was when asked.
        co_return QList<CallAudioDevice>(deviceList);
    }
    QCoro::Task<bool> selectDevice(QString id) override
    {
        calls << QStringLiteral("select ") + id;
        co_return acceptsDevice;
    }
    QCoro::Task<void> routeToBluetooth() override
    {
        calls << QStringLiteral("bluetooth");
        co_return;
    }
    QCoro::Task<void> activateSession() override
    {
        calls << QStringLiteral("activateSession");
        co_return;
    }
    QCoro::Task<void> adoptSystemSession() override
    {
        calls << QStringLiteral("adoptSystemSession");
        co_return;
    }
    QCoro::Task<void> routeToSpeaker(bool on) override
    {
        // The flag is written as a number: turning the speaker on gives "speaker 1", turning it
        // off "speaker 0". The mute, hold and restoreCamera entries follow the same form.
        calls << QStringLiteral("speaker %1").arg(on);
        co_return;
    }
    QCoro::Task<void> deactivateSession() override
    {
        // Logged on entry, so the entry shows up while deactivateGate still holds the session's
        // end open.
        calls << QStringLiteral("deactivateSession");
        if (deactivateGate)
            co_await *deactivateGate;
    }
};

struct RigSound : CallSoundPort {
    QStringList calls;
    void startRingtone() override { calls << QStringLiteral("startRingtone"); }
    void stopRingtone() override { calls << QStringLiteral("stopRingtone"); }
    void startRingback() override { calls << QStringLiteral("startRingback"); }
    void stopRingback() override { calls << QStringLiteral("stopRingback"); }
    void startLostBeep() override { calls << QStringLiteral("startLostBeep"); }
    void stopLostBeep() override { calls << QStringLiteral("stopLostBeep"); }
    void hangupTone() override { calls << QStringLiteral("hangupTone"); }
    void busyTone() override { calls << QStringLiteral("busyTone"); }
    void stopTones() override { calls << QStringLiteral("stopTones"); }
};

struct RigVoIP : VoIPPort {
    QStringList calls;
    // Records no mute report (a benchmark publishes thousands).
    bool quiet = false;
    OutgoingCallStart start = OutgoingCallStart::unmanaged;
    QCoro::Task<void> removeActiveRoom() override
    {
        calls << QStringLiteral("removeActiveRoom");
        co_return;
    }
    QCoro::Task<void> clearAcceptedCall() override
    {
        calls << QStringLiteral("clearAcceptedCall");
        co_return;
    }
    QCoro::Task<OutgoingCallStart> startOutgoing(QUuid, QString room, bool, QString) override
    {
        calls << QStringLiteral("startOutgoing ") + room;
        co_return OutgoingCallStart(start);
    }
    void endOutgoing(const QUuid&, CallSystemEndReason reason) override
    {
        // The reason is stored as the enum's number, so expected strings in tests depend on the
        // order of its values.
        calls << QStringLiteral("endOutgoing %1").arg(int(reason));
    }
    void callMuteChanged(bool muted) override
    {
        if (!quiet)
            calls << QStringLiteral("mute %1").arg(muted);
    }
    QCoro::Task<void> finishRoom(QString room) override
    {
        calls << QStringLiteral("finishRoom ") + room;
        co_return;
    }
    void callHoldChanged(bool onHold, const QString& room) override
    {
        calls << QStringLiteral("hold %1 ").arg(onHold) + room;
    }
    QCoro::Task<void> cancelWaitingCall(QString room, QString callId) override
    {
        calls << QStringLiteral("cancelWaitingCall ") + room + u' ' + callId;
        co_return;
    }
    // Ready answers for the three waiting-call requests below. The request is logged whichever
    // answer is set, so a refusal still leaves its entry.
    bool presents = true;
    bool answers = true;
    bool claims = true;
    QCoro::Task<bool> presentWaitingAsIncoming(WaitingCall call, Date) override
    {
        // Only the room is written, here and in the answer, claim and release entries; two waiting
        // calls in one room can't be told apart by them.
        calls << QStringLiteral("present ") + call.roomId;
        co_return presents;
    }
    QCoro::Task<bool> answerWaitingCall(WaitingCall call) override
    {
        calls << QStringLiteral("answer ") + call.roomId;
        co_return answers;
    }
    bool claimWaitingAnswer(const WaitingCall& call, Date) override
    {
        calls << QStringLiteral("claim ") + call.roomId;
        return claims;
    }
    void releaseWaitingAnswerClaim(const WaitingCall& call) override { calls << QStringLiteral("release ") + call.roomId; }
};

struct RigApp : CallAppPort {
    std::optional<CallIdentity> user;
    // The room's name decides its kind in these tests: "dm-1" is a direct room, "group-1" is not.
    bool isDirectRoom(const QString& room) const override { return room.startsWith(QStringLiteral("dm")); }
    QStringList opened;
    void openCallScreen(const QString& room, bool, const QString& title) override { opened << room + u' ' + title; }
    std::optional<CallIdentity> myIdentity() const override { return user; }
    // With no user set, only a missing id counts as mine; with one set, the id has to equal the
    // user's.
    bool isMyIdentityID(const std::optional<QString>& id) const override { return user ? user->id == id : !id; }
};

struct RigSettings : CallSettingsSource {
    bool weak = false;
    bool weakNetMode() const override { return weak; }
    AudioRoutePref callAudioRoutePref() const override { return AudioRoutePref::automatic; }
};

// The device's network kind, as the network watch hands it out.
struct RigNet {
    std::optional<NetKind> kind;
    // Entries are never removed. The QPointer turns null when its context object is destroyed, and
    // report() then skips that handler.
    std::vector<std::pair<QPointer<QObject>, std::function<void(std::optional<NetKind>)>>> subscribers;
    void report(NetKind next)
    {
        kind = next;
        // Iterates over a copy because a handler may subscribe again, and growing the vector would
        // invalidate the loop's iterators. A handler added that way is not called by this round;
        // it got the new kind on subscribing, since kind is set first.
        const auto list = subscribers;
        for (const auto& [context, handler] : list)
            if (context)
                handler(kind);
    }
};

// The fake ports of one user, and the engine ports made of them.
struct RigPorts {
    // Rigs given the same clock share one virtual time, which tests with two engines need;
    // otherwise the rig makes its own.
    std::shared_ptr<FakeCallClock> clock;
    std::shared_ptr<FakeCallSocket> socket = std::make_shared<FakeCallSocket>();
    std::shared_ptr<RigMedia> media = std::make_shared<RigMedia>();
    std::shared_ptr<RigAudio> audio = std::make_shared<RigAudio>();
    std::shared_ptr<RigSound> sound = std::make_shared<RigSound>();
    std::shared_ptr<RigVoIP> voip = std::make_shared<RigVoIP>();
    std::shared_ptr<RigApp> app = std::make_shared<RigApp>();
    std::shared_ptr<RigSettings> settings = std::make_shared<RigSettings>();
    std::shared_ptr<QStringList> lines = std::make_shared<QStringList>();
    // Off: the log port drops its lines, so that a benchmark times the engine, not this list.
    std::shared_ptr<bool> keepsLines = std::make_shared<bool>(true);
    std::shared_ptr<RigNet> net = std::make_shared<RigNet>();
    // Null when the rig is built without a session: pushes then carry none and both session ports
    // stay unset.
    std::shared_ptr<APIRequestSession> session;

    RigPorts(const QString& me, std::shared_ptr<FakeCallClock> sharedClock, bool withSession)
        : clock(sharedClock ? std::move(sharedClock) : std::make_shared<FakeCallClock>())
    {
        app->user = CallIdentity{me, me + QStringLiteral(" name")};
        if (withSession)
            session = std::make_shared<APIRequestSession>(APIRequestSession{JSONDiskCache::Scope{me, 1}, 1});
        // Peers of a bare RigPorts start out linked. EngineRig clears this hook again, so its
        // peers are left as FakeCallPeer makes them.
        media->prepare = [](FakeCallPeer& p) { p.linked = true; };
    }

    CallEngine::Ports ports() const
    {
        CallEngine::Ports ports;
        ports.socket = socket;
        ports.media = media;
        ports.audio = audio;
        ports.sound = sound;
        ports.voip = voip;
        ports.settings = settings;
        ports.app = app;
        ports.clock = clock;
        // The callbacks below capture shared pointers by value and never the rig itself, so they
        // stay valid however long the engine keeps them.
        auto log = lines;
        ports.log = [log, keep = keepsLines](const QString& line) {
            if (*keep)
                log->push_back(line);
        };
        auto kinds = net;
        // A subscriber is called at once with the current kind, which is empty until the first
        // report, and again on every later report while its context lives.
        ports.netKinds = [kinds](QObject* context, std::function<void(std::optional<NetKind>)> handler) {
            kinds->subscribers.emplace_back(context, handler);
            handler(kinds->kind);
        };
        if (session) {
            auto current = session;
            // The session is read through the pointer on each call. To switch sessions, assign a
            // new value to *session; pointing the rig's session at another object would leave the
            // engine on the old one while push() stamps events with the new.
            ports.requestSession116 = [current] { return *current; };
            ports.isCurrentSession116 = [current](const APIRequestSession& s) { return s == *current; };
        }
        return ports;
    }

    // Delivers a server event stamped with the session as it is now, not as it was when the engine
    // was created.
    void push(const QString& name, JSONValue data)
    {
        socket->push(name, std::move(data), session ? std::optional<APIRequestSession>(*session) : std::nullopt);
    }
    // The event's JSON text as a socket's frame brings it.
    void pushFrame(const QString& name, const QByteArray& json)
    {
        socket->pushFrame(name, json, session ? std::optional<APIRequestSession>(*session) : std::nullopt);
    }
    void roster(const QString& room, JSONObject extra = {})
    {
        // The defaults describe a call "call-1" with nobody else in it; extra is applied on top of
        // them, key by key.
        JSONObject body{{"room", room}, {"callId", "call-1"}, {"peers", JSONValue::array({})}};
        for (const auto& [key, value] : extra)
            body = body.setting(key, value);
        push(QStringLiteral("call:peers"), JSONValue(body));
    }
    bool logged(const QString& text) const
    {
        return std::any_of(lines->begin(), lines->end(), [&](const QString& l) { return l.contains(text); });
    }
};

// A media port that also says whether capturing may start now.
struct ForegroundRigMedia : RigMedia, CallForegroundMediaPort070 {
    // These two only answer the readiness questions. They are separate from cameraWorks, which
    // makes opening the stream fail, so a test can have a camera reported available that then
    // refuses to start.
    bool applicationActive = true;
    bool cameraAvailable = true;
    bool isApplicationActive070() const override { return applicationActive; }
    bool isCameraAvailable070() const override { return cameraAvailable; }
};

struct EngineRig : RigPorts {
    std::shared_ptr<CallEngine> engine;

    // With ownMedia the engine uses that media port instead of the plain one; without
    // sessionCompare it is given no compare-only session port.
    explicit EngineRig(const QString& me, std::shared_ptr<FakeCallClock> sharedClock = nullptr, bool withSession = true,
                       std::shared_ptr<RigMedia> ownMedia = nullptr, bool sessionCompare = true)
        : RigPorts(me, std::move(sharedClock), withSession),
          engine(CallEngine::create(portsWith(std::move(ownMedia), sessionCompare)))
    {
        // Runs after the engine is created and also on a media port passed in, so a prepare hook
        // set before construction is lost; set it on the finished rig.
        media->prepare = {};
    }

private:
    CallEngine::Ports portsWith(std::shared_ptr<RigMedia> ownMedia, bool sessionCompare)
    {
        // The swap has to come before ports() is called, so that the engine and the rig's media
        // field refer to the same port.
        if (ownMedia)
            media = std::move(ownMedia);
        CallEngine::Ports made = ports();
        if (!sessionCompare)
            made.isCurrentSession116 = {};
        return made;
    }
};

// The call server for engines in one test: each engine's socket sends into it, and it
// answers on the sockets of the room, tagging relayed signals with their sender.
class FakeCallServer {
public:
    void attach(const QString& id, RigPorts& rig)
    {
        // The server keeps a plain pointer to the rig, and the socket's callback keeps one to the
        // server. Both must stay alive and in place while events are sent or delivered.
        m_members[id] = &rig;
        rig.socket->onSend = [this, id](const QString& name, const JSONValue& data) { receive(id, name, data); };
    }
    // An event from the server itself, delivered with the next deliver().
    void post(const QString& to, const QString& name, JSONValue data) { m_queue.push_back({to, name, std::move(data)}); }
    // Events are delivered after the sender's call returns, as a real socket does.
    void deliver()
    {
        // Runs until the queue is empty, including events that a push adds by making an engine
        // send. One call therefore carries a whole exchange, such as an offer and the answer to
        // it, to its end.
        while (!m_queue.empty()) {
            // The event is copied out and erased before it is pushed, because the push can
            // re-enter receive() and append to m_queue, which would invalidate a reference into
            // the vector.
            auto [to, name, data] = m_queue.front();
            m_queue.erase(m_queue.begin());
            // Checked at delivery: events for a silenced or unattached user are discarded, not
            // kept, even if they were queued before the silence began.
            if (const auto it = m_members.find(to); it != m_members.end() && !m_dropped.contains(to))
                it->second->push(name, data);
        }
    }
    // Stops relaying to and from the user without telling anyone (a silent loss).
    void silence(const QString& id, bool silent)
    {
        // Room membership is untouched, so the others still see the user in their rosters. Lifting
        // the silence resends nothing that was lost meanwhile.
        if (silent)
            m_dropped.insert(id);
        else
            m_dropped.remove(id);
    }
    QSet<QString> roomMembers(const QString& room) const { return m_rooms.value(room); }

private:

    // Turns one sent event into queued replies and never pushes directly, so the sending engine is
    // not re-entered from its own call. Names other than join, signal and leave are ignored.
    void receive(const QString& from, const QString& name, const JSONValue& data)
    {
        if (m_dropped.contains(from))
            return;
        const QString room = data[u"room"].stringValue().value_or(QString());
        if (name == u"call:join") {
            QSet<QString>& members = m_rooms[room];
            std::vector<JSONValue> peers;
            // The roster leaves out the joiner. With u1 already in "group-1", a join by u2 sends
            // u2 the peer list [u1] under callId "group-1-call", and sends u1 a peer-joined for
            // u2.
            for (const QString& m : std::as_const(members))
                if (m != from)
                    peers.push_back(JSONValue::object({{"userId", m}, {"name", m + QStringLiteral(" name")}}));
            // Has to be read before the insert, after which it would always be false. A repeated
            // join gets a new roster, but the others hear no second peer-joined.
            const bool fresh = !members.contains(from);
            members.insert(from);
            post(from, QStringLiteral("call:peers"),
                 JSONValue::object({{"room", room}, {"callId", room + QStringLiteral("-call")},
                                    {"peers", JSONValue(JSONArray(peers))},
                                    {"moderation", JSONValue::object({{"version", 1}, {"canModerate", true}})}}));
            if (fresh)
                for (const QString& m : std::as_const(members))
                    if (m != from)
                        post(m, QStringLiteral("call:peer-joined"),
                             JSONValue::object({{"room", room}, {"userId", from}, {"name", from + QStringLiteral(" name")}}));
        } else if (name == u"call:signal") {
            const QString to = data[u"to"].stringValue().value_or(QString());
            // The sender is the id the socket was attached under, not anything in the payload.
            // Only room and data are passed on.
            post(to, QStringLiteral("call:signal"),
                 JSONValue::object({{"room", data[u"room"]}, {"from", from}, {"data", data[u"data"]}}));
        } else if (name == u"call:leave") {
            // Removed before the loop, so the one who leaves gets no peer-left about itself.
            m_rooms[room].remove(from);
            for (const QString& m : std::as_const(m_rooms[room]))
                post(m, QStringLiteral("call:peer-left"), JSONValue::object({{"room", room}, {"userId", from}}));
        }
    }

    struct Queued {
        QString to;
        QString name;
        JSONValue data;
    };
    std::map<QString, RigPorts*> m_members;
    QHash<QString, QSet<QString>> m_rooms;
    QSet<QString> m_dropped;
    std::vector<Queued> m_queue;
};

// u1 in a group call with one peer whose link came up once and then went down.
struct LostLink {
    EngineRig rig{QStringLiteral("u1")};
    QString peer;
    explicit LostLink(const QString& peerId, const QString& room = QStringLiteral("group-1")) : peer(peerId)
    {
        // The order matters: join the call, receive its empty roster, then learn of the peer. Only
        // then is there a connection at made[0], which the state reports below need.
        rig.engine->join(room, false, std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
        rig.roster(room);
        rig.push(QStringLiteral("call:peer-joined"), JSONValue::object({{"room", room}, {"userId", peer}}));
        // Connected comes first so that the engine treats what follows as the loss of a working
        // link and not as a first attempt that failed.
        rig.media->made[0]->reportState(CallConnectionState::connected);
        rig.media->made[0]->reportState(CallConnectionState::disconnected);
    }
    int signalsOf(const char* type) const
    {
        int n = 0;
        // Adds one for each signal that matches both the addressee and the inner type. Signals
        // from before the loss count too, so compare with an earlier count to see what the loss
        // caused.
        for (const auto& sent : rig.socket->sentNamed(QStringLiteral("call:signal")))
            n += sent.data[u"to"] == JSONValue(peer) && sent.data[u"data"][u"type"] == JSONValue(type);
        return n;
    }
    // Counts lines, not occurrences: a line holding the text twice adds one.
    int logCount(const QString& text) const { return int(rig.lines->filter(text).size()); }
};

} // namespace qelt::test
