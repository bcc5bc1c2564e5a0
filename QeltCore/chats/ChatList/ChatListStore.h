#pragma once
// The one chat list of the application: the published chat summaries, the latest
// avatar of each chat, the favourite chats and who is typing where. It merges the
// server's list with the user's local actions, reads and unread marks, follows the
// realtime socket, projects live message events into the local database, and owns
// the push-target sync and the inbox prefetch.
//
// A main-thread QObject; the application makes one per sign-in, and a task of a store
// destroyed meanwhile ends at its next resumption. Every database access is awaited on
// the database's worker, so every step after an await looks again at the store's
// session revision, the request session, the account generation and the owner
// before it changes anything; guarded writes take the sign-in's commit lease inside
// their database access (database first, lease second), never before it.

#include "Api/AccountLifetime.h"
#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "Api/TaskContext.h"
#include "ChatList/ChatListChange.h"
#include "ChatList/ChatListPorts.h"
#include "ChatStore/ChatReadTail121.h"
#include "ChatStore/ChatLiveChanges.h"
#include "Chats/ChatMessage.h"
#include "Chats/ChatSummary.h"
#include "ChatsApi/ChatInfoValues.h"
#include "ChatsApi/ChatPendingAPI.h"
#include "ChatsApi/ConfirmChange.h"
#include "ChatsApi/PushMessageReaders076.h"
#include "Realtime/RealtimePorts.h"
#include "Realtime/SocketEvent.h"
#include "SocketRouting/SocketEventRouter.h"
#include "Values/Date.h"
#include "Values/JSONValue.h"

#include <QtCore/QFuture>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qelt {

class APIClient;
struct ChatListStartRead;
class ChatStore;
class ChatsAPI;
class Observation;
namespace ChatLastMessage {
struct Digest;
}

class ChatListStore : public QObject {
    Q_OBJECT
public:
    // Where an optimistic action began.
    struct ActionSource084 {
        APIRequestSession session;
        qint64 generation = -1;
        std::optional<QString> owner;
        quint64 epoch = 0;
        friend bool operator==(const ActionSource084&, const ActionSource084&) = default;
    };
    // One optimistic action on some chats; only the newest ticket of a chat is current.
    struct ActionTicket084 {
        APIRequestSession session;
        qint64 generation = -1;
        std::optional<QString> owner;
        quint64 epoch = 0;
        QStringList ids;
        QUuid revision;
        ActionSource084 source() const { return {session, generation, owner, epoch}; }
        friend bool operator==(const ActionTicket084&, const ActionTicket084&) = default;
    };

    // What the store is given besides the API, the database and the socket. Without a
    // factory a companion takes nothing; without strict readers no live message is
    // projected into the database; without a timer factory Qt timers are used.
    struct Companions {
        PushTargetSyncFactory076 pushSync;
        ChatInboxSyncFactory120 inbox;
        std::shared_ptr<const PushMessageReaders076> readers;
        ChatListTimerFactory timers;
    };

    // Subscribes to the events of its families until it is destroyed.
    ChatListStore(ChatsAPI& api, ChatStore& store, SocketEventRouter& events,
                  std::optional<PushTargetReadiness076> targetReadiness076 = std::nullopt,
                  Companions companions = {}, QObject* parent = nullptr);
    // The same over a router of its own that reads the source.
    ChatListStore(ChatsAPI& api, ChatStore& store, SocketEventSource& socket,
                  std::optional<PushTargetReadiness076> targetReadiness076 = std::nullopt,
                  Companions companions = {}, QObject* parent = nullptr);
    ~ChatListStore() override;

    // MARK: Published values

    // Absent until a non-empty stored list or a server list was published.
    const std::optional<std::vector<ChatSummary>>& chats() const { return m_chats; }
    // The first row of a chat in chats(), valid until the list changes; null for a chat not listed.
    const ChatSummary* publishedRow(const QString& chatId) const;
    // What the last publication of chats() changed against the list before it.
    const ChatListChange& chatsChange() const { return m_chatsChange; }
    // Held by a view that keeps the rows of chats() instead of copies of them: the rows
    // stay where they are, unchanged, while it is held, also once a later list replaced
    // them. Such a view copies a row when chatRowChanging names it.
    std::shared_ptr<const void> chatsKeeper() const { return m_chatsKeeper; }
    // Moves with every change of chats(), told or not yet.
    quint64 chatsRevision() const { return m_chatsRevision; }
    const QHash<QString, ChatAvatarUpdate>& avatarUpdates() const { return m_avatarUpdates; }
    const QSet<QString>& favorites() const { return m_favorites; }
    const QHash<QString, ListTyping>& typing() const { return m_typing; }

    // MARK: Configuration

    // The signed-in user's id; answers nothing until the shell sets it.
    void setMyId(std::function<std::optional<QString>()> myId) { m_myId = std::move(myId); }
    std::optional<QString> myId() const { return m_myId ? m_myId() : std::nullopt; }
    double typingClear() const { return m_typingClear; }
    // Finite and not negative; anything else is ignored.
    void setTypingClear(double seconds);

    // MARK: Start and reset

    // On sign-in: claims the database for the owner, publishes the stored favourites
    // and (non-empty) list, warms the inbox and refreshes from the server.
    QCoro::Task<void> start();
    // The stored favourites and list of an owner, read ahead of start() while the
    // sign-in still waits for what comes before its list (its disk cache). start() for
    // that owner takes the read instead of reading again when the database held that
    // owner's rows and no claim or wipe came between; otherwise it reads as without it.
    static std::shared_ptr<ChatListStartRead> readAhead(ChatStore& store, QString owner);
    void takeStartRead(std::shared_ptr<ChatListStartRead> read) { m_startRead = std::move(read); }
    // On sign-out and local wipes: forgets everything of the sign-in; nothing started
    // before it is applied afterwards.
    void reset();

    // The sum of unread over the published rows that are not sections; absent while no list is published.
    std::optional<qint64> appBadgeCount() const;
    // Whether the chat (published, else stored) is a one-to-one chat.
    QCoro::Task<bool> isDirectRoom(QString chatId);

    PushTargetSync076& pushSync076();
    // The signed-in account's prefetch while one is bound, else the store's own (its
    // companions', or one that takes nothing).
    ChatInboxSync120& inbox120();
    // Binds the prefetch of the account's scope, which owns it; it is left once gone.
    void setAccountInbox120(ChatInboxSync120* inbox) { m_accountInbox120 = inbox; }
    // The signed-in account's scope, handed over once it is made: a start under way
    // publishes nothing once it has ended. Until it is handed one (a tool, a test) the
    // list works under AccountLifetime::unended().
    void followAccount(AccountLifetime account) { m_account = std::move(account); }
    const std::optional<PushTargetReadiness076>& targetReadiness076() const { return m_targetReadiness076; }

    // MARK: Push and inbox hooks

    void messagePushReceived(const QString& chatId, const std::optional<QString>& messageId, bool isOpen);
    bool messagePushReceived(const JSONValue& payload, const QString& owner);
    bool enqueueMessage120(const PushTarget076& target, const QString& owner, const APIRequestSession& expectedSession);
    // Whether prefetching the target's chat changed its cached window.
    QCoro::Task<bool> preloadMessage120(PushTarget076 target, QString owner, APIRequestSession expectedSession);
    QCoro::Task<void> warmInbox120();

    // MARK: Server list

    // Starts a load now, or folds the request into one follow-up of the running load.
    void refreshSoon();
    // The same, with the load working under the given sign-in.
    void refreshSoon(const APIRequestSession& expectedSession);
    // Ends once a load asked of the server after this call has ended: joins the running
    // load while it has not asked yet, else its follow-up; runs one when none runs. While
    // start() is under way, waits for it and then for the load it begins, which comes
    // after the stored list is shown.
    QCoro::Task<void> refresh();
    // Drops the chat's stored server history up to the date.
    QCoro::Task<void> pruneCleared(QString chatId, Date upTo);

    // MARK: Optimistic list actions

    QCoro::Task<ActionSource084> actionSource084();
    QCoro::Task<bool> isSourceCurrent084(ActionSource084 source, TaskContext ctx = {});
    QCoro::Task<ActionTicket084> beginAction084(QStringList ids, std::optional<ActionSource084> source = std::nullopt,
                                                TaskContext ctx = {});
    QCoro::Task<bool> isTicketCurrent084(ActionTicket084 ticket, TaskContext ctx = {});
    // The rows before the change; CancellationError when the ticket is not (or no
    // longer) current or the database refused; database errors pass on.
    QCoro::Task<std::vector<ChatSummary>> commitLocally084(ActionTicket084 ticket, std::optional<QStringList> ids,
                                                           std::optional<bool> favorite,
                                                           std::function<void(ChatSummary&)> change,
                                                           TaskContext ctx = {});
    QCoro::Task<void> clearLocally084(QString chatId, std::optional<Date> upTo, APIRequestSession expectedSession,
                                      qint64 expectedGeneration, std::optional<QString> expectedOwner,
                                      TaskContext ctx = {});
    QCoro::Task<void> setFavorite(QStringList chatIds, bool favorite);
    QCoro::Task<void> removeLocally(QString chatId);
    QCoro::Task<void> updateLocally(QString chatId, std::function<void(ChatSummary&)> change);
    QCoro::Task<void> updateAvatar(QString chatId, std::optional<QString> avatarURL);
    std::optional<ChatAvatarUpdate> avatarUpdate(const QString& chatId) const;

    // MARK: Read and unread intents

    qint64 readIntent121(const QString& chatId) const { return m_readIntents121.value(chatId, 0); }
    QCoro::Task<std::optional<ChatReadTail121>> beginReadIntent121(QString chatId);
    QCoro::Task<std::optional<ChatReadTail121>> makeReadTail121(QString chatId,
                                                                std::optional<ChatReadWindow121> window);
    // Marks the chat read locally (database and list); sends nothing. With a tail, only
    // while the tail is the chat's newest intent and still holds.
    QCoro::Task<bool> markLocalRead(QString chatId, std::optional<ChatReadTail121> tail,
                                    std::optional<APIRequestSession> expectedSession = std::nullopt,
                                    std::optional<qint64> expectedGeneration = std::nullopt,
                                    std::optional<QString> expectedOwner = std::nullopt, TaskContext ctx = {});
    QCoro::Task<bool> markLocalRead(QString chatId, std::optional<APIRequestSession> expectedSession = std::nullopt,
                                    std::optional<qint64> expectedGeneration = std::nullopt,
                                    std::optional<QString> expectedOwner = std::nullopt, TaskContext ctx = {});
    qint64 noteManualUnread122(const QString& chatId);
    bool isUnreadMarkCurrent122(const QString& chatId, qint64 intent) const;
    QCoro::Task<void> settleManualUnread122(QString chatId, qint64 intent, ActionTicket084 ticket);

    struct ManualUnread {
        quint64 revision = 0;
        qint64 intent = 0;
        bool pending = false;
        bool marked = false;
    };
    qsizetype confirmedReadCount121() const { return m_confirmedReads121.size(); }
    bool hasConfirmedRead121(const QString& chatId) const { return m_confirmedReads121.contains(chatId); }
    std::optional<ManualUnread> manualUnread122(const QString& chatId) const;
    qsizetype manualUnreadCount122() const { return m_manualUnread122.size(); }

    // MARK: Realtime

    // A send's answer from the server, written in line with the live message events as
    // its echo would be and told with them (the open chat's pending bubble turns sent,
    // the row takes it): true once it stands under that generation. The function holds
    // the store weakly; a store gone answers false.
    QCoro::Task<bool> confirmSent(ChatMessage sent, ChatMessage local, qint64 generation, APIRequestSession session);
    ChatPendingAPI::ConfirmSent sentConfirmation();
    // The server's answer to the open chat's own edit, reaction change or deletion of the
    // message, entered and written the same way (its echo then finds the row holding it and
    // writes nothing): true when the write took it under that generation (an edit the row
    // held already answers false).
    // The function holds the store weakly; a store gone answers false.
    QCoro::Task<bool> confirmChange(MessageAction084 action, ChatMessage message, qint64 generation,
                                    APIRequestSession session);
    ConfirmChange changeConfirmation();

    // Whether live events are still being applied, and whether a list load is running.
    bool isApplyingEvents() const { return m_eventPumpRunning; }
    bool isRefreshing() const { return m_refreshTask.has_value(); }
    // The run of the load running, as refreshRunEnded names it; a load dropped by a reset
    // still ends later under its own run.
    std::optional<quint64> refreshingRun() const
    {
        return m_refreshTask ? std::optional<quint64>(m_refreshTask->id) : std::nullopt;
    }

    // A view has laid out the coming row of this new message, someone else's and alone,
    // whose write is still under way: it shows now, as it would once the write were late
    // (the write's answer then only confirms it). Nothing for another message, or once
    // the write has answered.
    void showComingAhead(const QString& messageId);

    void applyChatUpdate(const JSONValue& data);
    void applyTyping(const ListTyping& entry);
    static constexpr int confirmedReadLimit = 512;
    static constexpr int manualUnreadLimit = 512;

Q_SIGNALS:
    // Every assignment is announced, also when the value is unchanged.
    void chatsChanged();
    void avatarUpdatesChanged();
    void favoritesChanged();
    void typingChanged();
    // The open window of this chat should fetch its newest messages.
    void latestRequested(const QString& chatId);
    // What a burst of live message events committed, after the rows took it: the open
    // chats take their messages from it. Only while the sign-in it was written under holds.
    // A lone new message of someone else's is told ahead of its write as well (its row
    // takes it then), and withdrawn when the write does not store it (ChatLiveChanges::Stage).
    void liveChangesCommitted(const qelt::ChatLiveChanges& committed);
    // A live message replaced this pending local one.
    void inboxAccepted120(const qelt::ChatMessage& pending, const qelt::APIRequestSession& session, qint64 generation);
    // A server list load has ended (applied or not).
    void refreshRunEnded(quint64 run);
    // start() has ended, whether it got to its load or not.
    void startEnded();
    // The row a new message makes of its chat's published row once its write stores it,
    // told while the write is under way (a view may lay it out meanwhile); the list
    // publishes it only once the write is answered, and maybe not (refused, a load first).
    void liveRowComing(const qelt::ChatSummary& row);
    // A row of chats() is about to change in place: a holder of it through chatsKeeper()
    // copies it now.
    void chatRowChanging(const qelt::ChatSummary& row);
    // A lone frame of a message event is about to be read: a row may be told coming
    // shortly, and a view that draws it on a worker wakes that worker meanwhile.
    void messageFrameComing();

private:
    // The lone new message that may show ahead of its write, while the write is under way.
    struct ComingAhead {
        QString messageId;
        std::function<void()> show;
    };
    std::optional<ComingAhead> m_comingAhead;
    // While the router hands this store a message event; the coming row of its write, told
    // once the handlers after this store's early one have had the event.
    bool m_hearingMessage = false;
    std::function<void()> m_comingRowLater;
    struct ConfirmedRead {
        quint64 revision = 0;
        ChatReadTail121 tail;
    };
    struct RefreshRun {
        quint64 id = 0;
        CancelToken cancel;
        // Whether its request has gone to the server: a change made since is not in its answer.
        bool asked = false;
    };

    APIClient& client() const;
    APIRequestSession currentSession() const;
    // The owner as the list rules see it: myId's answer, else the session's user.
    std::optional<QString> ownerFor(const APIRequestSession& session) const;
    static bool sameOwner(const std::optional<QString>& a, const std::optional<QString>& b) { return a == b; }
    ChatSummary* publishedRowMutable(const QString& chatId);

    // Each answers the revision it published. The caller may know that the list names
    // each chat once; else that is known when the list before it did and the change
    // added no chat.
    quint64 publishChats(std::optional<std::vector<ChatSummary>> chats, bool namesEachChatOnce = false);
    // A published row was changed in place.
    void announceChangedRow(const ChatSummary& row);
    // The rows' own last messages follow the stored read states of their chats.
    void followReadStates(std::vector<ChatSummary>& rows) const;
    void followStoredReadStates(QHash<QString, ChatReadState> states);
    // What the server's rows tell of how far the other side got, into the stored read states.
    QCoro::Task<void> storeReadStates(std::vector<std::pair<QString, ChatReadState>> states, qint64 generation,
                                      std::optional<QString> owner, APIRequestSession session);
    quint64 publishAvatarUpdates(QHash<QString, ChatAvatarUpdate> updates);
    void publishFavorites(QSet<QString> favorites);
    void publishTyping(QHash<QString, ListTyping> typing);

    // Read intents: the synchronous part of beginReadIntent121.
    qint64 advanceReadIntent(const QString& chatId);
    void forgetReadBookkeeping(const QString& chatId);
    void trimConfirmedReads();
    void trimManualUnread122();

    ChatListStore(ChatsAPI& api, ChatStore& store, std::unique_ptr<SocketEventRouter> own,
                  std::optional<PushTargetReadiness076> targetReadiness076, Companions companions, QObject* parent);

    // Server list.
    void startRefresh(std::optional<APIRequestSession> bound);
    QCoro::Task<void> runStart();
    QCoro::Task<void> runRefresh(quint64 run, quint64 epoch, std::optional<APIRequestSession> bound, CancelToken cancel);
    // `run`: the running load this is, which is marked once it has asked the server.
    QCoro::Task<void> loadServerList122(std::optional<APIRequestSession> bound, CancelToken cancel,
                                        quint64 run = 0);

    // Realtime: handlers that touch the database run one after another, in event order.
    void subscribe(SocketEventRouter& events);
    void onConnection(const SocketEvent& event, const ConnectionEvent& value);
    void onMessage(const SocketEvent& event, const MessageEvent& value);
    void onChat(const SocketEvent& event, const ChatEvent& value);
    std::optional<APIRequestSession> eventSession(const SocketEvent& event) const;
    // Live message events of one sign-in queued right behind each other, each read once
    // as it came into what its application needs; defined with the handlers.
    struct MessageBurst;
    struct MessageBurstDeleter {
        void operator()(MessageBurst* burst) const;
    };
    struct EventWork {
        std::function<QCoro::Task<void>()> work;
        // Live message events instead, applied together in one database access; the
        // next one of the same sign-in joins them until they are taken or full.
        std::unique_ptr<MessageBurst, MessageBurstDeleter> burst;
        APIRequestSession session;
    };
    // How many queued message events one database access applies at most, so that a
    // long burst does not hold the database and the sign-in's lease for long.
    static constexpr size_t messageBurstLimit = 256;
    void enqueueEventWork(std::function<QCoro::Task<void>()> work);
    void enqueueEventWork(EventWork work);
    void enqueueMessage(const SocketEvent& event, const MessageEvent& value, const APIRequestSession& session);
    // The burst at the end of the line that the sign-in's next message event joins.
    MessageBurst& burstFor(const APIRequestSession& session);
    void pumpOrStartBursts();
    // The handler, queued with the event's sign-in; nothing for an event of no current one.
    using EventHandler = QCoro::Task<void> (ChatListStore::*)(SocketEvent, APIRequestSession);
    void enqueueForSession(const SocketEvent& event, EventHandler handler);
    // The refresh a handler asks for; during a burst of events it is asked once, after the last.
    void refreshAfterEvent(const APIRequestSession& session);
    QCoro::Task<void> pumpEventWork();
    // Applies what waits, until nothing does.
    QCoro::Task<void> drainEventWork();
    EventWork takeMessageBurst();
    bool fullBurstWaits() const;
    void startFullBursts();
    QCoro::Task<void> onConnected(APIRequestSession session);
    QCoro::Task<void> onChatOrMessage(SocketEvent event, APIRequestSession session);
    QCoro::Task<void> applyMessageBurst(EventWork burst);
    // The rows of the chats whose new messages the burst stored take them, as the
    // server's list would show them; marks the events whose row did. A chat not listed,
    // a message older than its row's and one that reads as nothing are left to a load.
    // Takes one digest per event (none for an event that stored no new message), moving
    // from those its rows take, and answers, per event, whether its row took it. The rows that changed are stored as
    // a load would store them, the write asked before anyone hears of the change, so
    // that a read made on a shown row finds the same row in the database.
    std::vector<bool> takeLiveMessages(const std::vector<ChatLastMessage::Digest*>& digests, qint64 generation,
                                       const APIRequestSession& session);
    // What a live message makes of its chat's row: its own message already, one older
    // than the row's (both leave it), or taken, counted and read as a load would (its
    // read state still to follow).
    enum class LiveTake : quint8 { shown, older, taken };
    LiveTake takeLive(ChatSummary& row, ChatLastMessage::Digest&& digest, const std::optional<QString>& me) const;
    // liveRowComing for the new message whose write is under way, when it changes its row.
    void tellComingRow(const ChatLastMessage::Digest& digest);
    // A row that took a new message ahead of its write: as it was, as published, and as
    // it is stored once the write lands (its status before the read state followed).
    struct AheadRow {
        ChatSummary before;
        ChatSummary after;
        ChatSummary stored;
    };
    // The chat's published row takes the message now, when it changes it.
    std::optional<AheadRow> takeAhead(const ChatLastMessage::Digest& digest);
    // The row as it was again, while nothing else changed it since; a load does the rest.
    void withdrawAhead(const AheadRow& row);
    QCoro::Task<void> storeTakenRows(std::vector<ChatSummary> rows, qint64 generation, std::optional<QString> owner,
                                     APIRequestSession session);
    QCoro::Task<void> onMembership(SocketEvent event, APIRequestSession session);
    void onChatRead(const ChatEvent& value);
    void onTypingEvent(const SocketEvent& event);
    void onNewMessageTyping(const SocketEvent& event, const MessageEvent& value);
    void clearTyping(const QString& chatId);

    // Warms the inbox over the published list, read in place, else over the stored rows;
    // false when the read of those ended in another sign-in, or with `session` no longer
    // current.
    QCoro::Task<bool> warmInboxOverList(std::optional<APIRequestSession> session);

    ChatsAPI& m_api;
    ChatStore& m_store;
    std::function<std::optional<QString>()> m_myId;
    double m_typingClear = 5.0;

    std::optional<std::vector<ChatSummary>> m_chats;
    // Takes m_chats' rows when they are replaced while a view holds them.
    struct RowsKeeper;
    std::shared_ptr<RowsKeeper> m_chatsKeeper;
    // Where the first row of each chat is in m_chats: made when a row is first looked
    // up, dropped with every list published (rows change in place, never move). Open
    // addressing over the ids' hashes, each slot a hash and a place (one past the row;
    // none when 0): a look-up reads one slot and the row it names instead of a hash's
    // node and the key's text, and a burst looks up a row for each of its messages.
    struct RowSlot {
        quint32 hash = 0;
        quint32 place = 0;
    };
    mutable std::vector<RowSlot> m_rowAt;
    ChatListChange m_chatsChange;
    QHash<QString, ChatAvatarUpdate> m_avatarUpdates;
    // Moved by every publication of the list (and change of a row in place), and of the
    // avatar entries.
    quint64 m_chatsRevision = 0;
    quint64 m_avatarUpdatesRevision = 0;
    // Whether the published list is known to name each chat once.
    bool m_chatsIdsUnique = false;
    // The revisions of the list and the entries at which every row of the list had its
    // avatar among the entries, as the list load that published it left them.
    std::optional<std::pair<quint64, quint64>> m_avatarsOfChats;
    QSet<QString> m_favorites;
    QHash<QString, ListTyping> m_typing;

    QHash<QString, std::shared_ptr<ChatListTimer>> m_typingTasks;
    std::unique_ptr<SocketEventRouter> m_ownRouter;
    std::vector<QMetaObject::Connection> m_bag;
    // Cancelled as the store goes: a load still waiting then touches nothing of its.
    CancelToken m_lifetime;
    // The chats' stored read states, as their observation last delivered them.
    QHash<QString, ChatReadState> m_readStates;
    std::unique_ptr<Observation> m_readStatesObservation;
    std::optional<RefreshRun> m_refreshTask;
    bool m_pendingRefresh = false;
    quint64 m_refreshSerial = 0;
    // The start() under way, if any, by its serial.
    std::optional<quint64> m_runningStart;
    std::shared_ptr<ChatListStartRead> m_startRead;
    quint64 m_startSerial = 0;
    // The session a refresh asked for now works under (refreshSoon(expectedSession:)).
    std::optional<APIRequestSession> m_binding;
    AccountLifetime m_account = AccountLifetime::unended();
    QHash<QString, quint64> m_avatarRevisions;
    std::optional<PushTargetReadiness076> m_targetReadiness076;
    Companions m_companions;
    std::unique_ptr<PushTargetSync076> m_pushSync076;
    quint64 m_sessionRevision = 0;
    quint64 m_visibilityRevision120 = 0;
    std::unique_ptr<ChatInboxSync120> m_inbox120;
    QPointer<ChatInboxSync120> m_accountInbox120;
    quint64 m_readRevision121 = 0;
    QHash<QString, ConfirmedRead> m_confirmedReads121;
    QHash<QString, qint64> m_readIntents121;
    quint64 m_listRequest122 = 0;
    quint64 m_appliedListRequest122 = 0;
    quint64 m_manualUnreadRevision122 = 0;
    QHash<QString, ManualUnread> m_manualUnread122;
    QHash<QString, QUuid> m_actionRevisions084;

    std::deque<EventWork> m_eventWork;
    // Bursts of message events already handed to the database, in their order, and
    // whether the pump waits for one.
    std::deque<QCoro::Task<void>> m_startedBursts;
    bool m_burstAtDatabase = false;
    bool m_eventPumpRunning = false;
    std::optional<APIRequestSession> m_refreshAfterEvents;
};

} // namespace qelt
