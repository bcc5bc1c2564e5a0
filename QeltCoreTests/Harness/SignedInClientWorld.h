#pragma once
// A benchmark's world: its Qt application object, the fake server, and an API client
// signed in there as "u1" over in-memory settings and keychain with a private disk cache.

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace qelt::test {

struct SignedInClientWorld {
    int argc = 1;
    char name[16] = "bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir folder;
    TestServer server;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache{folder.filePath(QStringLiteral("cache_json"))};
    std::unique_ptr<APIClient> client;
    QString access;

    SignedInClientWorld()
    {
        const auto pair = server.issueTokens(QStringLiteral("u1"));
        access = pair.first;
        tokens.save(pair.first, pair.second);
        cache.setUser(QStringLiteral("u1"));
        client = std::make_unique<APIClient>(server.baseURL(), tokens, nullptr, cache);
        runTask(client->didSaveTokens(access));
    }
};

} // namespace qelt::test
