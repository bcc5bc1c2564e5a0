#pragma once
// The process-wide cache of other users' presence. Views register the peers they
// show; the store keeps, per tracked peer, a sample a server fetch verified recently
// (which realtime events may adjust), and publishes the tracked peers that count as
// online now. It says nothing while nobody is signed in, the application is not
// active, or the network or the socket is down, and forgets everything when the
// account changes or the connection drops. It only reads presence.
//
// While it runs, a 1-second tick starts a refresh worker whenever peers are due: one
// batch at a time of the peers whose last fetch started 30 s ago or more, at most 4
// fetches in flight. Each fetch has a time-out and a batch holds at most 16 peers, so
// that one hung request cannot hold back every peer nor make a whole batch stale
// (16 peers, 4 at a time, 8 s each: under the 35 s a sample counts).
//
// Main thread only. Three guards keep stale work out: the generation (any
// invalidation), per-peer revisions (an event or a block that supersedes a fetch in
// flight) and the worker's identity (only the current worker clears its fields).

#include "Api/CancelToken.h"
#include "ChatsApi/PeerPresence.h"
#include "Realtime/SocketEvent.h"
#include "Values/Date.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUuid>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qelt {

class BlockListSource;
class ChatsAPI;
class NetWatch;
class PresenceSocket;
class SocketEventRouter;

class PeerPresenceStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSet<QString> onlinePeerIDs READ onlinePeerIDs NOTIFY onlinePeerIDsChanged)
public:
    // A verified sample counts while its age is at least 0 and below this.
    static constexpr std::chrono::microseconds freshness = std::chrono::seconds(35);
    // A peer is due again once its last fetch started this long ago.
    static constexpr std::chrono::microseconds refreshInterval = std::chrono::seconds(30);
    static constexpr int maximumConcurrentRequests = 4;
    // A fetch that has not answered by then counts as failed.
    static constexpr std::chrono::milliseconds fetchTimeout{8000};
    // Most peers in one batch; the rest are due at once for the next worker.
    static constexpr int batchLimit = 16;
    static constexpr std::chrono::milliseconds settleDelay{50};
    static constexpr std::chrono::milliseconds tickInterval{1000};

    // The fetch of one peer's presence; it should stop when the token is cancelled.
    using Load = std::function<QCoro::Task<std::optional<PeerPresence>>(QString peerId, CancelToken cancel)>;
    // Sleeps, ending early when the token is cancelled.
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancelToken cancel)>;

    struct Observation {
        PeerPresence presence;
        Date verifiedAt; // when the fetch that gave it started
        friend bool operator==(const Observation&, const Observation&) = default;
    };
    struct Reply {
        QString id;
        QUuid revision;
        Date startedAt;
        std::optional<PeerPresence> presence;
    };

    // No subscriptions, no tick (unless automaticRefresh and inputs call for it).
    // Without a sleep, a timer-driven one.
    PeerPresenceStore(Load load, std::function<Date()> now, bool automaticRefresh, Sleep sleep = {},
                      QObject* parent = nullptr);
    // The application's store: fetches the fresh presence through the chats API and
    // listens to the network watcher, the router's connection, presence and chat
    // families (a block update) and the block list; the socket answers whether it is
    // connected. All must outlive the store.
    static std::unique_ptr<PeerPresenceStore> make(ChatsAPI& api, PresenceSocket& socket, SocketEventRouter& events,
                                                   NetWatch& net, BlockListSource& blocks);
    // The same over any fetch and clock, refreshing by itself.
    static std::unique_ptr<PeerPresenceStore> make(Load load, std::function<Date()> now, PresenceSocket& socket,
                                                   SocketEventRouter& events, NetWatch& net, BlockListSource& blocks,
                                                   Sleep sleep = {});
    ~PeerPresenceStore() override;

    // Inputs.
    void setSession(std::optional<QString> userID);
    void setActive(bool active);
    void setNetworkAvailable(bool available);
    void setBlockedPeerIDs(QSet<QString> ids);
    void track(QSet<QString> ids, QUuid consumer);
    void untrack(QUuid consumer);
    // One realtime event: "presence:update" adjusts a sample, "user:block-updated" drops
    // them all; any other name is ignored.
    void handle(const SocketEvent& event);

    // Queries.
    const QSet<QString>& onlinePeerIDs() const { return m_onlinePeerIDs; }
    bool isOnline(const std::optional<QString>& peerID) const;
    // What a chat header may show for the peer, asked by the signed-in user `owner`.
    std::optional<PeerPresence> verifiedHeaderPresence(const QString& peerID, const QString& owner) const;
    // Starts a worker when one may run, and returns when the running worker ended.
    QCoro::Task<void> refresh();
    // What each firing of the 1-second tick runs: a prune, the online set, and a worker
    // when peers are due.
    void tick() { reconcile(); }

    // For tests and diagnostics.
    const QSet<QString>& peers() const { return m_peers; }
    std::optional<Observation> observation(const QString& peerID) const;
    bool isTicking() const { return m_timer != nullptr; }
    bool hasWorker() const { return m_worker.has_value(); }
    bool networkAvailable() const { return m_networkAvailable; }
    // The due peers in fetch order.
    QStringList dueBatch() const;

Q_SIGNALS:
    void onlinePeerIDsChanged(const QSet<QString>& ids);

private:
    void handlePresence(const SocketEvent& event);
    bool running() const;
    bool isFresh(const Observation& observation) const;
    static bool isFreshAt(const Observation& observation, qint64 now);
    bool isOnlineAt(const QString& peerID, qint64 now) const;
    void reconcile();
    void invalidateWork();
    void resetPresence();
    void prune();
    void rebuildPeers();
    void publish();
    void networkVerdict(std::optional<bool> verdict);
    bool computeVerdict() const;
    // Whether it started one (which may have ended already, with answers at hand).
    bool startWorkerIfNeeded();
    static QCoro::Task<void> runWorker(QPointer<PeerPresenceStore> self, QUuid generation, QUuid workerID,
                                       CancelToken cancel, std::shared_ptr<QPromise<void>> done);
    QCoro::Task<void> runBatch(QUuid generation, CancelToken cancel);
    QCoro::Task<std::vector<Reply>> fetchAll(std::vector<Reply> templates, CancelToken cancel);
    QCoro::Task<std::optional<PeerPresence>> fetchOne(QString id, CancelToken cancel);

    Load m_load;
    std::function<Date()> m_now;
    const bool m_automaticRefresh;
    Sleep m_sleep;

    QSet<QString> m_onlinePeerIDs;
    QHash<QUuid, QSet<QString>> m_consumers;
    QSet<QString> m_peers;
    QHash<QString, Observation> m_observations;
    QHash<QString, Date> m_attempts;
    QHash<QString, QUuid> m_revisions;
    QSet<QString> m_blocked;
    std::optional<QString> m_sessionID;
    bool m_active = false;
    bool m_networkAvailable = false;
    QUuid m_generation = QUuid::createUuid();
    std::optional<CancelToken> m_worker;
    std::shared_ptr<QPromise<void>> m_workerDone;
    std::optional<QUuid> m_workerID;
    QSet<QString> m_batchIDs;
    QTimer* m_timer = nullptr;

    // The application's inputs, when made by make().
    QPointer<NetWatch> m_net;
    PresenceSocket* m_socket = nullptr;
};

} // namespace qelt
