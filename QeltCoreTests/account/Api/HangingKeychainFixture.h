#pragma once
// A signed-in client whose keychain stops answering, and whose token broker holds no
// token, so every request has to read the keychain: the fixture for showing that what
// the GUI thread calls then never blocks its event loop.

#include "Api/ClientFixture.h"

#include "Secrets/CheckedSecureStore.h"
#include "Secrets/KeychainQueue.h"

#include <QtCore/QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <vector>

namespace qelt::test {

// An in-memory keychain that, once told to hang, answers nothing until it is opened.
class HangingKeychain final : public CheckedSecureStore {
public:
    void hang() { hanging = true; }
    void open()
    {
        hanging = false;
        if (!opened)
            gate.set_value();
        opened = true;
    }

    InMemorySecureStore inner;

private:
    InMemorySecureStore& target() override { return inner; }
    void before(Call, const QString&) override
    {
        if (hanging)
            released.wait();
    }

    std::atomic<bool> hanging{false};
    bool opened = false;
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
};

// What a call came to.
enum class CallOutcome { answered, none, keychainLocked, cancelled, otherFailure };

// Runs the call as a main-loop ticker fires and tells how it ended, and whether the
// ticker fired before it did: with a blocking keychain read it could not have.
struct MainLoopProbe {
    CallOutcome outcome = CallOutcome::otherFailure;
    bool loopRanMeanwhile = false;

    static MainLoopProbe run(const std::function<QCoro::Task<CallOutcome>()>& call)
    {
        QTimer ticker;
        int ticks = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(1);
        MainLoopProbe probe;
        runTask([&]() -> QCoro::Task<void> {
            try {
                probe.outcome = co_await call();
            } catch (const APIError& e) {
                probe.outcome = e == APIError::keychainLocked() ? CallOutcome::keychainLocked
                                                                : CallOutcome::otherFailure;
            } catch (const CancellationError&) {
                probe.outcome = CallOutcome::cancelled;
            } catch (...) {
                probe.outcome = CallOutcome::otherFailure;
            }
            probe.loopRanMeanwhile = ticks > 0;
        }());
        return probe;
    }
};

class HangingKeychainTest : public ::testing::Test {
protected:
    HangingKeychainTest()
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        client = std::make_unique<APIClient>(server->baseURL(), tokens, nullptr, *cache);
        // Signed in as the account session does it.
        const auto pair = server->issueTokens(QStringLiteral("u1"));
        tokens.save(pair.first, pair.second);
        cache->setUser(QStringLiteral("u1"));
        EXPECT_TRUE(runTask(client->didSaveTokens(pair.first)));
        // A broker that holds no token, as after a launch: the next token comes from the keychain.
        client = std::make_unique<APIClient>(server->baseURL(), tokens, nullptr, *cache);
        tokens.setKeychainTimeout(std::chrono::milliseconds(100));
        keychain.hang();
    }
    ~HangingKeychainTest() override
    {
        // The jobs still waiting for the keychain end before the store does.
        keychain.open();
        runTask(KeychainQueue::run([] {}));
        client.reset();
        cache.reset();
    }

    int requestCount(const QString& path) { return int(server->requests(path).size()); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    HangingKeychain keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<TestServer> server;
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
};

struct HangingKeychainRow {
    const char* what;
    std::function<QCoro::Task<CallOutcome>()> call;
    CallOutcome outcome;
};

inline void expectEachAnswersWhileTheMainLoopRuns(const std::vector<HangingKeychainRow>& rows)
{
    for (const HangingKeychainRow& row : rows) {
        const MainLoopProbe probe = MainLoopProbe::run(row.call);
        EXPECT_TRUE(probe.loopRanMeanwhile) << row.what << ": the main thread waited for the keychain";
        EXPECT_EQ(probe.outcome, row.outcome) << row.what;
    }
}

// A call that answers an optional: `none` when empty.
template<typename T>
QCoro::Task<CallOutcome> outcomeOf(QCoro::Task<std::optional<T>> task)
{
    const std::optional<T> value = co_await std::move(task);
    co_return value ? CallOutcome::answered : CallOutcome::none;
}

template<typename T>
QCoro::Task<CallOutcome> answeredBy(QCoro::Task<T> task)
{
    co_await std::move(task);
    co_return CallOutcome::answered;
}

} // namespace qelt::test
