#pragma once
// The published set of users the signed-in user has blocked, as the presence store
// reads it. The block list store adopts it; tests give a fake.

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>

namespace qelt {

class BlockListSource {
public:
    virtual ~BlockListSource() = default;
    // Calls the handler with the current set at once, then on the main thread with
    // every change, until the connection is disconnected or the context destroyed.
    virtual QMetaObject::Connection subscribeIDs(QObject* context,
                                                 std::function<void(const QSet<QString>&)> handler) = 0;
};

} // namespace qelt
