#pragma once
// A client whose requests a test answers (FakeExchange), signed in as u1, and a
// chats client over it; a handler may sign out between a request and its answer.

#include "Api/FakeExchange.h"

#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "ChatsApi/UploadProgress.h"
#include "Cache/JSONDiskCache.h"
#include "ChatsApi/ChatsAPI.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qelt::test {

class SearchFixture : public ::testing::Test {
protected:
    using Answer = std::function<APIResponse(const APIRequest& request)>;

    void SetUp() override
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            requests.push_back(request);
            if (answer)
                return answer(request);
            return APIResponse(404, QByteArray(R"({"message": "нет"})"));
        });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        chats = std::make_unique<ChatsAPI>(*client, progress);
        signIn(QStringLiteral("u1"));
    }
    void TearDown() override
    {
        chats.reset();
        client.reset();
        cache.reset();
    }

    void signIn(const QString& user)
    {
        tokens.save(QStringLiteral("a-") + user, QStringLiteral("r-") + user);
        cache->setUser(user);
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a-") + user)));
    }
    // As the account session does it; the client learns of it at its next check.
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
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<ChatsAPI> chats;
    Answer answer;
    std::vector<APIRequest> requests;
};

} // namespace qelt::test
