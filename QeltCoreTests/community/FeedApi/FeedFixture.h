/*
 * Puts a real APIClient, FeedAPI and disk cache over a scripted exchange, with the tokens kept in
 * memory and the cache in a temporary folder. A request is first recorded in `sent`, then the
 * hooks run, and only then is its answer looked up, so a hook can still replace that answer.
 * Signing in and out changes the tokens and the cache's user together, which is what ends a cache
 * scope.
 */
#pragma once
// The feed's client over a port in place of the network, so that a sign-out or an
// invalidation can fall between a request and its answer. Answers are set per path;
// `beforeAnswer` runs once, between the next request and its answer.

#include "Api/FakeExchange.h"

#include "Harness/TestTask.h"

#include "Cache/JSONDiskCache.h"
#include "FeedApi/FeedAPI.h"
#include "FeedApi/FeedCacheRevision.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Support/Cancellation.h"
#include "Support/Error.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace qelt::test {


inline JSONValue json(const char* text)
{
    return JSONValue::fromData(QByteArray(text));
}

struct Sent {
    HTTPMethod method;
    QString path;
    QMap<QString, QString> query;
    std::optional<JSONValue> body;
};

class FeedTest : public ::testing::Test {
public:
    void SetUp() override
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            // Answered before the recording, so token refreshes never shift `sent.back()` or
            // `sent.size()`.
            if (request.path == u"/auth/refresh")
                return APIResponse(200, R"({"accessToken": "a2", "refreshToken": "r2"})");
            const auto* body = request.body.as<APIRequest::Body::JSON>();
            sent.push_back({request.method, request.path, request.query,
                            body ? std::optional<JSONValue>(body->value) : std::nullopt});
            // The hook is emptied before it is called, so requests it makes itself don't run it
            // again.
            if (beforeAnswer)
                std::exchange(beforeAnswer, {})();
            // Copied and erased before the call for the same reason; the copy also keeps the
            // function alive while it runs.
            if (const auto hook = during.find(request.path); hook != during.end()) {
                const std::function<void()> run = hook->second;
                during.erase(hook);
                run();
            }
            // A path without a set answer gets a 404, not a test failure.
            const auto it = answers.find(request.path);
            if (it == answers.end())
                return APIResponse(404, R"({"message": "нет"})");
            return APIResponse(it->second.first, it->second.second);
        });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        // A user of its own per test, so no registry entry of an earlier test's client applies.
        user = QUuid::createUuid().toString(QUuid::WithoutBraces);
        signIn();
        api = std::make_unique<FeedAPI>(*client);
    }
    void TearDown() override
    {
        // The client was built on a reference to the cache, so it goes first.
        client.reset();
        cache.reset();
    }
    void signIn()
    {
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        cache->setUser(user);
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
    }
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
    }
    void answer(const QString& path, int status, QByteArray body) { answers[path] = {status, std::move(body)}; }

    template<typename T>
    static std::exception_ptr failureOf(QCoro::Task<T> task)
    {
        // runTask() throws what the task threw; nullptr means that the task succeeded.
        try {
            runTask(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    static std::optional<APIError> apiErrorOf(const std::exception_ptr& e)
    {
        // Gives nullopt both for success and for any other exception, so a test may dereference
        // the result only where it expects an APIError.
        try {
            if (e)
                std::rethrow_exception(e);
        } catch (const APIError& error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }
    std::vector<QString> ids(const std::optional<std::vector<Post>>& posts)
    {
        std::vector<QString> out;
        // Nothing remembered and an empty page look the same here; tests that care compare the
        // optional itself.
        for (const Post& post : posts.value_or(std::vector<Post>{}))
            out.push_back(post.id);
        return out;
    }

    // Members are built in this order, and the settings and tokens take references to the ones
    // above them.
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<FeedAPI> api;
    QString user;
    std::map<QString, std::pair<int, QByteArray>> answers;
    std::vector<Sent> sent;
    std::function<void()> beforeAnswer;
    // Runs once, between the next request to the path and its answer.
    std::map<QString, std::function<void()>> during;
};


} // namespace qelt::test
