#pragma once
// What has been read in an open chat: the user's read mark, sent once the newest message
// is on screen and the list's unread tail agrees it covers what the database holds, and
// the peer's read and delivered times the ticks show, kept as the database holds them.
// A part of the room, made and ended with it.

#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatRoom/ChatRoomShared.h"
#include "Chats/ChatDelivery.h"
#include "Chats/ChatReadState.h"
#include "Database/DatabaseQueue.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

#include <optional>

namespace qelt {

class ChatRoomReading : public QObject {
    Q_OBJECT

public:
    explicit ChatRoomReading(ChatRoomShared& room, QObject* parent = nullptr);

    // --- the user's read mark ---
    // The messages on screen now, and whether the chat is on screen at all.
    void updateViewport(const QSet<QString>& visibleIds, bool visible);
    // Sends the mark when the newest message is seen and not marked yet.
    void attemptRead();
    // A new connection or the application back in front: the mark may go again.
    void forgetAttempt() { m_readAttempt.reset(); }
    bool readInFlight() const { return m_readInFlight; }

    // --- the peer's reads ---
    ChatDelivery delivery(const ChatMessage& message) const;
    const std::optional<Date>& peerReadAt() const { return m_peerReadAt; }
    const std::optional<Date>& peerDeliveredAt() const { return m_peerDeliveredAt; }
    // Follows the stored read state of the chat until stop().
    void observe();
    void stop();
    // The stored read state, read on the database's worker.
    QCoro::Task<void> loadStored();
    // Asks the server, writes what it answered ahead of the stored state and shows that.
    QCoro::Task<void> refreshReadState();
    void startReadStateRefresh();
    // The peer read something: asked again after the room's delay, once per burst.
    void scheduleReadStateRefresh();

Q_SIGNALS:
    void peerReadStateChanged();

private:
    const ChatMessage* newestServerMessage() const;
    void setPeerReadState(const ChatReadState& state);
    QCoro::Task<void> tryRead();
    QCoro::Task<void> postRead(std::optional<QString> newestId, ChatReadTail121 tail);
    QCoro::Task<bool> readTailStillCurrent(std::optional<QString> newestId, ChatReadTail121 tail);
    // True when the mark should be sent once more.
    QCoro::Task<bool> sendReadMark(ChatReadTail121 tail);

    ChatRoomShared& m_room;
    bool m_screenVisible = false;
    QSet<QString> m_viewport;
    std::optional<QString> m_readAttempt;
    bool m_readInFlight = false;
    // A report came while the checks before a mark were awaited: they run again when they stop.
    bool m_askedWhileChecking = false;
    bool m_refreshPending = false;
    std::optional<Observation> m_observation;
    std::optional<Date> m_peerReadAt;
    std::optional<Date> m_peerDeliveredAt;
};

} // namespace qelt
