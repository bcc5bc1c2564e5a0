#pragma once
// Who is typing in an open chat and where its peer stands: the others' typing, the
// user's own typing notices, the peer's presence (remembered, live and fetched as a
// header task) and whether a group call runs in the chat. A part of the room, made and
// ended with it; the room publishes what it holds.

#include "ChatCompanions/ChatTyper.h"
#include "ChatRoom/ChatRoomShared.h"
#include "ChatsApi/PeerPresence.h"
#include "SocketRouting/RoutedEvent.h"
#include "Values/JSONValue.h"

#include <QtCore/QHash>
#include <QtCore/QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace qelt {

class ChatRoomPresence : public QObject {
    Q_OBJECT

public:
    explicit ChatRoomPresence(ChatRoomShared& room, QObject* parent = nullptr);

    // --- the others typing ---
    const std::vector<ChatTyper>& typers() const { return m_typers; }
    bool peerTyping() const { return !m_typers.empty(); }
    std::optional<QString> typingText() const;
    // The avatar of the typer's newest loaded message.
    std::optional<QString> typingAvatar(const ChatTyper& typer) const;
    // A typer comes, or goes at once or when no further notice comes in time.
    void applyTyping(const TypingEvent& typing, const std::optional<QString>& myId);

    // --- the user's own typing ---
    // Announces typing to the other members, at most once per throttle interval.
    void textDidChange(bool hasText);
    void stopTyping();

    // --- the peer ---
    std::optional<QString> presenceText() const;
    const std::optional<PeerPresence>& peerPresence() const { return m_peerPresence; }
    void setPeerPresence(std::optional<PeerPresence> presence);
    // A live presence event, over what was known or remembered of the peer.
    void applyPresence(const JSONValue& data);
    // Fetches the peer's presence as a header task; nothing for a chat without a peer
    // or with the system account.
    QCoro::Task<void> refreshPeerPresence();
    void startPeerPresenceRefresh();
    // Told the peer's blockedByMe whenever a fetched presence carries it.
    std::function<void(bool)> onPeerBlocked;
    // How long a presence request may run; tests shorten it.
    void setPresenceTimeout(std::chrono::milliseconds timeout) { m_presenceTimeout = timeout; }

    // --- a group call in the chat ---
    bool callOngoing() const { return m_callOngoing; }
    bool callOngoingVideo() const { return m_callOngoingVideo; }
    void applyCall(const CallEvent& call);
    void willStartGroupCall();

    // The room closed: a typer's timeout changes nothing any more.
    void close();

Q_SIGNALS:
    void typersChanged();
    void peerPresenceChanged();
    void callOngoingChanged();

private:
    QCoro::Task<void> fetchPeerPresenceUnder(ChatHeaderAdmission121 admission, CancelToken cancel);
    std::optional<PeerPresence> rememberedPeerPresence(const QString& peerId) const;
    void setTypers(std::vector<ChatTyper> typers);
    // Whether a call runs in the chat now, and of which kind; announced when it changes.
    void showCallOngoing(bool ongoing, bool video);

    ChatRoomShared& m_room;
    std::vector<ChatTyper> m_typers;
    QHash<QString, quint64> m_typingSerials;
    std::optional<Date> m_lastTypingSent;
    std::optional<PeerPresence> m_peerPresence;
    std::chrono::milliseconds m_presenceTimeout;
    bool m_callOngoing = false;
    bool m_callOngoingVideo = false;
};

} // namespace qelt
