/*
 * Keeps items in a hash and lets the two lock flags and an item's class decide who gets through.
 * Each public method holds m_lock to its end, so a check and the access it guards see the same
 * state. Reads and removals go through checkAccess, while write judges by the class it is given.
 */
#include "Secrets/InMemorySecureStore.h"

#include "Secrets/KeychainError.h"

namespace qelt {

void InMemorySecureStore::checkAccess(const QString& key) const
{
    if (!m_locked)
        return;
    if (m_beforeFirstUnlock)
        throw KeychainError::locked();
    // A missing key passes, so after first unlock a locked read answers nullopt instead of
    // throwing.
    const auto it = m_items.constFind(key);
    if (it != m_items.cend() && it->accessibility == KeychainAccessibility::whenUnlocked)
        throw KeychainError::locked();
}

std::optional<QString> InMemorySecureStore::read(const QString& key)
{
    std::lock_guard guard(m_lock);
    checkAccess(key);
    const auto it = m_items.constFind(key);
    if (it == m_items.cend())
        return std::nullopt;
    return it->value;
}

void InMemorySecureStore::write(const QString& key, const QString& value, KeychainAccessibility accessibility)
{
    std::lock_guard guard(m_lock);
    // Only the requested class counts, not the class of an existing item.
    if (m_locked && (accessibility == KeychainAccessibility::whenUnlocked || m_beforeFirstUnlock))
        throw KeychainError::locked();
    // Replaces value and class together: a locked afterFirstUnlock write over a whenUnlocked item
    // makes that key readable.
    m_items.insert(key, Item{value, accessibility});
}

void InMemorySecureStore::remove(const QString& key)
{
    std::lock_guard guard(m_lock);
    checkAccess(key);
    m_items.remove(key);
}

std::optional<KeychainAccessibility> InMemorySecureStore::accessibility(const QString& key)
{
    std::lock_guard guard(m_lock);
    checkAccess(key);
    const auto it = m_items.constFind(key);
    if (it == m_items.cend())
        return std::nullopt;
    return it->accessibility;
}

void InMemorySecureStore::setLocked(bool locked, bool beforeFirstUnlock)
{
    std::lock_guard guard(m_lock);
    m_locked = locked;
    // Has no effect while m_locked is false, as both checks require m_locked.
    m_beforeFirstUnlock = beforeFirstUnlock;
}

void InMemorySecureStore::seed(const QString& key, const QString& value, KeychainAccessibility accessibility)
{
    std::lock_guard guard(m_lock);
    m_items.insert(key, Item{value, accessibility});
}

} // namespace qelt
