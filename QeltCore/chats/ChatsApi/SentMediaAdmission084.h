#pragma once
// The guard handed out with each sent local file: the receiver prepares its media
// cache entry first and publishes it only while the send still belongs to the
// signed-in account and the database holds the server's copy of the message.

#include "Api/APIRequestSession.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace qelt {

struct SentMediaAdmission084 {
    using Publish = std::function<void()>;

    APIRequestSession originalSession;
    // Runs the publish action when still admitted and says whether it ran; may throw.
    // It waits for the database: never call it on the main thread.
    std::function<bool(const Publish&)> admit;
    // The same for the main thread, which awaits the database instead.
    std::function<QCoro::Task<bool>(Publish)> admitAwaited;

    // The action runs with the token store's identity lock held and a database read
    // open: it must be short and use neither. False, without running it, when the
    // admission fails for any reason. Off the main thread only.
    bool publishPrepared(const Publish& action) const;
    // The same, awaited, for receivers on the main thread.
    QCoro::Task<bool> publishPreparedAwaited(Publish action) const;
};

} // namespace qelt
