#pragma once
// The window of an open chat: the one ordered list of messages it shows and how it gets
// there. It publishes that list, loads the newest page (from the inbox prefetch, the
// database and the server) with the gap under it, pages older history, brings a message
// into it and marks it, follows the database's observation of the chat's stored window
// and the live changes the chat list's writes commit, and shows a push target's page. A
// part of the room, made and ended with it; the room's port publishes what it holds.

#include "Api/CancelToken.h"
#include "Api/ChatStageTiming.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatRoom/ChatPaneRoom.h"
#include "ChatRoom/ChatRoomEffect.h"
#include "ChatRoom/ChatRoomShared.h"
#include "ChatRoom/ShownMessages.h"
#include "ChatStore/ChatHistoryWindow076.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "Database/DatabaseQueue.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qelt {

class ChatRoomPresence;
class ChatRoomReading;
class ChatRoomSending;
struct ChatLiveChanges;
struct MessageEvent;
struct SocketEvent;

// What the window sets off in the room around it, beyond what every part sees of it.
class ChatRoomWindowHost {
public:
    // The database generation its worker read in one access with a window.
    virtual void windowReadAt(qint64 generation) = 0;
    // The shown messages changed: the selection keeps only those still shown.
    virtual void keepSelectionShown() = 0;
    // A message deleted live leaves the selection and the pins.
    virtual void forgetMessage(const QString& id) = 0;
    // A stored window was taken: the pins it cleared go.
    virtual void prunePinsToWindow() = 0;
    // A newest page arrived: the pins are read again.
    virtual void reloadPins() = 0;

protected:
    ~ChatRoomWindowHost() = default;
};

class ChatRoomWindow : public QObject {
    Q_OBJECT

public:
    static constexpr int pageSize = 40;
    static constexpr int maxGapPages = 10;
    // How many stored messages the first paint shows, and how many a reload reads.
    static constexpr int firstPaintLimit = 60;
    static constexpr int reloadLimit = 1000;
    // Past this many, the identifiers seen live are all forgotten before the next.
    static constexpr int liveIdLimit = 2000;
    static constexpr int historyBeforePushLimit = 1000;
    static constexpr int seekAttempts = 15;
    static inline const QString seekTooFarText = QStringLiteral("Сообщение далеко в истории — прокрутите ленту выше");

    // The room's reading, presence and sending take up what a newest page leaves them.
    ChatRoomWindow(ChatRoomShared& room, ChatRoomWindowHost& host, ChatRoomReading& reading,
                   ChatRoomPresence& presence, ChatRoomSending& sending, QObject* parent = nullptr);

    // --- what the window shows ---
    const ShownMessages& shown() const { return m_messages; }
    quint64 revision() const { return m_revision; }
    bool hasMoreOlder() const { return m_hasMoreOlder; }
    bool loadingLatest() const { return m_loadingLatest; }
    bool loadingOlder() const { return m_loadingOlder; }
    bool loading() const { return m_loading; }
    bool seeking() const { return m_seeking; }
    const std::optional<QString>& highlightId() const { return m_highlightId; }
    bool highlightOn() const { return m_highlightOn; }
    const std::optional<QString>& lastMineId() const { return m_lastMineId; }
    bool hasMessage(const QString& id) const { return m_messages.contains(id); }
    std::optional<qsizetype> indexOfMessage(const QString& id) const;
    // The views draw the shown messages again (what they quote changed).
    void touch();

    // --- publication ---
    // The one way the window changes.
    void publish(const std::vector<ChatMessage>& candidates, std::optional<ChatScrollIntent> scroll = std::nullopt);
    // The shown messages written to the database on the lane, under the guard.
    void persistWindow(QStringList removed = {});
    // Messages a closed room still hands to the database, shown to nobody.
    void keepClosed(const std::vector<ChatMessage>& messages);
    // The server copy of a local message, shown in its place from now on.
    void acceptCopy(const QString& localId, const ChatMessage& copy) { m_acceptedCopies.insert(localId, copy); }
    // Looks up, on the worker, the accepted server copies of the local messages given
    // that are not known yet, so that a publication can show them.
    QCoro::Task<void> learnAccepted(std::vector<ChatMessage> candidates);
    // A page's answers to local messages swap the stored local rows through the write lane,
    // in line after the saves handed in before them; resumes once they have run.
    QCoro::Task<void> swapAcceptedRows(ChatStore& store, const std::vector<ChatMessage>& page);
    // Places a new server message among the shown ones as a publication would; false
    // when the shown list is not in the form that allows it.
    bool insertShown(const ChatMessage& message);

    // --- the stored window ---
    // The first paint from the database: its newest stored messages, once prepared.
    QCoro::Task<void> paintStored();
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
    // The chat's window bookkeeping (no messages) as last read on the worker, while
    // the guard holds and its generation and owner are the room's; and as read.
    std::optional<CachedWindow120> currentWindow() const;
    const std::optional<CachedWindow120>& windowState() const { return m_windowState; }

    // --- the newest page ---
    // The newest window from the database, then from the server, and the seek the
    // route asks for.
    QCoro::Task<void> load();
    // The newest page from the server, at most once per sync window unless forced.
    QCoro::Task<void> syncFromServer(bool force);
    const std::optional<Date>& lastSync() const { return m_lastSync; }
    // The window with a newest page merged in: older cached messages only under a full
    // page, live ones newer than the page, then pending local ones.
    std::vector<ChatMessage> mergeLatestPage(std::span<const ChatMessage> current,
                                             const std::vector<ChatMessage>& page) const;
    // Fetches older pages until the page meets the cached messages below it.
    QCoro::Task<std::vector<ChatMessage>> fillGapBelowLatest(std::vector<ChatMessage> page, std::optional<Date> floor,
                                                             std::optional<QString> admission,
                                                             std::optional<QString> ticket);
    bool hideCachedOlderThanPage() const { return m_hideCachedOlderThanPage; }
    static bool isTransientFailure(const std::exception_ptr& error);

    // --- older history ---
    void userScrolledNearTop();
    // True when older messages were added.
    QCoro::Task<bool> loadOlder();
    std::optional<Date> oldestServerAt() const;
    const std::optional<Date>& olderRetryAfter() const { return m_olderRetryAfter; }

    // --- bringing a message into the window ---
    void showHighlight(const QString& messageId);
    // Pages back until the message is in the window or paging cannot reach it.
    enum class Reach { loaded, missing, tooFar, closed };
    QCoro::Task<Reach> reach(QString messageId, std::optional<Date> at);
    QCoro::Task<ChatRevealOutcome> reveal(QString messageId, std::optional<Date> at);
    // The same, with the seeking state on meanwhile; a miss shows the failure text once.
    // When the attempts run out before the history reaches the message's time, the
    // message may well exist: the toast says it is far back instead.
    QCoro::Task<void> seek(QString messageId, std::optional<Date> at, QString failureText);
    void requestSeek(const QString& messageId, std::optional<Date> at, const QString& failureText);

    // --- live messages ---
    // Follows the database's observation of the chat's stored window until close().
    void observe();
    // A new message of the chat is coming: the feed may lay out its row meanwhile.
    void tellLiveMessageComing(const SocketEvent& event, const MessageEvent& routed);
    // The changes of the chat that a burst's write committed.
    void takeLiveChanges(const ChatLiveChanges& committed);
    // Messages deleted here, kept out of every window until their rows are gone.
    const QSet<QString>& deletedLiveIds() const { return m_deletedLiveIds; }
    void markDeletedLive(const QSet<QString>& ids);
    // Whether the id was not live before.
    bool markLive(const QString& id);
    const QSet<QString>& liveIds() const { return m_liveIds; }

    // --- push targets ---
    // Follows the chat list's newest-page requests and push-target pages until close().
    void connectListFeed();
    // A push for this chat arrived: without a message it asks for a fresh newest page,
    // with one it hands the target to the push-target sync.
    void messagePushReceived(const std::optional<QString>& messageId);
    bool loadingPushTarget() const { return m_loadingPushTarget; }
    const std::optional<Date>& pushWindowStart() const { return m_pushWindowStart; }
    const std::optional<std::vector<ChatMessage>>& historyBeforePush() const { return m_historyBeforePush; }
    // A verified page around a push target; with a history gap the window keeps only
    // what is not older than the push-target pages, and the window before is set aside.
    void applyPushTargetPage(const std::vector<ChatMessage>& page);
    void pushTargetStatusChanged(std::optional<PushTargetStatus076> status);

    // The room closed: no page, observation or highlight goes on.
    void close();

    // Stage timings of loads and syncs go to the log and, when set, here.
    void setOnTiming(std::function<void(const ChatStageTiming&)> onTiming) { m_onTiming = std::move(onTiming); }
    static double uptimeSeconds();

    // Tracks one of the window's own operations with the given arguments, among the
    // room's tasks; it starts only while the window still exists.
    template<typename R, typename... Args, typename... Given>
    void trackOwn(QCoro::Task<R> (ChatRoomWindow::*operation)(Args...), Given... args)
    {
        QPointer<ChatRoomWindow> self(this);
        m_room.track([self, operation, args...]() -> QCoro::Task<void> {
            if (self) {
                auto running = (self.data()->*operation)(args...);
                co_await std::move(running);
            }
        });
    }

Q_SIGNALS:
    void messagesChanged();
    void revisionChanged();
    void scrollRequested(const qelt::ChatScrollIntent& intent);
    void lastMineIdChanged();
    void loadingChanged();
    void loadingLatestChanged();
    void loadingOlderChanged();
    void hasMoreOlderChanged();
    void seekingChanged();
    void highlightChanged();
    void loadingPushTargetChanged();
    void liveMessageComing(const qelt::ChatMessage& message);
    void effect(const qelt::ChatRoomEffect& effect);
    // Messages the newest-page application committed to the window, with the session
    // they were fetched in.
    void committedMedia090(const std::vector<qelt::ChatMessage>& messages, const qelt::APIRequestSession& originalSession);

private:
    // The changes a window under a gap was left agreeing with: see m_agreedWindow.
    struct AgreedWindow {
        QHash<QString, Date> rows;
        qsizetype beyondGap = 0;
        bool admitsByRange = false; // some row newer than the gap: the visible range admits
        // Each once: an id is marked live only the first time (the live ids trimmed drop
        // the agreed window). Only walked, so a list: a set cost a second hash of every
        // live message's id.
        std::vector<QString> markedLive;
    };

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
    void keepWindowState(const CachedWindow120& window);
    // A server message newer than every shown one, moved in place as publishing it would
    // add it; false (nothing done, the message left as it was) for any other.
    bool appendNewest(ChatMessage& message, const std::optional<QString>& myId);
    void tellLiveInsert(const std::optional<QString>& lastMine);
    void publishLiveInserts();
    void noteLiveTaken(const QString& id);
    void showLiveDeletion(const QString& id);
    void showLiveChange(const ChatMessage& message);
    void showLiveMessage(ChatMessage message, const std::optional<QString>& myId);
    // A new message told ahead of its write, shown where it goes at the end; and the same
    // taken away again when its write stored nothing.
    void showAhead(const ChatLiveChanges& told);
    void withdrawAhead(const ChatLiveChanges& told);

    CapturedAuthCommit084 authCapture() const;
    // Cancelling `cancel` aborts the request and the retry after it.
    QCoro::Task<std::vector<ChatMessage>> fetchLatestPage(CancelToken cancel = CancelToken());
    QCoro::Task<void> applyLatestPage(std::vector<ChatMessage> page, HistoryLatestTicket076 ticket,
                                      std::vector<ChatMessage> base, std::optional<ChatScrollIntent> scroll,
                                      double startedAt);
    QCoro::Task<std::vector<ChatMessage>> mergeWithinVisibleWindow(std::vector<ChatMessage> page);
    QCoro::Task<void> completeHistory(std::vector<ChatMessage> page, HistoryLatestTicket076 ticket,
                                      std::vector<ChatMessage> base, std::optional<Date> boundary, bool openGap,
                                      std::optional<QString> gapTicket, bool close, std::optional<Date> reached,
                                      double startedAt);
    QCoro::Task<void> confirmAdmission(QString admission);
    // Claims the window, fetches the newest page and applies it over the base window,
    // once more after a superseded save; throws when the run failed.
    QCoro::Task<void> syncLatestPage(std::vector<ChatMessage> base, double startedAt);
    void reportTiming(ChatStageTiming::Stage stage, double startedAt, qint64 count) const;

    void setLoading(bool value);
    void setLoadingLatest(bool value);
    void setLoadingOlder(bool value);
    void setHasMoreOlder(bool value);
    void setHighlightOn(bool value);
    void setSeeking(bool value);
    void setLoadingPushTarget(bool value);

    ChatRoomShared& m_room;
    ChatRoomWindowHost& m_host;
    ChatRoomReading& m_reading;
    ChatRoomPresence& m_presence;
    ChatRoomSending& m_sending;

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
    std::optional<QString> m_lastMineId;
    quint64 m_highlightSerial = 0;

    // The live messages.
    QSet<QString> m_deletedLiveIds;
    QSet<QString> m_liveIds;
    // The ids of the live changes taken, in order (the oldest let go past a bound, counted):
    // what a window applied over awaits must not take back.
    std::vector<QString> m_liveTaken;
    quint64 m_liveTakenDropped = 0;
    // Live messages shown while a burst's chats go on, told of once they all have.
    bool m_liveInsertsUntold = false;
    // While the changes of a list's write are taken.
    bool m_takingLiveChanges = false;
    // A new message was routed whose write has not been taken yet.
    bool m_liveMessagesComing = false;
    // Shown ahead of their writes, not yet stored: their sound, live mark and read mark
    // wait for the commit.
    QSet<QString> m_shownAhead;

    // The stored window.
    bool m_hideCachedOlderThanPage = false;
    // This chat's window saves handed to the lane and not yet written; counted down on
    // the lane's worker.
    std::shared_ptr<std::atomic<int>> m_savesOnLane = std::make_shared<std::atomic<int>>(0);
    std::optional<Observation> m_windowObservation;
    // The window's changes delivered since the last reload took them, merged; its newest
    // value not taken yet.
    std::optional<WindowChange120> m_observedWindow;
    // The window a change under a gap last left the shown messages agreeing with, row
    // for row (each of its rows shown exactly when a reload shows it, nothing else
    // shown): its rows not deleted here, by id with their time, and how many of them
    // are newer than the gap. While it stands, the next change is checked only where it
    // or anything since touched: the shown list's journal, and the ids marked live since.
    // Gone with anything it cannot follow (a reload, a deletion, the live ids trimmed, a
    // change not taken).
    std::optional<AgreedWindow> m_agreedWindow;
    // Local id -> the server copy the database holds for it.
    QHash<QString, ChatMessage> m_acceptedCopies;
    // The last window read, without its messages.
    std::optional<CachedWindow120> m_windowState;

    // The pages.
    std::optional<Date> m_olderRetryAfter;
    bool m_refreshing = false;
    bool m_refreshRequested = false;
    std::optional<Date> m_lastSync;
    std::function<void(const ChatStageTiming&)> m_onTiming;

    // The push targets.
    bool m_loadingPushTarget = false;
    std::optional<Date> m_pushWindowStart;
    std::optional<std::vector<ChatMessage>> m_historyBeforePush;
    std::optional<PushTargetStatus076> m_lastPushTargetStatus;
    std::vector<QMetaObject::Connection> m_feedConnections;
};

} // namespace qelt
