#include "Notifications/MacNotificationAudio.h"

namespace qelt {

MacNotificationAudio::MacNotificationAudio(MessageSoundOutput& output, Links links)
    : m_output(output), m_links(std::move(links))
{
}

bool MacNotificationAudio::playMessageSound(const QString& key)
{
    const MacNotifier::Prefs prefs = m_links.prefs ? m_links.prefs() : MacNotifier::Prefs{};
    const MessageSoundChoice choice = m_links.choice ? m_links.choice() : MessageSoundChoice::vamoReceived;
    const bool allowed = prefs.enabled && !prefs.doNotDisturb && !(m_links.inCall && m_links.inCall())
                         && choice != MessageSoundChoice::silent;
    // A refused ask is recorded too: the same message asked for again by the other
    // path a moment later stays silent rather than sounding late.
    if (!m_ledger.claim(key, key, m_links.now ? m_links.now() : Date::now(), allowed))
        return false;
    m_output.play(choice);
    return true;
}

void MacNotificationAudio::preview(MessageSoundChoice choice)
{
    if (choice != MessageSoundChoice::silent)
        m_output.play(choice);
}

} // namespace qelt
