#pragma once
// The application's container over a server and a home folder, as the tests against
// the fake server build it.

#include "Services/AppServices.h"

#include "Realtime/NetWatch.h"
#include "Secrets/InMemorySecureStore.h"
#include "Settings/UserDefaults.h"

#include <optional>

namespace qelt::test {

// A network that never changes, so that only the test moves the connection.
struct QuietPath final : NetPathMonitor {
    void start(std::function<void(NetKind)>) override {}
};

// The container's options over a server's address ("http://host:port", without
// "/api") and a home folder; the caller keeps the stores and the watch alive.
inline AppServices::Options serverAppOptions(const QString& apiBase, const QString& homePath, UserDefaults& defaults,
                                             InMemorySecureStore& keychain, NetWatch& net)
{
    AppServices::Options options;
    options.defaults = &defaults;
    options.keychain = &keychain;
    options.apiBaseURL = apiBase;
    options.cacheRoot = std::optional<QString>(homePath + QStringLiteral("/json-cache"));
    options.databaseDirectory = homePath + QStringLiteral("/db");
    options.net = &net;
    options.retryPause = [](int) -> QCoro::Task<void> { co_return; };
    return options;
}

} // namespace qelt::test
