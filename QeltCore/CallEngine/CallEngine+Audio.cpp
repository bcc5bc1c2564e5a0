// The audio route's commands carried to the audio port in the platform queue's order, and
// the port's lists and reports taken into the route (CallAudioRoute).

#include "CallEngine/CallEngine.h"

#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallTiming.h"
#include "Support/ReadyResult.h"

namespace qelt {

// The route is changed and published before the port acts, so what is shown follows the command at
// once; the second publish comes after the port's step. The queued step holds the port but not the
// engine, which may be gone by then.
SharedTask CallEngine::routeCommand(bool speaker, bool bluetooth)
{
    const auto keep = shared_from_this();
    m_audioRoute.command(speaker, bluetooth, m_ports.clock->now());
    publishChange();
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    Weak weak = weak_from_this();
    return enqueuePlatform([audio, speaker, bluetooth, weak]() -> QCoro::Task<void> {
        if (bluetooth)
            co_await audio->routeToBluetooth();
        else
            co_await audio->setSpeakerOn(speaker);
        if (const auto self = weak.lock())
            self->publishChange();
    });
}

SharedTask CallEngine::setSpeaker(bool on)
{
    return routeCommand(on, false);
}

SharedTask CallEngine::setBluetooth()
{
    return routeCommand(false, true);
}

void CallEngine::toggleSpeaker()
{
    setSpeaker(!m_audioRoute.speakerOn());
}

// Steps earpiece, loudspeaker, Bluetooth, earpiece; without a Bluetooth output the loudspeaker
// goes straight back to the earpiece. Bluetooth is tested first, since the speaker flag is off
// there and would otherwise lead to the loudspeaker.
SharedTask CallEngine::cycleAudioRoute()
{
    if (m_audioRoute.bluetoothOn())
        return setSpeaker(false);
    if (!m_audioRoute.speakerOn())
        return setSpeaker(true);
    if (m_audioRoute.btAvailable())
        return setBluetooth();
    return setSpeaker(false);
}

QCoro::Task<bool> CallEngine::selectAudioDevice(QString id)
{
    const auto self = shared_from_this();
    if (id.isEmpty())
        co_return false;
    if (id == CallAudioRoute::speaker || id == CallAudioRoute::receiver || id == CallAudioRoute::wired
        || id == CallAudioRoute::bluetooth) {
        // The four route words are commands by kind, not device ids; receiver and wired both
        // become setSpeaker(false).
        SharedTask task = id == CallAudioRoute::bluetooth ? setBluetooth() : setSpeaker(id == CallAudioRoute::speaker);
        co_await task;
        co_return true;
    }
    // Starts the settling time before the port is asked, so a poll during that time reads no list.
    // The mark and flags move after the port agrees, in picked(); a refusal leaves them alone.
    m_audioRoute.asking(m_ports.clock->now());
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    // Shared with the queued step, which may write its answer after this coroutine's frame is
    // gone.
    auto chosen = std::make_shared<bool>(false);
    SharedTask asked = enqueuePlatform([audio, id, chosen]() -> QCoro::Task<void> {
        *chosen = co_await audio->selectDevice(id);
    });
    co_await asked;
    if (!*chosen)
        co_return false;
    const QString label = m_audioRoute.picked(id);
    log(QStringLiteral("звук направлен в «") + label + QStringLiteral("»"));
    publishChange();
    co_return true;
}

std::optional<QCoro::Task<QList<CallAudioDevice>>> CallEngine::askAudioDevices()
{
    try {
        return m_ports.audio->listAudioDevices();
    } catch (...) {
        return std::nullopt;
    }
}

// A failed listing becomes an empty list, which takeListed() ignores, so the devices known before
// stay.
QList<CallAudioDevice> CallEngine::readyAudioDevices(QCoro::Task<QList<CallAudioDevice>>& listing)
{
    try {
        return readyResult(listing);
    } catch (...) {
        return {};
    }
}

QCoro::Task<void> CallEngine::awaitAudioDevices(QCoro::Task<QList<CallAudioDevice>> listing)
{
    const auto self = shared_from_this();
    // Still under way, it takes the platform queue's tail: later platform steps wait for it.
    ++m_inFlight;
    auto result = std::make_shared<QList<CallAudioDevice>>();
    // The lambda captures nothing because its coroutine can outlive the temporary lambda object;
    // the values come as parameters, which live in the coroutine's frame.
    SharedTask asked = SharedTask::run(
        [](Weak weak, QCoro::Task<QList<CallAudioDevice>> listing,
           std::shared_ptr<QList<CallAudioDevice>> result) -> QCoro::Task<void> {
            // A failure is swallowed so that the count below still drops and the steps waiting on
            // the tail go on; the result stays empty.
            try {
                *result = co_await std::move(listing);
            } catch (...) {
            }
            if (const auto engine = weak.lock())
                --engine->m_inFlight;
        }(weak_from_this(), std::move(listing), result));
    m_platformTail = asked;
    co_await asked;
    takeAudioDevices(std::move(*result));
}

QCoro::Task<void> CallEngine::refreshAudioDevices()
{
    const auto self = shared_from_this();
    // The port is still settling a command; its list could contradict it.
    if (!m_active || audioRouteSettling())
        co_return;
    // Steps are still pending, so the listing goes behind them and shows the route they leave.
    if (m_platformTail && !m_platformTail->isDone()) {
        const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
        auto result = std::make_shared<QList<CallAudioDevice>>();
        SharedTask asked = enqueuePlatform([audio, result]() -> QCoro::Task<void> {
            *result = co_await audio->listAudioDevices();
        });
        co_await asked;
        takeAudioDevices(std::move(*result));
        co_return;
    }
    // Nothing is queued before it: the port is asked at once, as the queue would ask it.
    std::optional<QCoro::Task<QList<CallAudioDevice>>> listing = askAudioDevices();
    if (!listing)
        co_return;
    // An answer already there is taken without suspending, which lets pollAudioDevicesNow() finish
    // without a task.
    if (listing->isReady())
        takeAudioDevices(readyAudioDevices(*listing));
    else
        co_await awaitAudioDevices(std::move(*listing));
}

void CallEngine::takeAudioDevices(QList<CallAudioDevice> listed)
{
    // The call may have ended while the list was awaited; a late one must not fill a route with no
    // call.
    if (m_active && m_audioRoute.takeListed(std::move(listed)))
        publishChange();
}

QCoro::Task<bool> CallEngine::readAudioRoute()
{
    const auto self = shared_from_this();
    const quint64 generation = m_join->generation();
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    auto route = std::make_shared<std::optional<AudioRouteInfo>>();
    SharedTask asked = enqueuePlatform([audio, route]() -> QCoro::Task<void> { *route = co_await audio->currentRoute(); });
    co_await asked;
    if (!*route)
        co_return false;
    // If the join generation moved on during the wait, the newer call's flag is left alone; the
    // availability is still returned.
    if (m_join->generation() == generation)
        m_audioRoute.setBluetoothOn((*route)->bluetooth);
    co_return (*route)->available;
}

void CallEngine::routeReported(const AudioRouteInfo& route)
{
    const auto keep = shared_from_this();
    if (!m_active)
        return;
    if (m_audioRoute.reported(route))
        publishChange();
    Weak weak = weak_from_this();
    // The report sets the flags but not the marked device; a fresh list brings the two together.
    track([weak]() -> QCoro::Task<void> {
        if (const auto self = weak.lock())
            co_await self->refreshAudioDevices();
    });
}

// Sends the kept route to the port again without going through command(), so neither the settling
// time nor the mark changes here. A picked device goes by its id, since the word bluetooth cannot
// tell two headsets apart.
void CallEngine::reapplyAudioRoute()
{
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    if (!m_audioRoute.pickedDeviceId()) {
        const bool bluetooth = m_audioRoute.bluetoothOn();
        const bool speaker = m_audioRoute.speakerOn();
        enqueuePlatform([audio, bluetooth, speaker]() -> QCoro::Task<void> {
            if (bluetooth)
                co_await audio->routeToBluetooth();
            else
                co_await audio->setSpeakerOn(speaker);
        });
        return;
    }
    const QString id = *m_audioRoute.pickedDeviceId();
    SharedTask picked = enqueuePlatform([audio, id]() -> QCoro::Task<void> { co_await audio->selectDevice(id); });
    Weak weak = weak_from_this();
    track([weak, picked]() -> QCoro::Task<void> {
        // The list is read after the device has been selected, or it could still mark the old one.
        co_await picked;
        if (const auto self = weak.lock())
            co_await self->refreshAudioDevices();
    });
}

void CallEngine::pollAudioDevicesNow()
{
    // No task while the port still settles a command: the refresh would read nothing.
    if (!m_active || audioRouteSettling())
        return;
    // Counted as running work until it ends, as track() counts it; a refresh that ended at
    // once (a list the port answered in place) needs no task around it. The refresh holds
    // the engine while it runs.
    ++m_inFlight;
    // The coroutine starts at the call and runs to its first real wait, so it may be done on
    // return.
    QCoro::Task<void> refreshing = refreshAudioDevices();
    if (refreshing.isReady()) {
        --m_inFlight;
        return;
    }
    [](Weak weak, QCoro::Task<void> refreshing) -> QCoro::Task<void> {
        try {
            co_await std::move(refreshing);
        } catch (...) {
        }
        if (const auto self = weak.lock())
            --self->m_inFlight;
    }(weak_from_this(), std::move(refreshing));
}

} // namespace qelt
