// Where the sound of the call goes: the route commands to the audio port.

#include "CallEngine/CallEngine.h"

namespace qelt {

SharedTask CallEngine::setSpeaker(bool on)
{
    const auto keep = shared_from_this();
    m_speakerOn = on;
    m_bluetoothOn = false;
    publishChange();
    const std::shared_ptr<CallAudioPort> audio = m_ports.audio;
    Weak weak = weak_from_this();
    return enqueuePlatform([audio, on, weak]() -> QCoro::Task<void> {
        co_await audio->setSpeakerOn(on);
        if (const auto self = weak.lock())
            self->publishChange();
    });
}

} // namespace qelt
