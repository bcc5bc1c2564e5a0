#pragma once
// The desktop's answers to the call engine's audio-session and system-call ports. The
// desktop has no audio routes and no system call interface: no route, no devices, every
// outgoing call unmanaged, every waiting-call question yes. Device choice lives in
// MacCallDevices; starting a call's audio hands its choices to the audio module again.
// Main thread.

#include "CallPorts/CallMediaPorts.h"
#include "CallPorts/VoIPPort.h"

#include <QtCore/QPointer>

namespace qelt {

class MacCallDevices;

class MacCallAudio final : public CallAudioPort {
public:
    explicit MacCallAudio(MacCallDevices* devices) : m_devices(devices) {}

    void beginRouteUpdates() override {}
    QCoro::Task<std::optional<AudioRouteInfo>> currentRoute() override;
    QCoro::Task<QList<CallAudioDevice>> devices() override;
    QCoro::Task<bool> selectDevice(QString id) override;
    QCoro::Task<void> routeToBluetooth() override;
    QCoro::Task<void> activateSession() override;
    QCoro::Task<void> adoptSystemSession() override;
    QCoro::Task<void> routeToSpeaker(bool on) override;
    QCoro::Task<void> deactivateSession() override;

private:
    QPointer<MacCallDevices> m_devices;
};

class MacVoIP final : public VoIPPort {
public:
    QCoro::Task<void> removeActiveRoom() override;
    QCoro::Task<void> clearAcceptedCall() override;
};

} // namespace qelt
