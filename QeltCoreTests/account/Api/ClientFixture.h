#pragma once
// A client over the fake server with an in-memory keychain and preferences and a
// private disk cache folder; two seeded users, u1 and u2.

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Api/RuntimeSample071.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qelt::test {

// Every sample the client hands over.
class RecordingRuntime final : public RuntimeSampleRecorder071 {
public:
    struct Entry {
        RuntimeSample071 sample;
        std::optional<QString> owner;
        std::optional<quint64> revision;
    };
    void record(const RuntimeSample071& sample, const std::optional<QString>& owner,
                std::optional<quint64> revision) override
    {
        entries.push_back({sample, owner, revision});
    }
    std::vector<Entry> entries;
};

// The outcome of one task: its value or its failure.
template<typename T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr error;

    template<typename E>
    std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    bool cancelled() const { return errorAs<CancellationError>().has_value(); }
    // The status of an APIError.http failure.
    std::optional<qint64> httpStatus() const
    {
        const auto e = errorAs<APIError>();
        if (!e || !e->template as<APIError::Http>())
            return std::nullopt;
        return e->template as<APIError::Http>()->status;
    }
};

template<typename T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> out;
    try {
        out.value.emplace(co_await std::move(task));
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

// Awaits every task (all started already) and answers their outcomes in order.
template<typename T>
QCoro::Task<std::vector<Settled<T>>> settleAll(std::vector<QCoro::Task<Settled<T>>> tasks)
{
    std::vector<Settled<T>> out;
    for (auto& task : tasks)
        out.push_back(co_await std::move(task));
    co_return out;
}

class ClientTest : public ::testing::Test {
protected:
    // Over https when given the server's key and certificate.
    explicit ClientTest(std::optional<TestServer::TLS> tls = std::nullopt)
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed(), std::move(tls));
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        client = std::make_unique<APIClient>(server->baseURL(), tokens, nullptr, *cache);
    }
    ~ClientTest() override
    {
        client.reset();
        cache.reset();
    }

    // A sign-in as the account session makes it: tokens saved, cache user set, broker told.
    std::pair<QString, QString> signIn(const QString& user)
    {
        auto pair = server->issueTokens(user);
        tokens.save(pair.first, pair.second);
        cache->setUser(user);
        EXPECT_TRUE(runTask(client->didSaveTokens(pair.first)));
        return pair;
    }
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
        runTask(client->didClearTokens());
    }
    int requestCount(const QString& path) { return int(server->requests(path).size()); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<TestServer> server;
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
};

inline TestServer::Answer answer(int status, QByteArray body, int delayMs = 0, int times = 1)
{
    TestServer::Answer a;
    a.status = status;
    a.body = std::move(body);
    a.delayMs = delayMs;
    a.times = times;
    return a;
}

inline QByteArray messageBody(const char* message)
{
    return QByteArray(R"({"message": ")") + message + "\"}";
}

} // namespace qelt::test
