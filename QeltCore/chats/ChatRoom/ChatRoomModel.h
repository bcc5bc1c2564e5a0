#pragma once
// The model of one open chat, on the main thread: the chat pane's port over the room's
// parts (its window of messages, sending, reading, media admission, presence), with the
// pins, the header's work, the selection and the reactions, and the one-shot effects it
// hands to the chat pane.
//
// A model is bound for life to the sign-in it was made in. The application's rooms are
// made by the account's scope, which destroys them at the sign-out, so a step that
// resumes after it ends at its QPointer. The session guard still stands before every
// write to the database or the server, before the work that leads to one, and where a
// step acts on the signed-in user, the response cache's scope, the request session or
// the database generation of the moment.
//
// Nothing here reads the database on the main thread. The database generation the
// guard compares is the value last read on the database's worker (read again after
// every await that precedes a change), and the accepted server copies of local
// messages and the stored flags of the chat are kept from reads made there.
//
// Asynchronous steps hold the model through a QPointer and stop at the first
// resumption that finds it gone.

#include "Api/APIRequestSession.h"
#include "Api/ChatStageTiming.h"
#include "Cache/JSONDiskCache.h"
#include "ChatCompanions/ChatRoomDependencies.h"
#include "ChatCompanions/ChatDays.h"
#include "ChatCompanions/ChatPins.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatRoom/ChatMessageMenu.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ChatRoom/ChatRoomMediaAdmission.h"
#include "ChatRoom/ChatRoomPresence.h"
#include "ChatRoom/ChatRoomReading.h"
#include "ChatRoom/ChatRoomSending.h"
#include "ChatRoom/ChatRoomShared.h"
#include "ChatRoom/ChatRoomWindow.h"
#include "ChatRoom/ShownMessages.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatReadState.h"
#include "Chats/ChatSummary.h"
#include "Chats/ChatDelivery.h"
#include "ChatsApi/PeerPresence.h"
#include "Api/CancelToken.h"
#include "ChatStore/MessageAction084.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatStore.h"
#include "Media/OutgoingMedia.h"
#include "Realtime/SocketEvent.h"
#include "SocketRouting/RoutedEvent.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class AccountScope;
class ChatPersistQueue;
class RecipientBatch;
class SocketEventRouter;

class ChatRoomModel : public ChatPaneRoom, private ChatRoomShared, private ChatRoomWindowHost {
    Q_OBJECT

public:
    static inline const QString failurePrefix = QStringLiteral("Ошибка: ");
    static inline const QString networkFailureText = QStringLiteral("Ошибка сети. Проверьте подключение.");

    ~ChatRoomModel() override;

    // Claims the database for the owner, reads its generation and the chat's stored
    // flags, and has the window show the first stored messages unless the route seeks one.
    QCoro::Task<void> prepare();

    // How the model waits out its delays; tests hand a clock they advance themselves.
    using Sleep = std::function<QCoro::Task<void>(double seconds)>;
    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }

    const ChatRoute& config() const override { return m_config; }
    const QString& chatId() const { return m_config.chatId; }
    bool canSendMessages() const override;
    bool isAdmin() const;
    bool isClosed() const override { return m_isClosed; }

    // --- the port: the chat ---
    QTimeZone timeZone() const override { return m_deps.zoneNow(); }
    bool groupLayout() const override;
    bool isDirect() const override { return m_config.peerId.has_value(); }
    bool openedAtMessage() const override { return m_config.highlightMessageId.has_value(); }

    // --- the port: state and operations ---
    std::span<const ChatMessage> messages() const override { return m_window.shown().rows(); }
    quint64 revision() const override { return m_window.revision(); }
    quint64 messagesMark() const override { return m_window.shown().changes(); }
    size_t messagesKeptSince(quint64 mark) const override { return m_window.shown().keptSince(mark); }
    bool hasMoreOlder() const override { return m_window.hasMoreOlder(); }
    bool loadingLatest() const override { return m_window.loadingLatest(); }
    bool loadingOlder() const override { return m_window.loadingOlder(); }
    const std::vector<ChatTyper>& typers() const override { return m_presence.typers(); }
    const std::optional<ChatMessage>& replyTo() const override { return m_sending.replyTo(); }
    const std::optional<ChatMessage>& editing() const override { return m_sending.editing(); }
    const std::optional<QString>& highlightId() const override { return m_window.highlightId(); }
    bool highlightOn() const override { return m_window.highlightOn(); }
    const QSet<QString>& selected() const override { return m_selected; }
    std::vector<PinnedMessage> pins() const override;
    qint64 pinIndex() const override;

    bool sendText(const QString& text) override { return m_sending.send(text); }
    void requestOlder() override;
    void startReply(const ChatMessage& message) override { m_sending.startReply(message); }
    void cancelReply() override { m_sending.cancelReply(); }
    void startEdit(const ChatMessage& message) override { m_sending.startEdit(message); }
    void cancelEdit() override { m_sending.cancelEdit(); }
    void toggleSelected(const QString& messageId) override;
    void clearSelection() override;
    void pinnedBarTapped() override;
    void updateReadViewport121(bool visible, const QSet<QString>& visibleIds) override
    {
        setHeaderVisible121(visible);
        m_reading.updateViewport(visibleIds, visible);
    }
    std::optional<ChatMessageMenu> messageMenu(const ChatMessage& message) const override { return menu(message); }
    // The views' operations run as tasks the model keeps count of (settle() waits for
    // them); each ends at once once the model is gone.
    bool carriesOut(ChatMessageAction::Kind kind) const override;
    void requestRetry() override;
    void requestDirectChat(const ChatMessage& message) override;
    void requestDelete(const ChatMessage& message) override;
    void requestPin(const ChatMessage& message, const PinDuration& duration) override;
    void requestUnpin(const ChatMessage& message) override;
    void requestReaction(const QString& messageId, const QString& emoji) override;
    void requestDeleteSelected() override;
    void setScreenVisible(bool visible) override { setHeaderVisible121(visible); }

    // --- further published state ---
    const std::vector<PinnedMessage>& pinsRaw() const { return m_pinsRaw; }

    // --- what the room's parts share ---
    const ChatRoomDependencies& dependencies() const override { return m_deps; }
    ChatPersistQueue& lane() const override { return *m_persistQueue; }
    const ShownMessages& shown() const override { return m_window.shown(); }
    QCoro::Task<void> sleep(double seconds) const override { return m_sleep(seconds); }

    // --- the session snapshot ---
    const std::optional<QString>& ownerId() const override { return m_ownerId; }
    const JSONDiskCache::Scope& sessionScope() const { return m_sessionScope; }
    const APIRequestSession& requestSession() const override { return m_requestSession; }
    qint64 storeGeneration() const override { return m_storeGeneration; }

    // --- the guard ---

    // The guard against the database generation last read on its worker. The room is
    // closed and destroyed when its sign-out starts, so a step that only leads to what
    // it shows asks whether the room is still there; this guard stays before a write to
    // the database or the server, which outlives the room once it is on its way.
    bool isCurrentSession() const override;
    // The guard after reading the generation again; the caller checks that the model
    // still exists before touching it.
    QCoro::Task<bool> confirmSession() override;
    void showHighlight(const QString& messageId) override { m_window.showHighlight(messageId); }
    QCoro::Task<ChatRevealOutcome> reveal(QString messageId, std::optional<Date> at) override
    {
        return m_window.reveal(std::move(messageId), at);
    }
    void requestSeek(const QString& messageId, std::optional<Date> at, const QString& failureText) override
    {
        m_window.requestSeek(messageId, at, failureText);
    }

    // --- header work ---

    using HeaderAdmission121 = ChatHeaderAdmission121;
    std::optional<HeaderAdmission121> headerAdmission121() const override;
    bool headerAdmits121(const HeaderAdmission121& admission) const;

    // --- pins ---
    QCoro::Task<void> pin(ChatMessage message, PinDuration duration);
    QCoro::Task<void> unpin(ChatMessage message);

    // --- loading the newest page ---

    // The newest window from the database, then from the server.
    QCoro::Task<void> load() { return m_window.load(); }

    // --- tracked tasks ---
    void track(std::function<QCoro::Task<void>()> operation) override;
    // Returns once no tracked task is left, tasks started meanwhile included, and every
    // write handed to the persistence lane before that has reached the database.
    QCoro::Task<void> settle();
    int inFlightCount() const { return m_inFlight; }

    // --- opening, syncing, closing ---

    // Registers the chat as open and subscribes to its stored window and the socket.
    void open();
    bool isOpened() const { return m_opened; }
    // Ends the chat: later steps of running work see it and stop. While a send holds the
    // room the chat stays open to the outbox, which leaves its messages to the room, and
    // closes once the last send has ended and its writes have landed.
    void close();

    // --- the live extras, timings and reply sources ---

    // The application came to the foreground: reconnect and catch up.
    void appDidBecomeActive() override;
    void comingRowReady(const QString& messageId) override;

    bool callOngoing() const override { return m_presence.callOngoing(); }
    bool callOngoingVideo() const override { return m_presence.callOngoingVideo(); }
    std::optional<PeerPresence> peerPresence() const override { return m_presence.peerPresence(); }

    void updateReplySourceDemand122(const QSet<QString>& visibleReplyIds, bool includeComposer, bool active) override
    {
        m_media.updateReplySourceDemand122(visibleReplyIds, includeComposer, active);
    }

    // --- peer typing and presence ---
    std::optional<QString> presenceText() const override { return m_presence.presenceText(); }
    void textDidChange(bool hasText) override { m_presence.textDidChange(hasText); }
    ChatRoomPresence& presence() { return m_presence; }
    ChatRoomReading& reading() { return m_reading; }
    ChatRoomMediaAdmission& mediaAdmission() { return m_media; }
    ChatRoomSending& sending() { return m_sending; }
    ChatRoomWindow& window() { return m_window; }

    void dropPending(const ChatMessage& message) override { m_sending.dropPending(message); }

    // --- message menu and facts ---
    ChatMessageMenu menu(const ChatMessage& message) const;
    std::optional<QString> myId() const override;
    bool isMine(const ChatMessage& message) const;
    ChatDelivery delivery(const ChatMessage& message) const override { return m_reading.delivery(message); }
    std::optional<QString> moderationHint() const override;
    QCoro::Task<void> openDirectChat(ChatMessage message);
    void willStartGroupCall() override { m_presence.willStartGroupCall(); }

Q_SIGNALS:
    // Messages the window's newest page committed, with the session they were fetched in.
    void committedMedia090(const std::vector<qelt::ChatMessage>& messages, const qelt::APIRequestSession& originalSession);

public:
    // --- reactions, single delete and listened marks ---

    // Each changes the window only from the server's answer; a change the server made is
    // shown as done even when the database holds no row to change.
    QCoro::Task<void> react(ChatMessage message, QString emoji);
    QCoro::Task<void> deleteMessage(ChatMessage message);
    // Reports once per message that the user started listening to another member's
    // voice message; a failed report is forgotten, so the next playback reports again.
    void voicePlayStarted(const ChatMessage& message);
    const QSet<QString>& reportedListened() const { return m_reportedListened; }

    // --- selection and bulk delete ---

    static constexpr int deleteBatchSize = 4;
    static inline const QString onlyOwnDeletableText = QStringLiteral("Можно удалять только свои сообщения");
    std::vector<ChatMessage> selectedMessages() const override;
    bool selectionMode() const { return !m_selected.isEmpty(); }
    static bool canSelect(const ChatMessage& message) { return !message.isLocal(); }
    void toggleSelect(const ChatMessage& message);
    void exitSelection() { clearSelection(); }
    bool canDelete(const ChatMessage& message) const;
    ChatDeletePlan deletePlan() const override;
    // Deletes the deletable selected messages for everyone, deleteBatchSize at a time,
    // and closes with one toast.
    QCoro::Task<void> deleteSelected();
    bool deleting() const { return m_deleting; }

    // --- forwarding ---

    std::vector<ChatSummary> forwardTargets() const override { return m_sending.forwardTargets(); }
    std::unique_ptr<RecipientBatch> forwardBatch(std::vector<ChatMessage> messages) override;

    // --- day selection ---

    struct ChatDayTally {
        qint64 total = 0;
        qint64 picked = 0;
        friend bool operator==(const ChatDayTally&, const ChatDayTally&) = default;
    };
    static inline const QString nothingToMarkText = QStringLiteral("В этом дне пока нечего отмечать");
    static inline const QString onlyLoadedMarkedText =
        QStringLiteral("Отмечено только то, что уже загружено. Более старые сообщения этого дня ещё не показаны.");
    std::map<qint64, ChatDayTally> daySelectionStats() const;
    ChatDayCheck dayCheck(Date date) const;
    bool dayPartlyLoaded(Date date) const;
    void toggleDay(Date date);
    void selectWholeDay(Date date);

    // --- local attachments and media sending ---

    QString outboxDirectory() const override { return m_media.outboxDirectory(); }
    // Each send holds the room until it ends, so that a pane let go meanwhile still
    // queues its message.
    QCoro::Task<void> sendFile(QString path, std::optional<QString> name = std::nullopt) override
    {
        SendHold hold = holdForSend();
        return held(std::move(hold), m_sending.sendFile(std::move(path), std::move(name)));
    }
    QCoro::Task<void> sendVoice(QString path, std::optional<qint64> durationMs = std::nullopt,
                                std::optional<std::vector<double>> waveform = std::nullopt) override
    {
        SendHold hold = holdForSend();
        return held(std::move(hold), m_sending.sendVoice(std::move(path), durationMs, std::move(waveform)));
    }
    QCoro::Task<void> sendVideo(QString path, std::optional<QString> name = std::nullopt,
                                std::optional<qint64> width = std::nullopt, std::optional<qint64> height = std::nullopt,
                                std::optional<qint64> durationMs = std::nullopt) override
    {
        SendHold hold = holdForSend();
        return held(std::move(hold), m_sending.sendVideo(std::move(path), std::move(name), width, height, durationMs));
    }
    QCoro::Task<void> sendMedia(std::vector<OutgoingMedia> media) override
    {
        SendHold hold = holdForSend();
        return held(std::move(hold), m_sending.sendMedia(std::move(media)));
    }

protected:
    // The model's own steps: the port and the operations above start them. Its tests
    // reach them through a subclass of their own.

    // What the parts change of the shown messages goes through the window.
    void publish(const std::vector<ChatMessage>& candidates, std::optional<ChatScrollIntent> scroll = std::nullopt) override
    {
        m_window.publish(candidates, scroll);
    }
    void persistWindow(QStringList removed = {}) override { m_window.persistWindow(std::move(removed)); }
    void keepClosed(const std::vector<ChatMessage>& messages) override { m_window.keepClosed(messages); }
    void acceptCopy(const QString& localId, const ChatMessage& copy) override { m_window.acceptCopy(localId, copy); }
    bool markLive(const QString& id) override { return m_window.markLive(id); }
    const QSet<QString>& deletedLiveIds() const override { return m_window.deletedLiveIds(); }
    void reportFailure(const std::exception_ptr& error) override;
    static QString failureText(const std::exception_ptr& error);
    void resetHeader121();
    QCoro::Task<void> refreshPins();
    // Pinned as the bar shows it: a pin that ran out is not.
    bool isPinned(const ChatMessage& message) const;
    std::optional<ChatMessageAction> pinAction(const ChatMessage& message) const;
    std::vector<PinnedMessage> visiblePins(const std::vector<PinnedMessage>& pins) const;
    void applyPins(std::vector<PinnedMessage> pins);
    void removePin(const QString& messageId);
    // The pins older than the window's clearing go.
    void prunePins();
    void pruneSelection();
    // Tracks one of the model's own operations with the given arguments; it starts only
    // while the model still exists.
    template<typename R, typename... Args, typename... Given>
    void trackOwn(QCoro::Task<R> (ChatRoomModel::*operation)(Args...), Given... args)
    {
        QPointer<ChatRoomModel> self(this);
        track([self, operation, args...]() -> QCoro::Task<void> {
            if (self) {
                auto running = (self.data()->*operation)(args...);
                co_await std::move(running);
            }
        });
    }
    // One event as the router read it; the subscriptions of open() hand each one here.
    QCoro::Task<void> handleRouted(RoutedEvent routed);
    // Syncs the newest page and the pins and asks the peer's presence again, after an
    // activation (the presence before the pins) or a new connection (the pins first).
    enum class CatchUpOrder { presenceFirst, pinsFirst };
    void catchUp(CatchUpOrder order);
    // An operation of the header, run under the admission it was started with; it
    // checks the admission again after each wait and stops when the token is cancelled.
    using HeaderOperation = std::function<QCoro::Task<void>(HeaderAdmission121, CancelToken)>;
    // Runs the operation as a header task when an admission can be taken now, and
    // returns once it ended. A reset of the header cancels it, and so does cancelling
    // the caller's token.
    QCoro::Task<void> runHeaderTask121(HeaderOperation operation, CancelToken caller = CancelToken()) override;
    // The chat screen shown or hidden; showing it after it was hidden reloads the pins
    // and the peer's presence.
    void setHeaderVisible121(bool visible);
    const std::optional<bool>& headerVisible() const { return m_headerVisible; }
    int headerTaskCount() const { return int(m_headerTasks.size()); }
    // Within one batch the last copy of a message wins.
    static QHash<QString, ChatMessage> indexById(const std::vector<ChatMessage>& messages);

protected:
    // The synchronous part of construction: the session snapshot and the remembered
    // pins; prepare() does the part that reads the database. The account's scope is
    // the one maker of rooms (AccountScope::openRoom), with its registry in deps and
    // its write lane, which must outlive the room; tests reach it through a subclass.
    ChatRoomModel(ChatRoute config, ChatRoomDependencies deps, ChatPersistQueue& lane, QObject* parent = nullptr);

private:
    friend class AccountScope;

    struct StoredFlags {
        bool readOnly = false;
        std::optional<QString> peerId;
    };

    QCoro::Task<void> refreshStoredFlags();
    QCoro::Task<void> reloadPinsUnder(HeaderAdmission121 admission, CancelToken cancel);
    QCoro::Task<void> pinUnder(HeaderAdmission121 admission, CancelToken cancel, ChatMessage message, PinDuration duration);
    QCoro::Task<void> unpinUnder(HeaderAdmission121 admission, CancelToken cancel, ChatMessage message);
    // A pin request's answer (none: the server gave no list); none at all, with nothing
    // more to do, when the model went away, the admission moved or the request failed
    // (then shown).
    QCoro::Task<std::optional<std::optional<JSONValue>>> pinAnswer(HeaderAdmission121 admission, CancelToken cancel,
                                                                   QCoro::Task<std::optional<JSONValue>> request);
    void finishTracked();
    static QCoro::Task<void> held(SendHold hold, QCoro::Task<void> send);
    void retire() override { close(); }
    void sendsEnded() override;
    QCoro::Task<void> closeAfterSends();

    // What the window sets off in the room.
    void windowReadAt(qint64 generation) override { m_storeSessionSeen = generation; }
    void keepSelectionShown() override { pruneSelection(); }
    void forgetMessage(const QString& id) override;
    void prunePinsToWindow() override { prunePins(); }
    void reloadPins() override { trackOwn(&ChatRoomModel::refreshPins); }

    const ChatRoute m_config;
    const ChatRoomDependencies m_deps;
    ChatPersistQueue* const m_persistQueue;
    Sleep m_sleep;

    // Session snapshot.
    std::optional<QString> m_ownerId;
    JSONDiskCache::Scope m_sessionScope;
    APIRequestSession m_requestSession;
    qint64 m_storeGeneration = -1;
    // The database's session (its generation) as last read on its worker: the guard wants it
    // still equal to the one the room was opened under.
    qint64 m_storeSessionSeen = -1;
    bool m_prepared = false;

    // Published.
    QSet<QString> m_selected;
    std::vector<PinnedMessage> m_pinsRaw;
    qint64 m_pinIndexRaw = 0;

    // Internal.
    bool m_isClosed = false;
    bool m_opened = false;
    // Closed while a send held the room: the open-chat entry waits for its end.
    bool m_registryKept = false;
    std::optional<bool> m_headerVisible;
    quint64 m_headerGeneration = 0;
    // The router of its own when the dependencies bring none.
    std::unique_ptr<SocketEventRouter> m_ownRouter;
    std::vector<QMetaObject::Connection> m_socketConnections;
    std::vector<QMetaObject::Connection> m_feedConnections;
    // The chat's summaries in the database, read on its worker.
    std::vector<StoredFlags> m_storedFlags;
    // The tracked operations under way (each live event is one).
    int m_inFlight = 0;
    std::shared_ptr<QPromise<void>> m_idle;

    QCoro::Task<void> handleMessageEvent(SocketEvent event, MessageEvent::Value value);

    // Header tasks.
    QHash<QUuid, CancelToken> m_headerTasks;

    // Reactions, deletes, selection, forwarding and media.
    ConfirmOwnChange changeConfirmation() override;
    QCoro::Task<void> reportListened(ChatMessage message, APIRequestSession session, QString userId);
    std::vector<ChatMessage> dayMessages(Date date) const;
    void setDay(Date date, bool selected);
    QSet<QString> m_reportedListened;
    bool m_deleting = false;

    // The room's parts, made last and ended first.
    ChatRoomPresence m_presence;
    ChatRoomReading m_reading;
    ChatRoomMediaAdmission m_media;
    ChatRoomSending m_sending;
    ChatRoomWindow m_window;
};

} // namespace qelt
