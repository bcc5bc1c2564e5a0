#pragma once
// Which voice message of a chat plays next when one ends: one contiguous run of voice
// messages in the chat's order, stopping at the first that is no voice message, gone,
// not yet sent or already played. Also the rule that shows an incoming voice message
// as listened. No player here; main thread.

#include "Chats/ChatMessage.h"
#include "Chats/VoicePlayback.h"

#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace qelt {

struct VoiceListeningRules {
    // Never for the user's own message or without a user; a start on this device counts.
    static bool incomingListened(bool mine, const std::optional<QString>& currentUserId,
                                 const std::optional<QStringList>& listenedBy, bool locallyStarted);
};

class VoiceChain {
public:
    struct Item {
        VoiceIdentity identity;
        Attachment attachment;
        friend bool operator==(const Item&, const Item&) = default;
    };
    struct Play {
        Item item;
        friend bool operator==(const Play&, const Play&) = default;
    };
    struct Unavailable {
        VoiceIdentity identity;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct End {
        friend bool operator==(const End&, const End&) = default;
    };
    using Advance = std::variant<Play, Unavailable, End>;

    // The messages of one chat, in the given order.
    static std::vector<ChatMessage> rowsOfChat(std::span<const ChatMessage> messages, const QString& chatId);

    const std::optional<Item>& current() const { return m_current; }
    qint64 token() const { return m_token; }
    const std::vector<ChatMessage>& rows() const { return m_rows; }

    // Stands on a sent message's voice attachment of that chat; none otherwise.
    std::optional<Item> begin(const VoiceIdentity& identity, std::span<const ChatMessage> messages);
    void cancel();
    // Messages gone from the chat keep their place as "unavailable" rows.
    void refresh(std::span<const ChatMessage> messages);
    std::optional<Item> didStart(qint64 token);
    // Reports of the attempt before no longer match.
    void suspend() { ++m_token; }
    Advance naturalEnd(qint64 token);

private:
    std::optional<Item> m_current;
    qint64 m_token = 0;
    std::vector<ChatMessage> m_rows;
    bool m_started = false;
    bool m_eligible = false;
    std::vector<VoiceIdentity> m_visited;
};

} // namespace qelt
