#pragma once
// What every search test runs over: an API client and a chats client with the keychain,
// settings and cache a session keeps, against an exchange the test answers or the
// fake server, and sign-ins and sign-outs as the account session does them.

#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace qelt::test {

class SearchClientFixture : public ::testing::Test {
protected:
    ~SearchClientFixture() override
    {
        chats.reset();
        client.reset();
        cache.reset();
    }

    // The clients over the exchange, or against the server at the address.
    void makeClient(std::shared_ptr<const HTTPExchangePort> exchange)
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        client = std::make_unique<APIClient>(std::move(exchange), tokens, *cache);
        chats = std::make_unique<ChatsAPI>(*client, progress);
    }
    void makeClient(const QUrl& base)
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        client = std::make_unique<APIClient>(base, tokens, nullptr, *cache);
        chats = std::make_unique<ChatsAPI>(*client, progress);
    }

    void signIn(const QString& user, const QString& access, const QString& refresh)
    {
        tokens.save(access, refresh);
        cache->setUser(user);
        EXPECT_TRUE(runTask(client->didSaveTokens(access)));
    }
    // The client learns of it at its next check.
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
    }
    static APIResponse json(int status, const QByteArray& body) { return APIResponse(status, body); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    UploadProgress progress;
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<ChatsAPI> chats;
};

} // namespace qelt::test
