#pragma once
// A secure store in memory with a simulated device lock, so the keychain's lock
// behaviour can be reproduced without a keychain.

#include "Secrets/SecureStore.h"

#include <QtCore/QHash>

#include <mutex>

namespace qelt {

class InMemorySecureStore final : public SecureStore {
public:
    InMemorySecureStore() = default;
    InMemorySecureStore(const InMemorySecureStore&) = delete;
    InMemorySecureStore& operator=(const InMemorySecureStore&) = delete;

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& value, KeychainAccessibility accessibility) override;
    void remove(const QString& key) override;
    std::optional<KeychainAccessibility> accessibility(const QString& key) override;

    // Three states: unlocked (locked false), locked after first unlock (locked true,
    // beforeFirstUnlock false), locked before first unlock (both true).
    void setLocked(bool locked, bool beforeFirstUnlock);
    // Stores a value without any lock check.
    void seed(const QString& key, const QString& value, KeychainAccessibility accessibility);

private:
    struct Item {
        QString value;
        KeychainAccessibility accessibility;
    };
    void checkAccess(const QString& key) const; // caller holds m_lock

    mutable std::mutex m_lock;
    QHash<QString, Item> m_items;
    bool m_locked = false;
    bool m_beforeFirstUnlock = false;
};

} // namespace qelt
