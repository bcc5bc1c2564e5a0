#pragma once
// The base of the test keychains that hang, fail or die: each call is checked before
// it reaches an in-memory store (and a write once more after it stored). A check that
// throws fails the call; one that blocks holds it.

#include "Secrets/InMemorySecureStore.h"
#include "Secrets/SecureStore.h"

#include <QtCore/QString>

namespace qelt::test {

class CheckedSecureStore : public SecureStore {
public:
    enum class Call { read, write, remove, accessibility };

    std::optional<QString> read(const QString& key) final
    {
        before(Call::read, key);
        return target().read(key);
    }
    void write(const QString& key, const QString& value, KeychainAccessibility accessibility) final
    {
        before(Call::write, key);
        target().write(key, value, accessibility);
        afterWrite(key);
    }
    void remove(const QString& key) final
    {
        before(Call::remove, key);
        target().remove(key);
    }
    std::optional<KeychainAccessibility> accessibility(const QString& key) final
    {
        before(Call::accessibility, key);
        return target().accessibility(key);
    }

    static QString nameOf(Call call)
    {
        switch (call) {
        case Call::read:
            return QStringLiteral("read");
        case Call::write:
            return QStringLiteral("write");
        case Call::remove:
            return QStringLiteral("remove");
        case Call::accessibility:
            break;
        }
        return QStringLiteral("accessibility");
    }

protected:
    // The store the calls reach once checked.
    virtual InMemorySecureStore& target() = 0;
    virtual void before(Call call, const QString& key) = 0;
    virtual void afterWrite(const QString&) {}
};

} // namespace qelt::test
