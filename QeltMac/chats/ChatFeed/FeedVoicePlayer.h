#pragma once
// The application's one voice player as the feed's voice bubbles see it: what it shows
// for a message's key, and what a click on a bubble asks of it. The container gives
// each chat pane one over its room.

#include "Chats/ChatMessage.h"
#include "Chats/VoicePlayback.h"

#include <QtCore/QObject>

#include <optional>

namespace qelt {

class FeedVoicePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual VoicePlaybackState state(const QString& key, std::optional<qint64> knownMs) const = 0;
    // Started on this device, which counts as listened.
    virtual bool startedHere(const VoiceIdentity& identity) const = 0;
    // Plays the attachment, or pauses it while it plays.
    virtual void toggle(const ChatMessage& message, std::size_t attachment) = 0;
    // Moves it to a fraction, starting it there when it is not the player's item.
    virtual void seek(const ChatMessage& message, std::size_t attachment, double fraction) = 0;
    // normal → 1.5 → 2 → normal, for every voice message.
    virtual void cycleSpeed() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace qelt
