/*
 * Takes a call from the user's intent to its entry into the room, as one coroutine. open() sets
 * the session, generation and system call id, so it has to come before start(), which passes the
 * generation on to run(). run() then goes through permissions, the system's outgoing call, the
 * local stream, the audio session and the route before it subscribes and sends the join. After
 * each await it takes the sequence and its owner again and gives up when the hooks say the
 * generation is no longer current.
 */
#include "CallEngine/CallJoinSequence.h"

#include "CallCaptureReadiness070/CallCaptureReadiness070.h"

#include "CallModel/CallSignal.h"
#include "CallPorts/CallTexts.h"

#include <utility>

namespace qelt {

std::shared_ptr<CallJoinSequence> CallJoinSequence::create(Ports ports, Hooks hooks)
{
    return std::shared_ptr<CallJoinSequence>(new CallJoinSequence(std::move(ports), std::move(hooks)));
}

CallJoinSequence::CallJoinSequence(Ports ports, Hooks hooks) : m_ports(std::move(ports)), m_hooks(std::move(hooks)) {}

void CallJoinSequence::open(std::optional<QString> accountId, bool initiator)
{
    m_accountId = std::move(accountId);
    m_session = m_ports.requestSession ? std::optional<APIRequestSession>(m_ports.requestSession()) : std::nullopt;
    ++m_joinGen;
    // Only the initiator gets an id; without one run() skips the system's outgoing call.
    m_systemCallUUID = initiator ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt;
    m_outgoingManaged = false;
}

bool CallJoinSequence::sessionCurrent() const
{
    // Without a port to ask for sessions there is nothing to compare, and the join counts as
    // current. With the port but no stored session it does not.
    if (!m_ports.requestSession)
        return true;
    if (!m_session)
        return false;
    if (m_ports.isCurrentSession)
        return m_ports.isCurrentSession(*m_session);
    return *m_session == m_ports.requestSession();
}

CallJoinSequence::SystemCall CallJoinSequence::takeSystemCall()
{
    // Both values are cleared as they are taken, so the system call is handed over once and a
    // second take finds no id.
    return {std::exchange(m_systemCallUUID, std::nullopt), std::exchange(m_outgoingManaged, false)};
}

void CallJoinSequence::sendJoin(bool initiator)
{
    const std::optional<QString> room = m_hooks.room();
    if (!room)
        return;
    m_ports.socket->send(QStringLiteral("call:join"), CallOutgoing::join(*room, m_name, m_hooks.video(), initiator, true));
}

SharedTask CallJoinSequence::start(QString room, bool video, std::optional<QString> name, bool initiator,
                                   bool ownAudioSession, QString title)
{
    // Counted up before the coroutine is made; the Flight object inside run() counts it down
    // again.
    m_hooks.inFlight(1);
    return SharedTask::run(run(weak_from_this(), m_joinGen, std::move(room), video, std::move(name), initiator,
                               ownAudioSession, std::move(title)));
}

// Static, with a weak pointer and parameters by value: the coroutine's frame owns its copies, and
// a suspended join does not keep the sequence alive.
QCoro::Task<void> CallJoinSequence::run(Weak weak, quint64 generation, QString room, bool video,
                                        std::optional<QString> name, bool initiator, bool ownAudioSession,
                                        QString title)
{
    // A destructor does the counting down, so every co_return below and any exception is covered.
    // If the sequence is already gone, there is no hook left to call.
    struct Flight {
        Weak weak;
        ~Flight()
        {
            if (const auto self = weak.lock())
                self->m_hooks.inFlight(-1);
        }
    } flight{weak};
    std::shared_ptr<CallJoinSequence> self;
    std::shared_ptr<void> owner;
    // Takes the sequence and its owner again after an await; false when the call moved on.
    auto current = [&] {
        // A true result leaves self and owner set, which the code relies on until the next
        // release(). On false the caller only cleans up and returns.
        self = weak.lock();
        owner = self ? self->m_hooks.keep() : nullptr;
        return owner && self->m_hooks.current(generation);
    };
    // Nothing is held across an await: an owner let go meanwhile is freed.
    auto release = [&] {
        owner.reset();
        self.reset();
    };
    // Uses self, so it may be called only after current() gave true and before release().
    auto fail = [&](const QString& line, const QString& error) {
        self->m_hooks.log(line);
        self->m_hooks.fail(error);
    };

    if (!current())
        co_return;
    // Copied so that the ports can be awaited while the sequence itself is let go.
    const Ports ports = self->m_ports;
    release();
    const bool granted = co_await ports.media->requestMediaAccess(video);
    if (!current())
        co_return;
    if (!granted) {
        fail(QStringLiteral("join прерван: нет прав на микрофон/камеру"), CallTexts::noPermissions);
        co_return;
    }

    if (initiator && self->m_systemCallUUID) {
        SharedTask queued = self->m_hooks.platform([]() -> QCoro::Task<void> { co_return; });
        release();
        co_await queued;
        if (!current())
            co_return;
        // The id is copied while the sequence is held, because self is empty during the await that
        // uses it.
        const QUuid uuid = *self->m_systemCallUUID;
        release();
        const OutgoingCallStart start = co_await ports.voip->startOutgoing(uuid, room, video, title);
        if (!current())
            co_return;
        if (start == OutgoingCallStart::failed) {
            self->m_hooks.fail(CallTexts::startFailed);
            co_return;
        }
        // Decides below who activates the audio session, and is handed out later by
        // takeSystemCall().
        self->m_outgoingManaged = start == OutgoingCallStart::managed;
    }

    // A video call whose camera cannot start goes on with the microphone alone. A media
    // port that knows the application is in the background or has no camera holds the
    // camera back until the call is in its room.
    bool withVideo = video;
    // A port that does not offer this interface leaves withVideo equal to video, and the camera is
    // simply tried.
    if (const auto* foreground = dynamic_cast<const CallForegroundMediaPort070*>(ports.media.get()); foreground && video)
        withVideo = foreground->isApplicationActive070() && foreground->isCameraAvailable070();
    release();
    std::shared_ptr<CallLocalStream> stream;
    bool voiceOnly = false;
    QString firstError;
    try {
        stream = co_await ports.media->makeLocalStream(withVideo);
    } catch (const std::exception& e) {
        firstError = QString::fromUtf8(e.what());
    }
    // The second attempt stands outside the handler because co_await is not allowed inside a catch
    // block. It is made for a voice call too, which then gets one more try at the microphone.
    if (!stream) {
        if (!current())
            co_return;
        release();
        QString error;
        try {
            stream = co_await ports.media->makeLocalStream(false);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        if (!current()) {
            // The stream has not been handed to any hook yet, so it has to be stopped here or the
            // capture would go on for an abandoned join.
            if (stream)
                stream->stop();
            co_return;
        }
        if (!stream) {
            fail(QStringLiteral("join прерван: нет доступа к устройству — ") + error, CallTexts::deviceFailed(error));
            co_return;
        }
        // Set only when the first attempt failed; a camera held back beforehand leaves it false.
        voiceOnly = true;
    }
    if (!current()) {
        stream->stop();
        co_return;
    }
    // When the hook returns true, capture is suspended before the join goes any further.
    if (self->m_hooks.streamMade(stream, voiceOnly)) {
        release();
        co_await stream->setCaptureSuspended(true);
        if (!current()) {
            stream->stop();
            co_return;
        }
    }

    // An initiator whose outgoing call the system manages adopts the system's session, unless
    // ownAudioSession asks otherwise; one whose call is not managed activates its own.
    const bool ownSession = ownAudioSession || (initiator && !self->m_outgoingManaged);
    const std::shared_ptr<CallAudioPort> audio = ports.audio;
    SharedTask session = self->m_hooks.platform([audio, ownSession]() -> QCoro::Task<void> {
        if (ownSession)
            co_await audio->activateSession();
        else
            co_await audio->adoptSystemSession();
    });
    release();
    co_await session;
    if (!current())
        co_return;

    {
        // The task is created while the sequence is held and awaited after it is released, as are
        // the two steps that follow.
        QCoro::Task<bool> reading = self->m_hooks.readRoute();
        release();
        const bool available = co_await std::move(reading);
        if (!current())
            co_return;
        self->m_hooks.routeRead(available);
    }
    {
        QCoro::Task<void> listing = self->m_hooks.listDevices();
        release();
        co_await std::move(listing);
        if (!current())
            co_return;
    }
    {
        SharedTask route = self->m_hooks.setRoute();
        release();
        co_await route;
        if (!current())
            co_return;
    }

    // Stored before sendJoin(), which reads the name from the member.
    self->m_name = name;
    self->m_hooks.publish();

    // The subscription is in place before the join is sent, so an answer that comes quickly finds
    // its receiver.
    self->m_subscription = std::make_shared<QObject>();
    // The owner checks the join, this one's generation included, under the hold it takes on
    // itself: a hold on the sequence as well cost two more atomic steps for every event.
    ports.socket->subscribeCallEvents(self->m_subscription.get(),
                                      [receive = self->m_hooks.receive, generation](const SocketEvent& event,
                                                                                    const CallEvent& call) {
                                          receive(generation, event, call);
                                      });
    self->m_hooks.joining();
    self->sendJoin(initiator);
    self->m_hooks.entered();
    // Concerns only a camera held back before the first attempt, not one that failed to start. The
    // hook is optional and is tested before the call.
    if (video && !withVideo && self->m_hooks.cameraHeldBack)
        self->m_hooks.cameraHeldBack(generation);
}

} // namespace qelt
