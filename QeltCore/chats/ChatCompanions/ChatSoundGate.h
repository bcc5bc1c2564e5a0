#pragma once
// Whether a message sound may play: an arriving message announces itself unless it is
// the user's own or a call record; no sound plays during a call, and one sound never
// twice within 0.7 s, so that a burst of messages gives one sound. Each sound keeps
// its own time: a sent sound does not hold back a received one.

#include "Chats/ChatMessage.h"
#include "Chats/ChatSound.h"
#include "Values/Date.h"

#include <QtCore/QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <optional>

namespace qelt {

class ChatSoundGate {
public:
    static constexpr std::chrono::milliseconds minGap{700};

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

// The chat panes' player, one for the application: one gate in front of the output,
// silent while the application is in the background; and the announcement of arriving
// messages with the user's message sound, once per message. Main thread.
class ChatSoundPlayer {
public:
    // The announced messages it remembers; an older one would be announced again.
    static constexpr int recentLimit = 256;

    ChatSoundPlayer(ChatSoundOutput& output, std::function<Date()> now, std::function<bool()> inCall)
        : m_output(output)
        , m_now(std::move(now))
        , m_inCall(std::move(inCall))
    {
    }

    // Whether the application is the active one; without it, always.
    void setApplicationActive(std::function<bool()> active) { m_active = std::move(active); }
    // Plays the user's message sound for a message (the notification audio decides
    // whether it is heard); without it nothing is announced.
    void setMessageSound(std::function<void(const QString& key)> sound) { m_messageSound = std::move(sound); }

    // Plays the sound when the application is active and the gate lets it; answers
    // whether it played. A sound asked for in the background records nothing.
    bool play(ChatSound sound);
    // Announces the message unless it was announced among the last 256; answers whether
    // it did. Neither the gate nor the application's state hold it back.
    bool playIncoming(const QString& messageId);

private:
    ChatSoundOutput& m_output;
    std::function<Date()> m_now;
    std::function<bool()> m_inCall;
    std::function<bool()> m_active;
    std::function<void(const QString&)> m_messageSound;
    ChatSoundGate m_gate;
    // Oldest first.
    std::deque<QString> m_recentIncoming;
};

} // namespace qelt
