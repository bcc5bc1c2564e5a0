/*
 * Puts one box per call between the engines and the shared platform ports, and lets a request
 * through according to the box's room, the foreground id and the set of audio owners. Starting
 * audio, stopping it and speaker routing go through one queue on the platform, so requests of
 * different calls run one after another and check their conditions when their turn comes. Tones,
 * device choice and system-call reports skip the queue. A box must have its room set before its
 * audio can start.
 */
#include "CallEngine/CallSessionPorts.h"

namespace qelt {

CallSessionPlatform::CallSessionPlatform(std::shared_ptr<CallAudioPort> audio, std::shared_ptr<CallSoundPort> sound,
                                         std::shared_ptr<VoIPPort> voip)
    : m_audio(std::move(audio)), m_sound(std::move(sound)), m_voip(std::move(voip))
{
}

std::shared_ptr<CallSessionPlatform> CallSessionPlatform::create(std::shared_ptr<CallAudioPort> audio,
                                                                 std::shared_ptr<CallSoundPort> sound,
                                                                 std::shared_ptr<VoIPPort> voip)
{
    // The private constructor is out of make_shared's reach. A shared_ptr must own the platform
    // before makeBox or enqueue run, since both call shared_from_this.
    std::shared_ptr<CallSessionPlatform> platform(
        new CallSessionPlatform(std::move(audio), std::move(sound), std::move(voip)));
    // The platform owns the audio port that stores this handler, so a strong pointer here would
    // form a cycle and keep both alive.
    platform->m_audio->onRouteChanged = [weak = std::weak_ptr(platform)](const AudioRouteInfo& route) {
        if (const auto self = weak.lock())
            self->routeChanged(route);
    };
    return platform;
}

void CallSessionPlatform::routeChanged(const AudioRouteInfo& route) const
{
    // A handler may end a call and so change the map, or free another box: hand out from
    // a copy, and to a box only while it is still alive.
    const QList<std::weak_ptr<CallSessionPorts>> boxes = ports.values();
    for (const auto& weak : boxes) {
        const auto box = weak.lock();
        if (box && box->onRouteChanged)
            box->onRouteChanged(route);
    }
}

std::shared_ptr<CallSessionPorts> CallSessionPlatform::makeBox()
{
    auto box = std::make_shared<CallSessionPorts>(shared_from_this());
    ports.insert(box->id(), box);
    return box;
}

QCoro::Task<void> CallSessionPlatform::enqueue(std::function<QCoro::Task<void>()> operation)
{
    const auto self = shared_from_this();
    const std::optional<SharedTask> previous = m_tail;
    const SharedTask mine;
    // The tail is replaced before the first suspension. With A running, B waits for A, and C,
    // submitted next, waits for B and not for A.
    m_tail = mine;
    if (previous)
        co_await *previous;
    // The destructor finishes the task on a normal end and on an exception alike; otherwise an
    // operation that throws would leave the later ones waiting forever.
    struct Done {
        SharedTask task;
        ~Done() { task.finish(); }
    } done{mine};
    co_await operation();
}

CallSessionPorts::CallSessionPorts(std::shared_ptr<CallSessionPlatform> shared) : m_shared(std::move(shared)) {}

void CallSessionPorts::beginRouteUpdates()
{
    m_shared->audio().beginRouteUpdates();
}

QCoro::Task<std::optional<AudioRouteInfo>> CallSessionPorts::currentRoute()
{
    co_return co_await m_shared->audio().currentRoute();
}

QCoro::Task<QList<CallAudioDevice>> CallSessionPorts::devices()
{
    co_return co_await m_shared->audio().devices();
}

QCoro::Task<bool> CallSessionPorts::selectDevice(QString id)
{
    // Checked when asked, not in the queue: a background call gets false and the platform's device
    // stays as it is.
    if (!isForeground())
        co_return false;
    co_return co_await m_shared->audio().selectDevice(std::move(id));
}

QCoro::Task<void> CallSessionPorts::routeToBluetooth()
{
    if (isForeground())
        co_await m_shared->audio().routeToBluetooth();
}

QCoro::Task<void> CallSessionPorts::startAudio(bool own)
{
    const auto shared = m_shared;
    // Queued work holds the box weakly: a call forgotten meanwhile starts no audio.
    std::function<QCoro::Task<void>()> start = [weak = weak_from_this(), shared, own]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        if (!self || !self->m_room)
            co_return;
        // Recorded inside the queue and before the await, so another call's stop that runs later
        // finds this owner and leaves the audio on.
        shared->owners.insert(self->m_id);
        if (own)
            co_await shared->audio().activateSession();
        else
            co_await shared->audio().adoptSystemSession();
    };
    // The coroutine reads its captures through the closure, which must therefore outlive each
    // suspension; moved into enqueue, it stays in that frame until the operation ends.
    co_await shared->enqueue(std::move(start));
}

QCoro::Task<void> CallSessionPorts::activateSession()
{
    co_await startAudio(true);
}

QCoro::Task<void> CallSessionPorts::adoptSystemSession()
{
    co_await startAudio(false);
}

QCoro::Task<void> CallSessionPorts::routeToSpeaker(bool on)
{
    const auto shared = m_shared;
    std::function<QCoro::Task<void>()> route = [weak = weak_from_this(), shared, on]() -> QCoro::Task<void> {
        const auto self = weak.lock();
        // Judged when the turn comes: a call that lost the foreground while waiting in the queue
        // no longer moves the route.
        if (self && self->isForeground())
            co_await shared->audio().routeToSpeaker(on);
    };
    co_await shared->enqueue(std::move(route));
}

QCoro::Task<void> CallSessionPorts::deactivateSession()
{
    const auto shared = m_shared;
    // Captures the id and not the box, so the hold is released even when the box is gone by then.
    // With owners A and B, A's stop leaves B and the audio runs on; B's stop empties the set and
    // ends the session.
    std::function<QCoro::Task<void>()> stop = [id = m_id, shared]() -> QCoro::Task<void> {
        shared->owners.remove(id);
        if (shared->owners.isEmpty())
            co_await shared->audio().deactivateSession();
    };
    co_await shared->enqueue(std::move(stop));
}

void CallSessionPorts::tone(void (CallSoundPort::*play)())
{
    // Stops are filtered like starts, so a background call that ends cannot silence the foreground
    // call's tone.
    if (isForeground())
        (m_shared->sound().*play)();
}

void CallSessionPorts::startRingtone() { tone(&CallSoundPort::startRingtone); }
void CallSessionPorts::stopRingtone() { tone(&CallSoundPort::stopRingtone); }
void CallSessionPorts::startRingback() { tone(&CallSoundPort::startRingback); }
void CallSessionPorts::stopRingback() { tone(&CallSoundPort::stopRingback); }
void CallSessionPorts::startLostBeep() { tone(&CallSoundPort::startLostBeep); }
void CallSessionPorts::stopLostBeep() { tone(&CallSoundPort::stopLostBeep); }
void CallSessionPorts::hangupTone() { tone(&CallSoundPort::hangupTone); }
void CallSessionPorts::connectTone() { tone(&CallSoundPort::connectTone); }
void CallSessionPorts::busyTone() { tone(&CallSoundPort::busyTone); }
void CallSessionPorts::stopTones() { tone(&CallSoundPort::stopTones); }

QCoro::Task<OutgoingCallStart> CallSessionPorts::startOutgoing(QUuid uuid, QString room, bool video, QString title)
{
    co_return co_await m_shared->voip().startOutgoing(uuid, std::move(room), video, std::move(title));
}

void CallSessionPorts::outgoingConnected(const QUuid& uuid)
{
    m_shared->voip().outgoingConnected(uuid);
}

void CallSessionPorts::endOutgoing(const QUuid& uuid, CallSystemEndReason reason)
{
    m_shared->voip().endOutgoing(uuid, reason);
}

void CallSessionPorts::callMuteChanged(bool muted)
{
    // The system is told per room, so before setActiveRoom and after removeActiveRoom there is
    // nothing to report.
    if (m_room)
        m_shared->voip().callMuteChanged(muted, *m_room);
}

void CallSessionPorts::callVideoChanged(bool video)
{
    if (m_room)
        m_shared->voip().callVideoChanged(video, *m_room);
}

QCoro::Task<void> CallSessionPorts::setActiveRoom(QString room)
{
    // Copied before the argument is moved away, and set before the await, so an audio start whose
    // turn comes meanwhile already finds the room.
    m_room = room;
    co_await m_shared->voip().setActiveRoom(std::move(room));
}

QCoro::Task<void> CallSessionPorts::removeActiveRoom()
{
    if (!m_room)
        co_return;
    // Emptied before the await: a second call returns at the check above, and a queued audio start
    // that runs from now on does nothing.
    const QString room = *std::exchange(m_room, std::nullopt);
    co_await m_shared->voip().removeActiveRoom(room);
}

QCoro::Task<void> CallSessionPorts::finishRoom(QString room)
{
    co_await m_shared->voip().finishRoom(std::move(room));
}

QCoro::Task<void> CallSessionPorts::finishAllRooms()
{
    // Held back while a box, this one included, owns call audio, so that one call's end does not
    // close the room of another. The caller's own deactivateSession must have run first for this
    // to have an effect.
    if (m_shared->owners.isEmpty())
        co_await m_shared->voip().finishAllRooms();
}

QCoro::Task<void> CallSessionPorts::clearAcceptedCall()
{
    // Reads the room without clearing it, so it has to come before removeActiveRoom; afterwards it
    // does nothing.
    if (m_room)
        co_await m_shared->voip().clearAcceptedCall(*m_room);
}

QCoro::Task<void> CallSessionPorts::clearAcceptedCall(QString)
{
    co_await clearAcceptedCall();
}

QCoro::Task<void> CallSessionPorts::removeActiveRoom(QString)
{
    co_await removeActiveRoom();
}

void CallSessionPorts::callMuteChanged(bool muted, const QString&)
{
    callMuteChanged(muted);
}

void CallSessionPorts::callVideoChanged(bool video, const QString&)
{
    callVideoChanged(video);
}

void CallSessionPorts::callHoldChanged(bool, const QString&) {}

} // namespace qelt
