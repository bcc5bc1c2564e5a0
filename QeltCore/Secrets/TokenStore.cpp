/*
 * Keeps the access token, the refresh token and the cached user JSON in the secure store, and a
 * had-session flag in the settings. A revision number behind a shared lock tells one identity from
 * the next: an unconditional save and every clear that goes through raise it. Work begun under an
 * earlier number is then turned away by the conditional save, the conditional clear and
 * commitIfCurrent(). Plain reads, setAccess(), saveUserJSON() and the migration take no lock and
 * leave the number alone.
 */
#include "Secrets/TokenStore.h"

#include "Secrets/KeychainError.h"
#include "Settings/LocalSettings.h"

namespace qelt {

namespace {
constexpr auto tokenClass = KeychainAccessibility::afterFirstUnlock;
}

TokenStore::TokenStore(SecureStore& keychain, LocalSettings& settings)
    : m_identity(std::make_shared<TokenIdentityRevision>())
    , m_keychain(keychain)
    , m_settings(settings)
{
}

std::optional<QString> TokenStore::accessToken() const
{
    return m_keychain.read(Key::access);
}

std::optional<QString> TokenStore::refreshToken() const
{
    return m_keychain.read(Key::refresh);
}

std::optional<QString> TokenStore::cachedUserJSON() const
{
    return m_keychain.read(Key::user);
}

// Taken before slow work starts and handed back afterwards to save(), clear() or
// commitIfCurrent(), which compare it under the same lock.
quint64 TokenStore::identityRevision() const
{
    std::lock_guard guard(m_identity->lock);
    return m_identity->value;
}

bool TokenStore::hadSession() const
{
    return m_settings.hadSession();
}

// Called with the identity lock held. Both old values are read before the first write, since
// afterwards they could no longer be recovered.
void TokenStore::writePair(const QString& access, const QString& refresh)
{
    // The old pair, to put back when a write fails; nullopt when it could not be read.
    const auto previous = [this](const QString& key) -> std::optional<std::optional<QString>> {
        try {
            return m_keychain.read(key);
        } catch (...) {
            return std::nullopt;
        }
    };
    const auto previousAccess = previous(Key::access);
    const auto previousRefresh = previous(Key::refresh);
    try {
        m_keychain.write(Key::access, access, tokenClass);
        m_keychain.write(Key::refresh, refresh, tokenClass);
    } catch (...) {
        // A failed write may still have replaced its value, and a new token beside an
        // old one is a pair of two sign-ins. Put the old pair back, or remove a token
        // whose old value is unknown (best effort), and report the first failure.
        const auto restore = [this](const QString& key, const std::optional<std::optional<QString>>& value) {
            try {
                // The outer optional is empty when the read failed, the inner one when the key had
                // no value; both cases end in removal, and only a known old text is written back.
                if (value && *value)
                    m_keychain.write(key, **value, tokenClass);
                else
                    m_keychain.remove(key);
            } catch (...) {
            }
        };
        restore(Key::refresh, previousRefresh);
        restore(Key::access, previousAccess);
        throw;
    }
}

void TokenStore::save(const QString& access, const QString& refresh)
{
    std::lock_guard guard(m_identity->lock);
    // Raised before the write, so earlier work is refused even if writePair() throws. The session
    // flag is set only once both tokens are stored.
    ++m_identity->value;
    writePair(access, refresh);
    m_settings.setHadSession(true);
}

// Leaves the revision as it is: new tokens for the same identity do not turn away other work
// holding that number.
bool TokenStore::save(const QString& access, const QString& refresh, quint64 ifRevision)
{
    std::lock_guard guard(m_identity->lock);
    if (m_identity->value != ifRevision)
        return false;
    writePair(access, refresh);
    m_settings.setHadSession(true);
    return true;
}

void TokenStore::setAccess(const QString& access)
{
    m_keychain.write(Key::access, access, tokenClass);
}

void TokenStore::saveUserJSON(const QString& json)
{
    m_keychain.write(Key::user, json, tokenClass);
}

void TokenStore::clear()
{
    std::lock_guard guard(m_identity->lock);
    removeIdentity();
}

// A successful clear raises the revision, so with the number at 7 a first clear(7) succeeds and
// makes it 8, and a second clear(7) returns false.
bool TokenStore::clear(quint64 ifRevision)
{
    std::lock_guard guard(m_identity->lock);
    if (m_identity->value != ifRevision)
        return false;
    removeIdentity();
    return true;
}

// Called with the identity lock held. The flag goes to false even when a key could not be removed.
void TokenStore::removeIdentity()
{
    ++m_identity->value;
    for (const QString& key : {Key::access, Key::refresh, Key::user}) {
        try {
            m_keychain.remove(key);
        } catch (...) {
            // The next key is still tried; a clear never fails.
        }
    }
    m_settings.setHadSession(false);
}

void TokenStore::migrateAccessibility() noexcept
{
    for (const QString& key : {Key::access, Key::refresh, Key::user}) {
        try {
            const std::optional<QString> value = m_keychain.read(key);
            if (!value)
                continue;
            std::optional<KeychainAccessibility> current;
            try {
                current = m_keychain.accessibility(key);
            } catch (...) {
                // An unknown class is rewritten.
            }
            // An empty `current`, whether the class was unknown or its lookup threw, also differs
            // from tokenClass and leads to a rewrite.
            if (current != tokenClass)
                m_keychain.write(key, *value, tokenClass);
        } catch (...) {
        }
    }
    try {
        std::optional<QString> token;
        try {
            token = m_keychain.read(Key::access);
        } catch (...) {
        }
        // Tried also when reading the access token threw, so either token is enough to set the
        // flag. Finding none leaves the flag unchanged.
        if (!token)
            token = m_keychain.read(Key::refresh);
        if (token)
            m_settings.setHadSession(true);
    } catch (...) {
    }
}

// Returns with the identity lock still held by the lease, so saves and clears on other threads
// wait until it is let go. `check` must not be empty and runs under the lock, only if the revision
// matches; `isCancelled` may be empty.
std::shared_ptr<AuthCommitLease084> TokenStore::commitIfCurrent(quint64 revision,
                                                                const std::function<bool()>& check,
                                                                const std::function<bool()>& isCancelled)
{
    std::unique_lock guard(m_identity->lock);
    const bool current = m_identity->value == revision && check() && !(isCancelled && isCancelled());
    if (!current)
        throw CancellationError();
    // The callback holds its own share of m_identity, so the lock outlives this store if the lease
    // does. The guard lets go only after the lease exists: if creating it throws, the guard still
    // unlocks.
    auto lease = std::make_shared<AuthCommitLease084>([identity = m_identity] { identity->lock.unlock(); });
    guard.release();
    return lease;
}

} // namespace qelt
