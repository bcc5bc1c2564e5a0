#pragma once
// The signed-in identity of the device: the access and refresh tokens and the cached
// user in the secure store, the "flutter.had_session" preference, and the identity
// revision that tells work started under one sign-in that the identity has moved on.

#include "Secrets/AuthCommit.h"
#include "Secrets/SecureStore.h"

#include <QtCore/QString>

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
    };

    // Both must outlive the store. The revision starts at 0 on every launch.
    TokenStore(SecureStore& keychain, LocalSettings& settings);
    TokenStore(const TokenStore&) = delete;
    TokenStore& operator=(const TokenStore&) = delete;

    // Plain reads without the identity lock; the secure store's errors are thrown unchanged.
    std::optional<QString> accessToken() const;
    std::optional<QString> refreshToken() const;
    std::optional<QString> cachedUserJSON() const;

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

    // Writes the pair, putting the old pair back when a write fails. Caller holds the identity lock.
    void writePair(const QString& access, const QString& refresh);
    // Moves the revision, deletes the three items and the session flag. Caller holds the identity lock.
    void removeIdentity();

    // Shared with the leases, so a lease can never unlock a destroyed mutex.
    std::shared_ptr<TokenIdentityRevision> m_identity;
    SecureStore& m_keychain;
    LocalSettings& m_settings;
};

} // namespace qelt
