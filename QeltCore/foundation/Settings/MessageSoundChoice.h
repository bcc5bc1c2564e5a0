#pragma once
// The message sound the user chose; the raw value is both the stored and the wire form.

#include "Values/EnumCases.h"

#include <QtCore/QString>

namespace qelt {

enum class MessageSoundChoice { system, silent, vamoReceived, vamoBell, vamoPulse, vamoDrops };

template <>
inline constexpr std::array<MessageSoundChoice, 6> allCases<MessageSoundChoice>{
    MessageSoundChoice::system,   MessageSoundChoice::silent,    MessageSoundChoice::vamoReceived,
    MessageSoundChoice::vamoBell, MessageSoundChoice::vamoPulse, MessageSoundChoice::vamoDrops};

inline QString rawValue(MessageSoundChoice value)
{
    switch (value) {
    case MessageSoundChoice::system: return QStringLiteral("default");
    case MessageSoundChoice::silent: return QStringLiteral("silent");
    case MessageSoundChoice::vamoReceived: return QStringLiteral("msg_received.caf");
    case MessageSoundChoice::vamoBell: return QStringLiteral("vamo_bell_103.wav");
    case MessageSoundChoice::vamoPulse: return QStringLiteral("vamo_pulse_103.wav");
    case MessageSoundChoice::vamoDrops: return QStringLiteral("vamo_drops_103.wav");
    }
    return QStringLiteral("default");
}

// The brand in the titles is the program's own name.
inline QString title(MessageSoundChoice value)
{
    switch (value) {
    case MessageSoundChoice::system: return QStringLiteral("Системный по умолчанию");
    case MessageSoundChoice::silent: return QStringLiteral("Без звука");
    case MessageSoundChoice::vamoReceived: return QStringLiteral("VAMO — Входящее");
    case MessageSoundChoice::vamoBell: return QStringLiteral("VAMO — Колокольчик");
    case MessageSoundChoice::vamoPulse: return QStringLiteral("VAMO — Импульс");
    case MessageSoundChoice::vamoDrops: return QStringLiteral("VAMO — Капли");
    }
    return {};
}

// The sound a choice plays by name: its raw value; "silent" has none.
inline std::optional<QString> soundName(MessageSoundChoice value)
{
    if (value == MessageSoundChoice::silent)
        return std::nullopt;
    return rawValue(value);
}

// Case-sensitive: exactly one of the six texts.
template <>
inline std::optional<MessageSoundChoice> fromRawValue<MessageSoundChoice>(QStringView raw)
{
    for (MessageSoundChoice value : allCases<MessageSoundChoice>) {
        if (raw == rawValue(value))
            return value;
    }
    return std::nullopt;
}

// A stored text that is absent or unknown reads as the system sound.
inline MessageSoundChoice messageSoundFromSaved(const std::optional<QString>& saved)
{
    if (!saved)
        return MessageSoundChoice::system;
    return fromRawValue<MessageSoundChoice>(*saved).value_or(MessageSoundChoice::system);
}

} // namespace qelt
