/*
 * Runs community stores against scripted answers, with the client, the socket router and the
 * context built afresh for each test. A test fills the answer maps and perhaps a hook, starts a
 * store's work, runs the event loop, then reads the record of sent requests. The maps are
 * consulted when a request arrives, so an answer can be changed between two requests of one test.
 * SetUp builds the objects in order of dependence and TearDown releases them in reverse.
 */
#pragma once
// The community stores' client over a port in place of the network: answers per method
// and path, every request recorded, and a hook that runs between a request and its answer
// (a refresh landing, a sign-out). The account's context is made signed in.

#include "Api/FakeExchange.h"
#include "CommunityKit/CommunityKitFixture.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "CommunityKit/CommunityContext.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <map>

namespace qelt::test {

inline JSONValue json(const char* text) { return JSONValue::fromData(QByteArray(text)); }

// The two body fields come from different kinds of request body, and both stay nullopt for a
// request that has neither kind.
struct SentRequest {
    HTTPMethod method;
    QString path;
    QMap<QString, QString> query;
    std::optional<JSONValue> body;
    std::optional<QByteArray> data; // a raw body, as a multipart upload sends it
};

class CommunityTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Set before the test works with dates, so that local times do not depend on the machine's
        // zone.
        qputenv("TZ", "UTC");
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            // Answered before anything is recorded, so a token refresh never appears in sent and
            // cannot disturb a count of requests.
            if (request.path == u"/auth/refresh")
                return APIResponse(200, R"({"accessToken": "a2", "refreshToken": "r2"})");
            const auto* body = request.body.as<APIRequest::Body::JSON>();
            const auto* data = request.body.as<APIRequest::Body::Data>();
            sent.push_back({request.method, request.path, request.query,
                            body ? std::optional<JSONValue>(body->value) : std::nullopt,
                            data ? std::optional<QByteArray>(data->bytes) : std::nullopt});
            if (const auto hook = during.find(request.path); hook != during.end()) {
                // Copied out and erased before it runs. The hook therefore fires once, a request
                // it starts on the same path does not set it off again, and the running function
                // is not destroyed by the erase.
                const std::function<void()> run = hook->second;
                during.erase(hook);
                run();
            }
            // Looked up after the hook, so an answer set inside the hook applies to the very
            // request that it interrupted.
            if (const auto own = methodAnswers.find({int(request.method), request.path}); own != methodAnswers.end())
                return APIResponse(own->second.first, own->second.second);
            const auto it = answers.find(request.path);
            if (it == answers.end())
                return APIResponse(404, R"({"message": "Not found"})");
            return APIResponse(it->second.first, it->second.second);
        });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        user = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        cache->setUser(user);
        // The tokens and the cache's user are in place before the client is told of the sign-in.
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
        router = std::make_unique<SocketEventRouter>(socket);
        context = CommunityContext::make(*client, router.get());
    }
    void TearDown() override
    {
        context.reset();
        router.reset();
        client.reset();
        cache.reset();
    }
    // Clears the stored tokens and the cache's user without telling the client or the context,
    // which keep running. It can therefore be called from a hook while a request is on its way.
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
    }
    // The answer stays until it is replaced, so it serves repeated requests to the path, whatever
    // their method or query.
    void answer(const QString& path, int status, QByteArray body) { answers[path] = {status, std::move(body)}; }
    // The answer of one method on the path, before the path's own.
    void answer(HTTPMethod method, const QString& path, int status, QByteArray body)
    {
        methodAnswers[{int(method), path}] = {status, std::move(body)};
    }
    // Compares the path exactly and ignores the query. Without a method it counts requests of
    // every method.
    int sentTo(const QString& path, std::optional<HTTPMethod> method = std::nullopt) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const SentRequest& s) {
            return s.path == path && (!method || s.method == *method);
        }));
    }
    // Runs the task to its end and hands back what it threw. A null pointer means success, and the
    // task's value is dropped.
    template<typename T>
    static std::exception_ptr failureOf(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    // Gives nullopt for a null pointer and also for an exception other than APIError, so nullopt
    // alone does not prove success.
    static std::optional<qint64> statusOf(const std::exception_ptr& e)
    {
        try {
            if (e)
                std::rethrow_exception(e);
        } catch (const APIError& error) {
            return error.status();
        } catch (...) {
        }
        return std::nullopt;
    }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    // Built from keychain and settings, so both must stay declared above it, as defaults must
    // above settings.
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<APIClient> client;
    QString user;
    std::map<QString, std::pair<int, QByteArray>> answers;
    std::map<std::pair<int, QString>, std::pair<int, QByteArray>> methodAnswers;
    std::map<QString, std::function<void()>> during;
    std::vector<SentRequest> sent;
    PushedSocket socket;
    std::unique_ptr<SocketEventRouter> router;
    std::shared_ptr<CommunityContext> context;
};

} // namespace qelt::test
