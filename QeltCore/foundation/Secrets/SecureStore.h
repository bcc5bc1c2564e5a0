#pragma once
// The string key-value store of secrets: the keychain in production, memory in tests.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <optional>

namespace qelt {

// The class a secret is kept in. An absent class stands for an item that does not
// exist or whose class is neither of these.
enum class KeychainAccessibility {
    whenUnlocked,     // readable only while the device is unlocked
    afterFirstUnlock, // readable after the first unlock since start-up, also while locked later
};

inline constexpr std::array<KeychainAccessibility, 2> allKeychainAccessibilities{
    KeychainAccessibility::whenUnlocked, KeychainAccessibility::afterFirstUnlock};

// Every operation can throw KeychainError; a key without an item is not a failure.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The value stored under the key, or nullopt when there is none.
    virtual std::optional<QString> read(const QString& key) = 0;
    // The values of those keys that have one, as read() answers them; a store that
    // can read several items in one pass does.
    virtual QHash<QString, QString> readAll(const QStringList& keys)
    {
        QHash<QString, QString> values;
        for (const QString& key : keys) {
            if (std::optional<QString> value = read(key))
                values.insert(key, std::move(*value));
        }
        return values;
    }
    // Stores the value with the given class, replacing any earlier value.
    virtual void write(const QString& key, const QString& value, KeychainAccessibility accessibility) = 0;
    // Removes the key; removing a key that does not exist succeeds.
    virtual void remove(const QString& key) = 0;
    // The class of the key's item, nullopt when there is no item or no known class.
    virtual std::optional<KeychainAccessibility> accessibility(const QString& key) = 0;

protected:
    SecureStore() = default;
    SecureStore(const SecureStore&) = default;
    SecureStore& operator=(const SecureStore&) = default;
};

} // namespace qelt
