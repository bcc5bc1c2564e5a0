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
// threads and for stores in memory. The identity lock is never held while the keychain
// works: the revision moves and the job is queued under it, and the job runs later.

#include "Secrets/AuthCommit.h"
#include "Secrets/SecureStore.h"

#include <QtCore/QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <condition_variable>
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
    // committed: answers a lease that keeps the identity lock until it is released,
    // when the revision is still current, then `check` holds, then `isCancelled` (the
    // caller's task; none means not cancelled) is false, in this order, all under the
    // lock. Otherwise throws CancellationError. There is no ambient task in C++, so the
    // caller passes its cancellation test. While the lease lives this thread must not
    // call save, clear or identityRevision (the lock is not recursive), and the lease
    // must be released on the thread that acquired it.
    std::shared_ptr<AuthCommitLease084> commitIfCurrent(quint64 revision,
                                                        const std::function<bool()>& check,
                                                        const std::function<bool()>& isCancelled = {});

private:
    struct TokenIdentityRevision {
        std::mutex lock;
        quint64 value = 0;
    };

    struct Pair {
        std::optional<QString> access;
        std::optional<QString> refresh;
        // A sign-out was cut short: the cached user is gone too.
        bool signedOut = false;
    };

    // Keychain jobs, run on the keychain thread.
    Pair readPair() const;
    StoredIdentity loadIdentity();
    // Writes the pair, putting the old pair back when a write fails.
    void writePair(const QString& access, const QString& refresh);
    // Deletes the three items; never fails.
    void removeItems();
    // Answers whether a token was found.
    bool migrateItems();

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
    template<typename F>
    auto startJob(F job, bool mustRun = false) const;
    template<typename F>
    auto blockingRead(F job) const;

    // Shared with the leases, so a lease can never unlock a destroyed mutex.
    std::shared_ptr<TokenIdentityRevision> m_identity;
    SecureStore& m_keychain;
    LocalSettings& m_settings;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<Life> m_life;
};

} // namespace qelt
