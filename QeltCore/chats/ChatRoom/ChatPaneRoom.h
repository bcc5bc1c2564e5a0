#pragma once
// What the chat pane and its feed see of an open chat, in one port: the chat's facts,
// its published state (each with a getter and a change signal), its scroll requests
// and one-shot effects as signals, and the operations the views start. An operation
// starts its work and returns at once; the room reports the outcome through its own
// effects. The chat room model implements it; the feed's fixed room and the view
// tests' fakes answer from state set from outside. A room that cannot carry out an
// action of the message menu says so, and the pane does not offer it.

#include "ChatCompanions/ChatPins.h"
#include "ChatCompanions/ChatTyper.h"
#include "ChatCompanions/PinnedMessage.h"
#include "ChatRoom/ChatMessageMenu.h"
#include "ChatRoom/ChatRoomEffect.h"
#include "Chats/ChatDelivery.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/PeerPresence.h"
#include "Media/OutgoingMedia.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QCoro/QCoroTask>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace qelt {

class RecipientBatch;

// How bringing a message into the window ended: highlighted, not reached (deleted, or
// older than what paging back reaches) or the room closed meanwhile (say nothing).
enum class ChatRevealOutcome { shown, missing, closed };

class ChatPaneRoom : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ChatPaneRoom() override;

    // --- letting go ---
    // Keeps the room, once its holder lets go of it, until the hold ends: a send taken
    // up keeps it until its message is queued, so that nothing said is lost. A room
    // destroyed anyway (its account signs out) ends the hold's claim. Main thread only.
    class SendHold {
    public:
        SendHold() = default;
        explicit SendHold(ChatPaneRoom* room);
        SendHold(SendHold&& other) noexcept : m_room(std::exchange(other.m_room, nullptr)) {}
        SendHold& operator=(SendHold&& other) noexcept;
        SendHold(const SendHold&) = delete;
        SendHold& operator=(const SendHold&) = delete;
        ~SendHold() { end(); }
        void end();

    private:
        QPointer<ChatPaneRoom> m_room;
    };
    SendHold holdForSend() { return SendHold(this); }
    int sendHolds() const { return m_sendHolds; }
    // The holder is done with the room (its pane went, another chat opened): destroyed
    // now when no send holds it; otherwise retired at once and destroyed once the last
    // hold ends. Taken from any parent, which no longer decides its end.
    void letGo();

    // --- the chat ---
    virtual std::optional<QString> myId() const = 0;
    // The one zone of the day chips, the series and every time the views show.
    virtual QTimeZone timeZone() const = 0;
    // Others' messages get the avatar column and the sender name (a group, no peer).
    virtual bool groupLayout() const = 0;
    virtual bool isDirect() const = 0;
    // The route asks for a message; the list does not pin itself to the bottom.
    virtual bool openedAtMessage() const = 0;

    // --- published state ---
    // The window: server messages oldest first, then this device's unsent ones.
    // Valid until the window next changes.
    virtual std::span<const ChatMessage> messages() const = 0;
    // Raised on every real change of the window.
    virtual quint64 revision() const = 0;
    // A mark of the window as messages() gives it now, and how many of its first messages
    // still stand as they did at a mark: a view built then looks again only after them.
    // Perhaps fewer than stood (0 when not known), never more.
    virtual quint64 messagesMark() const { return 0; }
    virtual size_t messagesKeptSince(quint64 mark) const
    {
        Q_UNUSED(mark);
        return 0;
    }
    virtual bool hasMoreOlder() const = 0;
    virtual bool loadingLatest() const = 0;
    virtual bool loadingOlder() const = 0;
    virtual const std::vector<ChatTyper>& typers() const = 0;
    virtual const std::optional<ChatMessage>& replyTo() const = 0;
    virtual const std::optional<ChatMessage>& editing() const = 0;
    virtual const std::optional<QString>& highlightId() const = 0;
    virtual bool highlightOn() const = 0;
    virtual const QSet<QString>& selected() const = 0;
    // The live pins, newest first, and the one the pin bar shows.
    virtual std::vector<PinnedMessage> pins() const = 0;
    virtual qint64 pinIndex() const = 0;
    // The pin at pinIndex, none while there are no pins.
    std::optional<PinnedMessage> shownPin() const;
    // The ticks of a message: what the peer read and received (peerReadStateChanged).
    virtual ChatDelivery delivery(const ChatMessage& message) const;
    // The note the feed shows under a failed message.
    std::optional<QString> failureNote(const ChatMessage& message) const { return message.localFailureNote; }
    // The menu of a message; none offers no menu.
    virtual std::optional<ChatMessageMenu> messageMenu(const ChatMessage& message) const;
    // The line under the feed in the moderated chats; none hides it.
    virtual std::optional<QString> moderationHint() const { return std::nullopt; }
    // The peer's presence under the title (peerPresenceChanged).
    virtual std::optional<QString> presenceText() const { return std::nullopt; }
    // What the presence text is made of, for the info column's card; none where unknown.
    virtual std::optional<PeerPresence> peerPresence() const { return std::nullopt; }
    // The chats a message may be forwarded to, in list order.
    virtual std::vector<ChatSummary> forwardTargets() const { return {}; }
    virtual std::vector<ChatMessage> selectedMessages() const { return {}; }
    virtual ChatDeletePlan deletePlan() const { return ChatDeletePlan::nothing(); }

    // The reactions the message menu offers at once, in its order.
    static const std::array<QString, 6> quickEmojis;

    // --- operations ---
    // Whether the room carries out the action's operation (retry, drop, direct chat,
    // unpin); the other actions are the pane's own or its dialogs'.
    virtual bool carriesOut(ChatMessageAction::Kind kind) const;
    // Returns false when nothing was sent (no right, empty text, closed chat).
    virtual bool sendText(const QString& text) = 0;
    virtual void requestOlder() = 0;
    virtual void startReply(const ChatMessage& message) = 0;
    virtual void cancelReply() = 0;
    virtual void startEdit(const ChatMessage& message) = 0;
    virtual void cancelEdit() = 0;
    virtual void toggleSelected(const QString& messageId) = 0;
    virtual void clearSelection() = 0;
    virtual void pinnedBarTapped() = 0;
    // The messages on screen now, and whether the chat is on screen at all.
    virtual void updateReadViewport121(bool visible, const QSet<QString>& visibleIds) = 0;
    // The rows on screen whose quoted messages the room should find, whether the
    // composer's reply counts, and whether the chat is on screen at all.
    virtual void updateReplySourceDemand122(const QSet<QString>& visibleRowIds, bool includeComposer, bool active);
    // Composer notices: every change of the composer's text.
    virtual void textDidChange(bool hasText) { Q_UNUSED(hasText); }
    // Sends the unsent messages again.
    virtual void requestRetry() {}
    // Removes an unsent message with what it left on disk.
    virtual void dropPending(const ChatMessage& message) { Q_UNUSED(message); }
    virtual void requestDirectChat(const ChatMessage& message) { Q_UNUSED(message); }
    virtual void requestDelete(const ChatMessage& message) { Q_UNUSED(message); }
    virtual void requestPin(const ChatMessage& message, const PinDuration& duration);
    virtual void requestUnpin(const ChatMessage& message) { Q_UNUSED(message); }
    // Toggles the user's reaction on a message of the window.
    virtual void requestReaction(const QString& messageId, const QString& emoji);
    // Deletes the deletable selected messages.
    virtual void requestDeleteSelected() {}
    // A new batch over the messages, bound to the sign-in current now; none when the
    // room cannot forward.
    virtual std::unique_ptr<RecipientBatch> forwardBatch(std::vector<ChatMessage> messages);
    // Scrolls to the message and marks it for a moment.
    virtual void showHighlight(const QString& messageId) { Q_UNUSED(messageId); }
    // Pages older history until the message is in the window, then highlights it. A
    // known time stops the paging once the window reaches back to it; without one only
    // the start of the history or the attempts' limit does. The caller reports a miss.
    // This default pages nothing.
    virtual QCoro::Task<ChatRevealOutcome> reveal(QString messageId, std::optional<Date> at);
    // A group call runs in the chat ("call:ongoing" until "call:cancelled"), and whether
    // the last one announced is a video call.
    virtual bool callOngoing() const { return false; }
    virtual bool callOngoingVideo() const { return false; }
    // A group call is about to start from this chat: the running-call banner goes at once.
    virtual void willStartGroupCall() {}
    // Brings a message into the window as `reveal` does, with the room's own progress and
    // a toast of failureText when it is not reached. This default only reveals.
    virtual void requestSeek(const QString& messageId, std::optional<Date> at, const QString& failureText);
    // The chat went off screen or came back.
    virtual void setScreenVisible(bool visible) { Q_UNUSED(visible); }
    // The application came to the foreground.
    virtual void appDidBecomeActive() {}
    // The view has laid out the row of the message told by liveMessageComing: it may show
    // before the message's write answers.
    virtual void comingRowReady(const QString& messageId) { Q_UNUSED(messageId); }
    // Closed for good: the pane has gone; what is handed over still is kept as pending.
    virtual bool isClosed() const { return false; }

    // --- media sending ---
    // Each item becomes one message with its files, shown pending at once and then
    // uploaded; the room reports its own failures (a file too large, unreadable).
    virtual QCoro::Task<void> sendMedia(std::vector<OutgoingMedia> media);
    virtual QCoro::Task<void> sendFile(QString path, std::optional<QString> name = std::nullopt);
    virtual QCoro::Task<void> sendVideo(QString path, std::optional<QString> name = std::nullopt,
                                        std::optional<qint64> width = std::nullopt,
                                        std::optional<qint64> height = std::nullopt,
                                        std::optional<qint64> durationMs = std::nullopt);
    // A recorded voice message in the chat's outbox folder, which the room owns from then on.
    virtual QCoro::Task<void> sendVoice(QString path, std::optional<qint64> durationMs = std::nullopt,
                                        std::optional<std::vector<double>> waveform = std::nullopt);
    // Where files wait until the server has them; voice recordings are written there.
    // Empty where the room keeps no files.
    virtual QString outboxDirectory() const { return {}; }

protected:
    // The holder let go: everything but the held sends stops (no reads marked, no
    // sounds, no events heard). Called before the room is destroyed or kept.
    virtual void retire() {}
    // The last hold ended; a room let go is destroyed here or later, by this.
    virtual void sendsEnded()
    {
        if (m_lettingGo)
            deleteLater();
    }

Q_SIGNALS:
    void messagesChanged();
    void hasMoreOlderChanged();
    void loadingLatestChanged();
    void loadingOlderChanged();
    void typersChanged();
    void replyToChanged();
    void editingChanged();
    void highlightChanged();
    void selectedChanged();
    void pinsChanged();
    void peerReadStateChanged();
    void peerPresenceChanged();
    void callOngoingChanged();
    void scrollRequested(const qelt::ChatScrollIntent& intent);
    void effect(const qelt::ChatRoomEffect& effect);
    // A live message the room shows once its write answers, newer than those shown and the
    // only one waiting: a view may lay out its row meanwhile. The rest of a burst are not told.
    void liveMessageComing(const qelt::ChatMessage& message);
    // A lone frame naming a message event begins to be read, before anyone hears of it: it
    // may bring a live message of this chat (or of another), and a view may ready itself.
    void messageFrameComing();

private:
    int m_sendHolds = 0;
    bool m_lettingGo = false;
};

} // namespace qelt
