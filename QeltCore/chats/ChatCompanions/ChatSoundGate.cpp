/*
 * Decides whether a chat sound plays and passes the allowed ones to the output. Plain sounds go
 * through the activity check and then the gate; arriving messages are instead checked against a
 * bounded list of ids.
 */
#include "ChatCompanions/ChatSoundGate.h"

#include <algorithm>

namespace qelt {

bool ChatSoundGate::announcesIncoming(const ChatMessage& message, const std::optional<QString>& myId)
{
    if (message.senderId.isEmpty())
        return false;
    if (myId && message.senderId == *myId)
        return false;
    return !message.call && message.type != u"call";
}

bool ChatSoundGate::allow(ChatSound sound, Date now, bool inCall)
{
    if (inCall)
        return false;
    const auto it = m_lastPlayed.find(sound);
    if (it != m_lastPlayed.end()) {
        const qint64 since = now.microsecondsSinceEpoch - it->second.microsecondsSinceEpoch;
        // A repeat 699 ms after the last one is refused; at exactly 700 ms it plays.
        if (since >= 0 && since < std::chrono::microseconds(minGap).count())
            return false;
    }
    m_lastPlayed[sound] = now;
    return true;
}

bool ChatSoundPlayer::play(ChatSound sound)
{
    // Tested before the gate, because a granted request is recorded there and would hold back the
    // next one.
    if (m_active && !m_active())
        return false;
    const bool inCall = m_inCall && m_inCall();
    if (!m_gate.allow(sound, m_now(), inCall))
        return false;
    m_output.play(sound);
    return true;
}

bool ChatSoundPlayer::playIncoming(const QString& messageId)
{
    if (std::find(m_recentIncoming.begin(), m_recentIncoming.end(), messageId) != m_recentIncoming.end())
        return false;
    m_recentIncoming.push_back(messageId);
    while (int(m_recentIncoming.size()) > recentLimit)
        m_recentIncoming.pop_front();
    if (m_messageSound)
        m_messageSound(messageId);
    return true;
}

} // namespace qelt
