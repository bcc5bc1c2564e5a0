/*
 * Answers the call engine's audio and system-call requests with coroutines that never suspend;
 * only the two session starts do any work, through MacCallDevices.
 */
#include "CallMedia/MacCallAudio.h"

#include "CallMedia/MacCallDevices.h"

#include <QCoro/QCoroTask>

namespace qelt {

QCoro::Task<std::optional<AudioRouteInfo>> MacCallAudio::currentRoute()
{
    co_return std::nullopt;
}

QCoro::Task<QList<CallAudioDevice>> MacCallAudio::devices()
{
    co_return QList<CallAudioDevice>();
}

// The call's device menus choose through MacCallDevices, not through the engine.
QCoro::Task<bool> MacCallAudio::selectDevice(QString)
{
    co_return false;
}

QCoro::Task<void> MacCallAudio::routeToBluetooth()
{
    co_return;
}

QCoro::Task<void> MacCallAudio::activateSession()
{
    // The QPointer turns null once the devices object is destroyed, and the start then succeeds
    // without applying anything. QCoro tasks start eagerly, so the choices are applied during the
    // call itself, before anyone awaits the task.
    if (m_devices)
        m_devices->applyAudioDevices();
    co_return;
}

QCoro::Task<void> MacCallAudio::adoptSystemSession()
{
    if (m_devices)
        m_devices->applyAudioDevices();
    co_return;
}

QCoro::Task<void> MacCallAudio::routeToSpeaker(bool)
{
    co_return;
}

QCoro::Task<void> MacCallAudio::deactivateSession()
{
    co_return;
}

QCoro::Task<void> MacVoIP::removeActiveRoom()
{
    co_return;
}

QCoro::Task<void> MacVoIP::clearAcceptedCall()
{
    co_return;
}

} // namespace qelt
