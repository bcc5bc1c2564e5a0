/*
 * Ties media commands to the message that plays, so that one reaches the player only while its
 * message is current. publish() installs a handler when the lease changes and writes the info on
 * each call; clear() undoes both. The state sits in a shared Core that handlers hold weakly, so a
 * handler called after the object is gone answers false.
 */
#include "Media/VoiceNowPlaying069.h"

#include "Media/MprisNowPlaying.h"

namespace qelt {

struct VoiceNowPlaying069::Core {
    VoiceNowPlayingPorts069 ports;
    VoiceNowPlayingPorts069::Handler command;
    std::optional<QString> lease;
    qint64 generation = 0;
    std::function<void()> uninstall;
};

VoiceNowPlaying069::VoiceNowPlaying069(VoiceNowPlayingPorts069 ports, VoiceNowPlayingPorts069::Handler command)
    : m_core(std::make_shared<Core>())
{
    m_core->ports = std::move(ports);
    m_core->command = std::move(command);
}

VoiceNowPlaying069::~VoiceNowPlaying069()
{
    if (auto uninstall = std::exchange(m_core->uninstall, nullptr))
        uninstall();
}

void VoiceNowPlaying069::publish(const QString& lease, const VoiceNowPlayingInfo& info)
{
    if (!m_core->lease || *m_core->lease != lease) {
        clear();
        m_core->lease = lease;
        // Read after clear() has raised it: the first publish() gives its handler 1, the next
        // clear() makes it 2, and a late command carrying 1 gets false.
        const qint64 generation = m_core->generation;
        std::weak_ptr<Core> weak = m_core;
        if (m_core->ports.install)
            m_core->uninstall = m_core->ports.install([weak, generation, lease](const VoiceRemoteAction069& action) {
                const std::shared_ptr<Core> core = weak.lock();
                if (!core || core->generation != generation || !core->lease || *core->lease != lease
                    || !core->command)
                    return false;
                return core->command(action);
            });
    }
    if (m_core->ports.write)
        m_core->ports.write(info);
}

void VoiceNowPlaying069::clear()
{
    ++m_core->generation;
    m_core->lease.reset();
    // The member is emptied before the call, so one installation is never uninstalled twice, here
    // or in the destructor.
    if (auto uninstall = std::exchange(m_core->uninstall, nullptr))
        uninstall();
    if (m_core->ports.write)
        m_core->ports.write(std::nullopt);
}

const std::optional<QString>& VoiceNowPlaying069::lease() const { return m_core->lease; }

qint64 VoiceNowPlaying069::generation() const { return m_core->generation; }

VoiceNowPlayingPorts069 VoiceNowPlayingPorts069::system()
{
    return {[](const std::optional<VoiceNowPlayingInfo>& info) { MprisNowPlaying::shared().write(info); },
            [](Handler handler) { return MprisNowPlaying::shared().install(std::move(handler)); }};
}

VoiceNowPlayingPorts069 VoiceNowPlayingPorts069::none() { return {[](const std::optional<VoiceNowPlayingInfo>&) {}, [](Handler) { return std::function<void()>([] {}); }}; }

} // namespace qelt
