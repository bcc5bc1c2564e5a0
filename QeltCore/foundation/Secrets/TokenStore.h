#pragma once
// The signed-in identity of the device: the access and refresh tokens and the cached
// user in the secure store, the "flutter.had_session" preference, and the identity
// revision that tells work started under one sign-in that the identity has moved on.
//
// The pair changes together, also across a crash: a save first writes the new pair to
// a pending item, then the two tokens, then removes the pending item. Every read
// reconciles: a pending pair whose save was cut short (the tokens are the old pair, or
// partly the new one) wins; a pending item that no longer fits the tokens (they were
// written since, by anybody) is stale and counts for nothing. load() also finishes
// such a save. The token items keep their names and format, so the previous
// application generation still reads them.
//
// All keychain work runs on the keychain queue (Secrets/KeychainQueue.h), in the order
// the calls were made. The awaited forms (load, saveAsync, clearAsync, ...) are for the
// GUI thread and never block it; the others wait for the queue and are for worker
// threads and for stores in memory.
//
// A sign-in or sign-out moves the revision at once, so from then on no commit starts
// and every check of the old revision fails. Its keychain work is handed on only once
// the commit leases alive at that moment have ended (a result of the old sign-in being
// written), and so is every keychain job asked after it; nobody waits for that but the
// caller of a blocking form. The identity lock guards only this bookkeeping and is
// never held while anything waits.

#include "Secrets/AuthCommit.h"
#include "Secrets/KeychainQueue.h"
#include "Secrets/SecureStore.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qelt {

class LocalSettings;

class TokenStore {
public:
    // The secure-store keys; every item is written afterFirstUnlock.
    struct Key {
        static inline const QString access = QStringLiteral("access_token");
        static inline const QString refresh = QStringLiteral("refresh_token");
        static inline const QString user = QStringLiteral("user_profile");
        // The pair of a save under way; absent between saves.
        static inline const QString pending = QStringLiteral("token_pair_pending");
    };

    // What load() answers: the reconciled pair and the cached user.
    struct StoredIdentity {
        std::optional<QString> access;
        std::optional<QString> refresh;
        std::optional<QString> userJSON;
        friend bool operator==(const StoredIdentity&, const StoredIdentity&) = default;
    };

    // Both must outlive the store. The revision starts at 0 on every launch.
    TokenStore(SecureStore& keychain, LocalSettings& settings);
    // Keychain work of this store that has not started yet is dropped; a job that runs
    // is waited for, since it uses the secure store.
    ~TokenStore();
    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    // Reads without the identity lock; the secure store's errors are thrown unchanged.
    std::optional<QString> accessToken() const;
    std::optional<QString> refreshToken() const;
    std::optional<QString> cachedUserJSON() const;

    // MARK: Awaited forms, for the GUI thread. They throw what the blocking forms throw,
    // and KeychainError::locked when the keychain does not answer in time.

    // The three items in one job, the pair reconciled; finishes a save cut short.
    QCoro::Task<StoredIdentity> load();
    QCoro::Task<void> saveAsync(QString access, QString refresh);
    QCoro::Task<bool> saveAsync(QString access, QString refresh, quint64 ifRevision);
    // Never fail; the revision moves at once, the items go in the background even when
    // the wait ends early.
    QCoro::Task<void> clearAsync();
    QCoro::Task<bool> clearAsync(quint64 ifRevision);
    // Queued without waiting; a failure is logged.
    void saveUserJSONLater(QString json);
    QCoro::Task<void> migrateAccessibilityAsync();

    // How long a keychain job may take before the wait ends with `locked`.
    void setKeychainTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Never waits: the revision as of the last save or clear asked.
    quint64 identityRevision() const;
    bool hadSession() const;

    // A new identity (sign-in). The revision moves by one before anything is written,
    // so it has moved even when the save then fails. The two tokens change together or
    // not at all: when a write fails the old pair is put back, and the error is thrown.
    void save(const QString& access, const QString& refresh);
    // Fresh tokens of the same identity (refresh): written only while the revision is
    // still the given one, and the revision stays. True when saved. The pair changes
    // together or not at all, as above.
    bool save(const QString& access, const QString& refresh, quint64 ifRevision);

    // One item only; no lock, no revision or preference change.
    void setAccess(const QString& access);
    void saveUserJSON(const QString& json);

    // Removes the identity; never fails (failed deletes are ignored), moves the revision.
    void clear();
    // The same, only while the revision is the given one; true when cleared.
    bool clear(quint64 ifRevision);

    // Rewrites the three items afterFirstUnlock where their class differs, and sets
    // "flutter.had_session" when a token is found. Never throws.
    void migrateAccessibility() noexcept;

    // Holds the identity steady while a result of the sign-in with `revision` is
    // committed: answers a lease that keeps every later save and clear from reaching
    // the keychain (and their awaited forms from answering) until it is released, when
    // the revision is still current and no save or clear is waiting, then `check` holds,
    // then `isCancelled` (the caller's task; none means not cancelled) is false, in this
    // order; the two tests run with the lease already counted, so no save or clear asked
    // meanwhile reaches the keychain before the lease ends. Otherwise throws
    // CancellationError. There is no ambient task in C++, so the caller passes its
    // cancellation test. Leases never wait for each other. While the lease lives this
    // thread must not call a blocking save or clear, which would wait for the lease.
    std::shared_ptr<AuthCommitLease084> commitIfCurrent(quint64 revision,
                                                        const std::function<bool()>& check,
                                                        const std::function<bool()>& isCancelled = {});

private:
    // The revision and the order in which keychain work is handed on.
    struct TokenIdentityRevision {
        // A keychain job in the order asked. A move waits until no lease is alive; the
        // others wait only for the work asked before them.
        struct Step {
            bool isMove = false;
            quint64 moveTo = 0;
            // Hands the job to the keychain queue; never blocks. Empty: nothing to queue.
            std::function<void()> hand;
        };

        // What everybody reads; written only under the lock, when a move is asked.
        std::atomic<quint64> value{0};
        std::mutex lock;
        // The revision whose keychain work has been handed on; behind `value` while a
        // move waits for the leases.
        quint64 applied = 0;
        int leases = 0;
        std::deque<Step> waiting;

        void sequenceLocked(Step step);
        void handOnLocked();
        void release();
    };
    // How a job is ordered: behind the work asked before it, and for a move also behind
    // the leases alive now.
    struct Order {
        bool isMove = false;
        quint64 moveTo = 0;
    };

    struct Pair {
        std::optional<QString> access;
        std::optional<QString> refresh;
        // A sign-out was cut short: the cached user is gone too.
        bool signedOut = false;
    };

    // The blocking clear, only while the revision is the given one when there is one.
    bool clearIf(std::optional<quint64> ifRevision);

    // Keychain jobs, run on the keychain thread.
    Pair readPair() const;
    StoredIdentity loadIdentity();
    // Writes the pair, putting the old pair back when a write fails.
    void writePair(const QString& access, const QString& refresh);
    // Deletes the three items; never fails.
    void removeItems();
    // Answers whether a token was found.
    bool migrateItems();
    // The cached user as this store last read or wrote it in the keychain; nullopt when not
    // known (a delete or a failed write since). A save of the same text is not written again:
    // each start saves the user it was given, mostly the one it read.
    void keepUser(std::optional<QString> json);
    bool userKept(const QString& json) const;

    // Whether the store still exists, for its queued jobs, and how many of them run.
    struct Life {
        std::mutex lock;
        std::condition_variable idle;
        bool gone = false;
        int running = 0;
    };
    // The job, dropped (CancellationError) once the store is gone.
    template<typename F>
    auto guarded(F job) const;
    KeychainQueue::Options options(bool mustRun) const;
    // Under the identity lock: the job in its order, as run() or start() would give it.
    template<typename F>
    auto runLocked(F job, Order order, bool mustRun = false) const;
    template<typename F>
    auto startLocked(F job, Order order, bool mustRun = false) const;
    // Takes the lock, orders the job behind the work asked before it, and waits for it.
    template<typename F>
    auto blockingRun(F job) const;
    // A move of the revision to the next one, asked under the lock.
    Order moveLocked();

    // Shared with the leases, so a lease that outlives the store still ends safely.
    std::shared_ptr<TokenIdentityRevision> m_identity;
    SecureStore& m_keychain;
    LocalSettings& m_settings;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Life> m_life;
    mutable std::mutex m_keptUserLock;
    std::optional<QString> m_keptUser;
};

} // namespace qelt
