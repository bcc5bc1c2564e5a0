#pragma once
// Whether a message sound may play: an arriving message announces itself unless it is
// the user's own or a call record; no sound plays during a call, and one sound never
// twice within 0.7 s, so that a burst of messages gives one sound. Each sound keeps
// its own time: a sent sound does not hold back a received one.

#include "Chats/ChatMessage.h"
#include "Values/Date.h"
#include "Values/EnumCases.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>

namespace qelt {

enum class ChatSound { sent, received };

template<>
inline constexpr std::array<ChatSound, 2> allCases<ChatSound>{ChatSound::sent, ChatSound::received};

QString rawValue(ChatSound sound);
template<>
std::optional<ChatSound> fromRawValue<ChatSound>(QStringView raw);

class ChatSoundGate {
public:
    static constexpr qint64 minGapMicroseconds = 700'000;

    // The message may play the incoming sound: it has a sender, is not the user's own,
    // and is no call record (by its call data or its type).
    static bool announcesIncoming(const ChatMessage& message, const std::optional<QString>& myId);

    // True when the sound may play now, which is then recorded for it. Refused during a
    // call and within 0.7 s after the same sound; a refusal records nothing, and a time
    // recorded after now (the clock was set back) does not block.
    bool allow(ChatSound sound, Date now, bool inCall);

private:
    std::map<ChatSound, Date> m_lastPlayed;
};

// Where the sounds go: the application plays them (QSoundEffect); tests record them.
class ChatSoundOutput {
public:
    virtual ~ChatSoundOutput() = default;
    virtual void play(ChatSound sound) = 0;
};

// The chat pane's player: one gate in front of the output. Main thread.
class ChatSoundPlayer {
public:
    ChatSoundPlayer(ChatSoundOutput& output, std::function<Date()> now, std::function<bool()> inCall)
        : m_output(output)
        , m_now(std::move(now))
        , m_inCall(std::move(inCall))
    {
    }

    // Plays the sound when the gate lets it; answers whether it played.
    bool play(ChatSound sound);

private:
    ChatSoundOutput& m_output;
    std::function<Date()> m_now;
    std::function<bool()> m_inCall;
    ChatSoundGate m_gate;
};

} // namespace qelt
