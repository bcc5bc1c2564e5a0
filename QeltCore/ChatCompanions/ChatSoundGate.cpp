/*
 * Converts the message sounds to and from their raw strings and limits when they play. The player
 * asks the gate first and reaches the output only when allowed; the gate's last granted time per
 * sound is the state that carries over between calls.
 */
#include "ChatCompanions/ChatSoundGate.h"

namespace qelt {

QString rawValue(ChatSound sound)
{
    switch (sound) {
    case ChatSound::sent: return QStringLiteral("sent");
    case ChatSound::received: return QStringLiteral("received");
    }
    return {};
}

template<>
std::optional<ChatSound> fromRawValue<ChatSound>(QStringView raw)
{
    for (ChatSound sound : allCases<ChatSound>) {
        if (raw == rawValue(sound))
            return sound;
    }
    return std::nullopt;
}

bool ChatSoundGate::announcesIncoming(const ChatMessage& message, const std::optional<QString>& myId)
{
    if (message.senderId.isEmpty())
        return false;
    // Without a known own id this test is skipped, and a message from any sender counts as
    // incoming.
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
        // A gap of exactly 700,000 microseconds passes. Refusals do not extend the wait: requests
        // at 0, 0.4 and 0.8 s play the first and the third.
        if (since >= 0 && since < minGapMicroseconds)
            return false;
    }
    m_lastPlayed[sound] = now;
    return true;
}

bool ChatSoundPlayer::play(ChatSound sound)
{
    // An unset callback counts as no call.
    const bool inCall = m_inCall && m_inCall();
    if (!m_gate.allow(sound, m_now(), inCall))
        return false;
    m_output.play(sound);
    return true;
}

} // namespace qelt
