#pragma once
// The model of one open chat, on the main thread: it loads the chat's newest
// messages from the database and the server, publishes one ordered window of them,
// sends text, keeps pins, and hands one-shot effects to the chat pane.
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
#include "ChatCompanions/ChatPresenceRules.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatRoom/ChatMessageMenu.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ChatRoom/ChatRoomMediaAdmission.h"
#include "ChatRoom/ChatRoomPresence.h"
#include "ChatRoom/ChatRoomReading.h"
#include "ChatRoom/ChatRoomSending.h"
#include "ChatRoom/ChatRoomShared.h"
#include "ChatRoom/ShownMessages.h"
#include "Chats/ChatRoute.h"
#include "Chats/ChatReadState.h"
#include "Chats/ChatSummary.h"
#include "Chats/ChatDelivery.h"
#include "ChatsApi/PeerPresence.h"
#include "Api/CancelToken.h"
#include "ChatStore/ChatConfirmedChanges.h"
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

class ChatRoomModel : public ChatPaneRoom, private ChatRoomShared {
    Q_OBJECT

public:
    static constexpr int pageSize = 40;
    static constexpr int maxGapPages = 10;
    // How many stored messages the first paint shows, and how many a reload reads.
    static constexpr int firstPaintLimit = 60;
    static constexpr int reloadLimit = 1000;
    // Past this many, the oldest identifiers seen live are forgotten.
    static constexpr int liveIdLimit = 2000;

    static inline const QString failurePrefix = QStringLiteral("Ошибка: ");
    static inline const QString networkFailureText = QStringLiteral("Ошибка сети. Проверьте подключение.");

    ~ChatRoomModel() override;

    // Claims the database for the owner, reads its generation and the chat's stored
    // flags, and shows the first stored window unless the route seeks a message.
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
    QTimeZone timeZone() const override { return m_deps.timeZone; }
    bool groupLayout() const override;
    bool isDirect() const override { return m_config.peerId.has_value(); }
    bool openedAtMessage() const override { return m_config.highlightMessageId.has_value(); }

    // --- the port: state and operations ---
    std::span<const ChatMessage> messages() const override { return m_messages.rows(); }
    quint64 revision() const override { return m_revision; }
    quint64 messagesMark() const override { return m_messages.changes(); }
    size_t messagesKeptSince(quint64 mark) const override { return m_messages.keptSince(mark); }
    bool hasMoreOlder() const override { return m_hasMoreOlder; }
    bool loadingLatest() const override { return m_loadingLatest; }
    bool loadingOlder() const override { return m_loadingOlder; }
    const std::vector<ChatTyper>& typers() const override { return m_presence.typers(); }
    const std::optional<ChatMessage>& replyTo() const override { return m_sending.replyTo(); }
    const std::optional<ChatMessage>& editing() const override { return m_sending.editing(); }
    const std::optional<QString>& highlightId() const override { return m_highlightId; }
    bool highlightOn() const override { return m_highlightOn; }
    const QSet<QString>& selected() const override { return m_selected; }
    std::vector<PinnedMessage> pins() const override;
    qint64 pinIndex() const override { return m_pinIndexRaw; }

    bool sendText(const QString& text) override { return m_sending.send(text); }
    void requestOlder() override;
    void startReply(const ChatMessage& message) override { m_sending.startReply(message); }
    void cancelReply() override { m_sending.cancelReply(); }
    void startEdit(const ChatMessage& message) override { m_sending.startEdit(message); }
    void cancelEdit() override { m_sending.cancelEdit(); }
    void toggleSelected(const QString& messageId) override;
    void clearSelection() override;
    void showNextPin() override;
    void updateReadViewport(const QSet<QString>& visibleIds, bool visible) override
    {
        setHeaderVisible(visible);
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
    void setScreenVisible(bool visible) override { setHeaderVisible(visible); }

    // --- further published state ---
    bool loading() const { return m_loading; }
    bool seeking() const { return m_seeking; }
    const std::optional<QString>& lastMineId() const { return m_lastMineId; }
    const std::vector<PinnedMessage>& pinsRaw() const { return m_pinsRaw; }

    // --- what the room's parts share ---
    const ChatRoomDependencies& dependencies() const override { return m_deps; }
    ChatPersistQueue& lane() const override { return *m_persistQueue; }
    const ShownMessages& shown() const override { return m_messages; }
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
    void showHighlight(const QString& messageId) override;
    QCoro::Task<ChatRevealOutcome> reveal(QString messageId, std::optional<Date> at) override;
    // The same, with the model's seeking state on meanwhile; a miss shows the failure
    // text once.
    // When the attempts run out before the history reaches the message's time, the
    // message may well exist: the toast says it is far back instead.
    QCoro::Task<void> seek(QString messageId, std::optional<Date> at, QString failureText);
    void requestSeek(const QString& messageId, std::optional<Date> at, const QString& failureText) override;
    static constexpr int seekAttempts = 15;
    static inline const QString seekTooFarText = QStringLiteral("Сообщение далеко в истории — прокрутите ленту выше");



    // --- header work ---

    using HeaderAdmission121 = ChatHeaderAdmission121;
    std::optional<HeaderAdmission121> currentAdmission() const override;
    bool isAdmissionCurrent(const HeaderAdmission121& admission) const;

    // --- pins ---
    QCoro::Task<void> pin(ChatMessage message, PinDuration duration);
    QCoro::Task<void> unpin(ChatMessage message);

    // --- loading the newest page ---

    // The newest window from the database, then from the server.
    QCoro::Task<void> load();
    const std::optional<Date>& lastSync() const { return m_lastSync; }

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
    // Ends the chat: later steps of running work see it and stop.
    void close();

    // --- older history ---
    void userScrolledNearTop();


    // --- push targets, the live extras, timings and reply sources ---

    // A push for this chat arrived: without a message it asks for a fresh newest page,
    // with one it hands the target to the push-target sync.
    void messagePushReceived(const std::optional<QString>& messageId);
    bool loadingPushTarget() const { return m_loadingPushTarget; }
    const std::optional<Date>& pushWindowStart() const { return m_pushWindowStart; }
    const std::optional<std::vector<ChatMessage>>& historyBeforePush() const { return m_historyBeforePush; }
    static constexpr int historyBeforePushLimit = 1000;

    // The application came to the foreground: reconnect and catch up.
    void appDidBecomeActive() override;

    bool callOngoing() const override { return m_presence.callOngoing(); }
    bool callOngoingVideo() const override { return m_presence.callOngoingVideo(); }
    std::optional<PeerPresence> peerPresence() const override { return m_presence.peerPresence(); }

    // Stage timings of loads and syncs go to the log and, when set, here.
    void setOnTiming(std::function<void(const ChatStageTiming&)> onTiming) { m_onTiming = std::move(onTiming); }

    void updateReplySourceDemand(const QSet<QString>& visibleReplyIds, bool includeComposer, bool active) override
    {
        m_media.updateReplySourceDemand(visibleReplyIds, includeComposer, active);
    }

    // --- peer typing and presence ---
    std::optional<QString> presenceText() const override { return m_presence.presenceText(); }
    void textDidChange(bool hasText) override { m_presence.textDidChange(hasText); }
    ChatRoomPresence& presence() { return m_presence; }
    ChatRoomReading& reading() { return m_reading; }
    ChatRoomMediaAdmission& mediaAdmission() { return m_media; }
    ChatRoomSending& sending() { return m_sending; }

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
    // Messages the newest-page application committed to the window, with the session
    // they were fetched in.
    void committedMedia090(const std::vector<qelt::ChatMessage>& messages, const qelt::APIRequestSession& originalSession);
    void loadingPushTargetChanged();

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
    QCoro::Task<void> sendFile(QString path, std::optional<QString> name = std::nullopt) override
    {
        return m_sending.sendFile(std::move(path), std::move(name));
    }
    QCoro::Task<void> sendVoice(QString path, std::optional<qint64> durationMs = std::nullopt,
                                std::optional<std::vector<double>> waveform = std::nullopt) override
    {
        return m_sending.sendVoice(std::move(path), durationMs, std::move(waveform));
    }
    QCoro::Task<void> sendVideo(QString path, std::optional<QString> name = std::nullopt,
                                std::optional<qint64> width = std::nullopt, std::optional<qint64> height = std::nullopt,
                                std::optional<qint64> durationMs = std::nullopt) override
    {
        return m_sending.sendVideo(std::move(path), std::move(name), width, height, durationMs);
    }
    QCoro::Task<void> sendMedia(std::vector<OutgoingMedia> media) override { return m_sending.sendMedia(std::move(media)); }

protected:
    // The model's own steps: the port and the operations above start them. Its tests
    // reach them through a subclass of their own.

    // The one way the window changes.
    void publish(const std::vector<ChatMessage>& candidates, std::optional<ChatScrollIntent> scroll = std::nullopt) override;
    std::vector<ChatMessage> admitCachedWindow(const CachedWindow120& window) const;
    // Reads the gap boundary and the visible range on the worker.
    QCoro::Task<std::vector<ChatMessage>> admitLoadedWindow(std::vector<ChatMessage> messages);
    QCoro::Task<void> reloadFromStore();
    // The same from the newest window the database's observation delivered, which it
    // read with the account row, so that neither is read again; none left, nothing to do.
    QCoro::Task<void> reloadObserved();
    QCoro::Task<void> applyStoredWindow(CachedWindow120 window);
    // The window's change taken into the shown messages in place: rows that came in
    // after every shown message, and rows that changed; false (nothing done) for any
    // other change, which the whole window's reload takes.
    bool takeWindowChange(const WindowChange120& change);
    // Its work; a refusal also forgets the window the shown messages agreed with.
    bool takeWindowChangeInPlace(const WindowChange120& change);
    // Under a gap, which shown rows go (`dropped`, ascending) and which named rows stay
    // out (`unshown`); false where the reload must take the change. The first walks the
    // whole window and the shown list, and notes the window as the one they agree with;
    // the second looks only at the rows the change names or removes and those touched
    // since the last change taken, and is unknown (none) where that cannot tell.
    bool walkGapWindow(const CachedWindow120& window, const WindowChange120::Rows& rows, const QSet<QString>& named,
                       std::vector<size_t>& dropped, QSet<QString>& unshown);
    std::optional<bool> followGapWindow(const WindowChange120& change, const QSet<QString>& named,
                                        const std::vector<const ChatMessage*>& rows, std::vector<size_t>& dropped,
                                        QSet<QString>& unshown);
    // A message deleted here, kept out of every later window until its row is gone.
    void markDeletedLive(const QSet<QString>& ids);
    // Whether the message is shown.
    bool hasRecentMessage(const QString& id) const;
    // A server message newer than every shown one, moved in place as publishing it would
    // add it; false (nothing done, the message left as it was) for any other.
    bool appendNewest(ChatMessage& message, const std::optional<QString>& myId);
    // Places a new server message among the shown ones as a publication would; false
    // when the shown list is not in the form that allows it.
    bool insertShown(const ChatMessage& message);
    // Looks up, on the worker, the accepted server copies of the local messages given
    // that are not known yet, so that a publication can show them.
    QCoro::Task<void> learnAccepted(std::vector<ChatMessage> candidates);
    bool hasMessage(const QString& id) const { return indexOfMessage(id).has_value(); }
    // Pages back until the message is in the window or paging cannot reach it.
    enum class Reach { loaded, missing, tooFar, closed };
    QCoro::Task<Reach> reach(QString messageId, std::optional<Date> at);
    std::optional<qsizetype> indexOfMessage(const QString& id) const;
    void reportFailure(const std::exception_ptr& error) override;
    static QString failureText(const std::exception_ptr& error);
    void persistWindow(QStringList removed = {}) override;
    void keepClosed(const std::vector<ChatMessage>& messages) override;
    void acceptCopy(const QString& localId, const ChatMessage& copy) override { m_acceptedCopies.insert(localId, copy); }
    // The chat's window bookkeeping (no messages) as last read on the worker, while
    // the guard holds and its generation and owner are the model's.
    std::optional<CachedWindow120> currentWindow() const;
    void stopHeaderTasks();
    QCoro::Task<void> refreshPins();
    std::optional<ChatMessageAction> pinAction(const ChatMessage& message) const;
    std::vector<PinnedMessage> visiblePins(const std::vector<PinnedMessage>& pins) const;
    void applyPins(std::vector<PinnedMessage> pins);
    void removePin(const QString& messageId);
    void prunePins(const std::vector<ChatMessage>& window);
    // The window with a newest page merged in: older cached messages only under a full
    // page, live ones newer than the page, then pending local ones.
    std::vector<ChatMessage> mergeLatestPage(std::span<const ChatMessage> current,
                                             const std::vector<ChatMessage>& page) const;
    // Fetches older pages until the page meets the cached messages below it.
    QCoro::Task<std::vector<ChatMessage>> fillGapBelowLatest(std::vector<ChatMessage> page, std::optional<Date> floor,
                                                             std::optional<QString> admission,
                                                             std::optional<QString> ticket);
    void pruneSelection();
    static bool isTransientLatestError(const std::exception_ptr& error);
    bool hideCachedOlderThanPage() const { return m_hideCachedOlderThanPage; }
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
    // The newest page from the server, at most once per sync window unless forced.
    QCoro::Task<void> syncFromServer(bool force);
    // One event as the router read it; the subscriptions of open() hand each one here.
    // The changes of the chat that a burst's write committed.
    void takeLiveChanges(const ChatLiveChanges& committed);
    QCoro::Task<void> handleRouted(RoutedEvent routed);
    const QSet<QString>& deletedLiveIds() const override { return m_deletedLiveIds; }
    // True when older messages were added.
    QCoro::Task<bool> loadOlder();
    std::optional<Date> oldestServerAt() const;
    const std::optional<Date>& olderRetryAfter() const { return m_olderRetryAfter; }
    // Whether the id was not live before.
    bool markLive(const QString& id) override;
    const QSet<QString>& liveIds() const { return m_liveIds; }
    // A verified page around a push target; with a history gap the window keeps only
    // what is not older than the push-target pages, and the window before is set aside.
    void applyPushTargetPage(const std::vector<ChatMessage>& page);
    void pushTargetStatusChanged(std::optional<PushTargetStatus076> status);
    // Syncs the newest page and the pins and asks the peer's presence again, after an
    // activation or a new connection.
    void catchUp();
    // An operation of the header, run under the admission it was started with; it
    // checks the admission again after each wait and stops when the token is cancelled.
    using HeaderOperation = std::function<QCoro::Task<void>(HeaderAdmission121, CancelToken)>;
    // Runs the operation as a header task when an admission can be taken now, and
    // returns once it ended. A reset of the header cancels it, and so does cancelling
    // the caller's token.
    QCoro::Task<void> runHeaderTask(HeaderOperation operation, CancelToken caller = CancelToken()) override;
    // The chat screen shown or hidden; showing it after it was hidden reloads the pins
    // and the peer's presence.
    void setHeaderVisible(bool visible);
    const std::optional<bool>& headerVisible() const { return m_headerVisible; }
    int headerTaskCount() const { return int(m_headerTasks.size()); }
    // Within one batch the last copy of a message wins.
    static QHash<QString, ChatMessage> indexById(const std::vector<ChatMessage>& messages);
    static bool isTransientFailure(const std::exception_ptr& error) { return isTransientLatestError(error); }

Q_SIGNALS:
    void revisionChanged();
    void loadingChanged();
    void seekingChanged();
    void lastMineIdChanged();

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
    void keepWindowState(const CachedWindow120& window);
    void tellLiveInsert(const std::optional<QString>& lastMine);
    void publishLiveInserts();
    QCoro::Task<std::vector<ChatMessage>> fetchLatestPage();
    QCoro::Task<void> applyLatestPage(std::vector<ChatMessage> page, HistoryLatestTicket076 ticket,
                                      std::vector<ChatMessage> base, std::optional<ChatScrollIntent> scroll,
                                      double startedAt);
    QCoro::Task<std::vector<ChatMessage>> mergeWithinVisibleWindow(std::vector<ChatMessage> page);
    void setLoadingLatest(bool value);
    void setLoadingOlder(bool value);
    void setHasMoreOlder(bool value);
    CapturedAuthCommit084 authCapture() const;
    void setLoading(bool value);
    void setHighlightOn(bool value);
    void setSeeking(bool value);
    void finishTracked();

    const ChatRoute m_config;
    const ChatRoomDependencies m_deps;
    ChatPersistQueue* const m_persistQueue;
    Sleep m_sleep;

    // Session snapshot.
    std::optional<QString> m_ownerId;
    JSONDiskCache::Scope m_sessionScope;
    APIRequestSession m_requestSession;
    qint64 m_storeGeneration = -1;
    // The generation as last read on the database's worker.
    qint64 m_liveStoreGeneration = -1;
    bool m_prepared = false;

    // Published.
    ShownMessages m_messages;
    quint64 m_revision = 0;
    bool m_loadingLatest = true;
    bool m_loading = true;
    bool m_loadingOlder = false;
    bool m_hasMoreOlder = true;
    bool m_seeking = false;
    std::optional<QString> m_highlightId;
    bool m_highlightOn = false;
    QSet<QString> m_selected;
    std::optional<QString> m_lastMineId;
    std::vector<PinnedMessage> m_pinsRaw;
    qint64 m_pinIndexRaw = 0;

    // Internal.
    bool m_isClosed = false;
    QSet<QString> m_deletedLiveIds;
    QSet<QString> m_liveIds;
    // In the order seen, for trimming the oldest.
    std::vector<QString> m_liveOrder;
    // The ids of the live changes taken, in order (the oldest let go past a bound, counted):
    // what a window applied over awaits must not take back.
    std::vector<QString> m_liveTaken;
    quint64 m_liveTakenDropped = 0;
    void noteLiveTaken(const QString& id);
    // Live messages shown while a burst's chats go on, told of once they all have.
    bool m_liveInsertsUntold = false;
    // While the changes of a list's write are taken.
    bool m_takingLiveChanges = false;
    // A new message was routed whose write has not been taken yet.
    bool m_liveMessagesComing = false;
    // Shown ahead of their writes, not yet stored: their sound, live mark and read mark
    // wait for the commit.
    QSet<QString> m_shownAhead;
    bool m_hideCachedOlderThanPage = false;
    bool m_opened = false;
    std::optional<bool> m_headerVisible;
    quint64 m_headerGeneration = 0;
    std::optional<Observation> m_windowObservation;
    // Its newest value not taken yet.
    // The window's changes delivered since the last reload took them, merged.
    std::optional<WindowChange120> m_observedWindow;
    // The window a change under a gap last left the shown messages agreeing with, row
    // for row (each of its rows shown exactly when a reload shows it, nothing else
    // shown): its rows not deleted here, by id with their time, and how many of them
    // are newer than the gap. While it stands, the next change is checked only where it
    // or anything since touched: the shown list's journal, and the ids marked live since.
    // Gone with anything it cannot follow (a reload, a deletion, the live ids trimmed, a
    // change not taken).
    struct AgreedWindow {
        QHash<QString, Date> rows;
        qsizetype beyondGap = 0;
        bool admitsByRange = false; // some row newer than the gap: the visible range admits
        // Each once: an id is marked live only the first time (the live ids trimmed drop
        // the agreed window). Only walked, so a list: a set cost a second hash of every
        // live message's id.
        std::vector<QString> markedLive;
    };
    std::optional<AgreedWindow> m_agreedWindow;
    // The router of its own when the dependencies bring none.
    std::unique_ptr<SocketEventRouter> m_ownRouter;
    std::vector<QMetaObject::Connection> m_socketConnections;
    std::optional<Date> m_olderRetryAfter;
    // The window admission of this model's last claim of the chat's window.
    std::optional<QString> m_visibleAdmission;
    bool m_refreshing = false;
    bool m_refreshRequested = false;
    std::optional<Date> m_lastSync;
    // Local id -> the server copy the database holds for it.
    QHash<QString, ChatMessage> m_acceptedCopies;
    // The last window read, without its messages.
    std::optional<CachedWindow120> m_windowState;
    // The chat's summaries in the database, read on its worker.
    std::vector<StoredFlags> m_storedFlags;
    quint64 m_highlightSerial = 0;
    // The tracked operations under way (each live event is one).
    int m_inFlight = 0;
    std::shared_ptr<QPromise<void>> m_idle;

    // --- push targets, the live extras, timings and reply sources ---
    QCoro::Task<void> handleMessageEvent(SocketEvent event, MessageEvent::Value value);
    // A new message of the chat is coming: the feed may lay out its row meanwhile.
    void tellLiveMessageComing(const SocketEvent& event, const MessageEvent& routed);
    void showLiveDeletion(const QString& id);
    void showLiveChange(const ChatMessage& message);
    void showLiveMessage(ChatMessage message, const std::optional<QString>& myId);
    // A new message told ahead of its write, shown where it goes at the end; and the same
    // taken away again when its write stored nothing.
    void showAhead(const ChatLiveChanges& told);
    void withdrawAhead(const ChatLiveChanges& told);
    void reportTiming(ChatStageTiming::Stage stage, double startedAt, qint64 count) const;
    static double uptimeSeconds();
    QCoro::Task<void> completeHistory(std::vector<ChatMessage> page, HistoryLatestTicket076 ticket,
                                      std::vector<ChatMessage> base, std::optional<Date> boundary, bool openGap,
                                      std::optional<QString> gapTicket, bool close, std::optional<Date> reached,
                                      double startedAt);
    QCoro::Task<void> confirmAdmission(QString admission);
    // Claims the window, fetches the newest page and applies it over the base window,
    // once more after a superseded save; throws when the run failed.
    QCoro::Task<void> syncLatestPage(std::vector<ChatMessage> base, double startedAt);
    void connectListFeed();
    void setLoadingPushTarget(bool value);
    bool m_loadingPushTarget = false;
    std::optional<Date> m_pushWindowStart;
    std::optional<std::vector<ChatMessage>> m_historyBeforePush;
    std::optional<PushTargetStatus076> m_lastPushTargetStatus;
    std::vector<QMetaObject::Connection> m_feedConnections;
    std::function<void(const ChatStageTiming&)> m_onTiming;

    // Header tasks.
    QHash<QUuid, CancelToken> m_headerTasks;

    // Reactions, deletes, selection, forwarding and media.
    QCoro::Task<void> applyConfirmedChange(ChatMessage message, MessageAction084 action) override;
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
};

} // namespace qelt
