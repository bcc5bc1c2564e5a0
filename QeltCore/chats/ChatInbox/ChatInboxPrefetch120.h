#pragma once
// Keeps a short recent window of messages ready in the database for the chats the
// user is most likely to open next. Warm-ups (the list's most recently active chats)
// and message targets (live messages, notifications) are queued with priorities,
// bounded to 8 chats and de-duplicated per chat; at most 2 fetch jobs run, at most one
// per chat, each limited to 3 pages and an 8-second budget.
//
// Main thread. Every request is tied to the sign-in that made it (owner, request
// session, the queue's epoch, the job's cancellation) and is looked at again after
// every await; the database ties every write to the account generation read when the
// job began and to the sign-in's commit lease, so nothing of a superseded sign-in is
// stored. Failures are recorded per chat, never shown.

#include "Api/APIRequestSession.h"
#include "Api/CancelToken.h"
#include "ChatInbox/ChatInboxPorts120.h"
#include "Chats/ChatSummary.h"
#include "Values/Date.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class ChatInboxPrefetch120 final : public ChatInboxSync120 {
    Q_OBJECT
public:
    enum class State { loading, ready, historyGap, retryable, denied };

    struct Request {
        QString chatId;
        QString owner;
        APIRequestSession session;
        // The database's account generation, read when the job begins; -1 before.
        qint64 generation = -1;
        quint64 epoch = 0;
        std::optional<QString> stamp;
        std::optional<QString> messageId;
        bool priority = false;
        friend bool operator==(const Request&, const Request&) = default;
    };

    static constexpr int maxChats = 8;
    static constexpr int maxConcurrent = 2;
    static constexpr int maxPages = 3;
    static constexpr double budget = 8.0;
    static constexpr double freshness = 60.0;
    // How long warm-up leaves a chat alone after a failure or an open gap.
    static constexpr double retryDelay = 30.0;
    static constexpr int maxIdBytes = 128;
    // How many stored messages a message target is looked for among.
    static constexpr int targetLookup = 1000;
    // A page shorter than this reached the start of the chat's history.
    static constexpr int pageSize = 40;

    using Owner = std::function<std::optional<QString>()>;

    // What the chat list store makes its prefetch with, over ports that outlive the store.
    static ChatInboxSyncFactory120 factory(ChatInboxNetwork120& network, ChatInboxDatabase120& database,
                                           ChatInboxClock120& clock);

    // The ports must outlive the prefetcher; owner answers the signed-in user's id.
    ChatInboxPrefetch120(ChatInboxNetwork120& network, ChatInboxDatabase120& database, ChatInboxClock120& clock,
                         Owner owner, QObject* parent = nullptr);
    // Cancels every job; they end by themselves without writing.
    ~ChatInboxPrefetch120() override;

    // Changes whenever the chat's last activity as the list shows it changes.
    static QString summaryStamp(const ChatSummary& chat);
    // 1 to 128 UTF-8 bytes of ASCII letters, digits, "_" and "-".
    static bool isWarmableId(const QString& chatId);

    // Queues the 8 most recently active chats whose stored window is not fresh.
    // Without a session, the client's current one.
    void warm(const std::vector<ChatSummary>& chats, std::optional<APIRequestSession> expectedSession) override;
    // True when queued, already queued, covered by the chat's running job or already
    // stored (a target of a chat without work waits, outside the queue, for the database
    // to say so, and one the running job serves for the chat's inbox revision); false
    // when refused.
    bool enqueue(const PushTarget076& target, const QString& owner, const APIRequestSession& expectedSession,
                 std::optional<QString> stamp, bool priority) override;
    // True only while no work for the chat waits or runs and its stored window is fresh.
    QCoro::Task<bool> hasFreshWindow(QString chatId);
    // Returns once the chat has no waiting or running work and no warm-up pass has still
    // to look at it; without a chat, once no job runs and no warm-up pass or cover check
    // is left.
    QCoro::Task<void> settle(std::optional<QString> chatId = std::nullopt);
    // Forgets all work and outcomes and cancels the running jobs.
    void reset() override;

    bool isRunning(const QString& chatId) const override { return m_running.contains(chatId); }
    bool isQueued(const QString& chatId) const override;
    const QHash<QString, State>& states() const { return m_states; }
    const std::vector<Request>& pending() const { return m_pending; }
    QStringList runningChats() const { return m_running.keys(); }
    std::optional<Date> retryAfter(const QString& chatId) const;
    quint64 epoch() const { return m_epoch; }

    // chatSettled (of the port) is emitted whenever a chat's job ends or a waiting
    // request of it leaves the queue (taken, dropped, displaced or reset).

Q_SIGNALS:
    // A page of the chat was stored, or its window was completed.
    void committed(const QString& chatId);

private:
    // The chat's inbox revision the job works against: read when it starts, then its
    // ticket's. Shared with the cover checks, which compare with it even after the job.
    using Revision = std::shared_ptr<std::optional<QString>>;
    struct Running {
        Request request;
        CancelToken cancel;
        Revision revision;
    };

    bool hasRoomFor(const Request& request) const;
    QCoro::Task<void> lookUpTarget(Request request);
    // Steps after the admission and the stored-target look-up: replace, cover, then append.
    bool queue(Request request);
    // Makes room for the request (a priority one displaces a waiting warm-up), places it
    // and starts jobs; false when there is no room.
    bool append(Request request);
    // A request the chat's running job serves is covered only while the chat's inbox
    // revision is still the job's; the database answers off this thread.
    QCoro::Task<void> checkCover(Request request, Revision jobRevision);
    // The chat's waiting request takes the priority of one that joins it.
    void lendPriority(int at, bool priority);
    bool isAdmissible(const Request& request, const CancelToken& cancel) const;
    bool isAdmissible(const Request& request) const { return isAdmissible(request, CancelToken()); }
    int pendingIndex(const QString& chatId) const;
    void place(Request request, int at);
    void pump();
    void settled(const QString& chatId);
    void wakeWaiters();
    void warmedOne(const QString& chatId);

    QCoro::Task<void> warmPass(std::vector<ChatSummary> chats, APIRequestSession session, QString owner,
                               quint64 epoch);
    static QCoro::Task<void> runJob(QPointer<ChatInboxPrefetch120> self, Request request, CancelToken cancel,
                                    Revision revision);
    QCoro::Task<void> run(Request request, CancelToken cancel, Revision revision);
    QCoro::Task<std::vector<ChatMessage>> fetchPage(const Request& request, std::optional<QString> before,
                                                    double deadline, CancelToken cancel);
    void recordFailure(const Request& request, const CancelToken& cancel, std::exception_ptr error);
    void jobEnded(const Request& request);

    ChatInboxNetwork120& m_network;
    ChatInboxDatabase120& m_database;
    ChatInboxClock120& m_clock;
    Owner m_owner;

    QHash<QString, State> m_states;
    std::vector<Request> m_pending;
    QHash<QString, Running> m_running;
    quint64 m_epoch = 0;
    QHash<QString, Date> m_retryAfter;
    // The chats warm-up passes of this epoch have still to look at (a pass reads each
    // chat's window before it queues the chat), with how many passes hold each.
    QHash<QString, int> m_warming;
    // Message targets whose chat had no work, while the database is asked whether a
    // fresh stored window already holds their message.
    QHash<QString, Request> m_checking;
    // Requests a running job may cover, while the chat's inbox revision is read, by chat.
    QHash<QString, int> m_covering;
    // Finished at every chatSettled and whenever a warm-up pass is done with a chat,
    // for the waiters of settle().
    std::shared_ptr<QPromise<void>> m_change;
    bool m_pumping = false;
};

} // namespace qelt
