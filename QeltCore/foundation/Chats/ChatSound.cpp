/*
 * Turns a chat sound into its word and back; the way back compares with the words of the first
 * direction, so both stay matched.
 */
#include "Chats/ChatSound.h"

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

} // namespace qelt
