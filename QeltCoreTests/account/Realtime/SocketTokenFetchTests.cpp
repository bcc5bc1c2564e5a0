#include "Api/HangingKeychainFixture.h"
#include "RealtimeTestSupport.h"

#include "Realtime/APIClientSocketSessionSource.h"

using namespace qelt;
using namespace qelt::test;
using namespace std::chrono_literals;

namespace {

// The client's source, counting the token reads that have answered.
struct CountingSource final : SocketSessionSource {
    explicit CountingSource(APIClient& api) : inner(api) {}
    std::optional<APIRequestSession> currentSession() const override { return inner.currentSession(); }
    QCoro::Task<std::optional<QString>> currentAccessToken() const override
    {
        ++asked;
        if (onAsked)
            onAsked(asked);
        auto fetching = inner.currentAccessToken();
        std::optional<QString> token = co_await std::move(fetching);
        ++answered;
        co_return token;
    }
    APIClientSocketSessionSource inner;
    mutable int answered = 0;
    mutable int asked = 0;
    std::function<void(int asked)> onAsked;
};

const SocketClientInfo info{QStringLiteral("macos"), QStringLiteral("1.2.3"), QStringLiteral("45")};

// Each case runs twice: left alone, and with a disconnect while the token is fetched,
// which wins over whatever the fetch would have led to.
struct Meanwhile {
    const char* what;
    bool disconnect;
};
const Meanwhile leftAloneOrDisconnected[] = {{"left alone", false}, {"disconnected meanwhile", true}};

} // namespace

TEST_F(HangingKeychainTest, TheSocketsTokenReadNeverBlocksTheMainLoop)
{
    APIClientSocketSessionSource source(*client);
    expectEachAnswersWhileTheMainLoopRuns({
        {"token", [&] { return outcomeOf(source.currentAccessToken()); }, CallOutcome::none},
    });
}

// A connect fetches the token before it opens the link, and the main loop runs
// meanwhile; what happened to the service meanwhile is asked again after the fetch.
TEST_F(HangingKeychainTest, ASocketConnectAwaitsItsTokenAndAsksAgainAfter)
{
    const std::optional<QString> token = keychain.inner.read(TokenStore::Key::access);
    ASSERT_TRUE(token);
    for (const Meanwhile& row : leftAloneOrDisconnected) {
        // Left alone, it connects: the keychain gives no token in time, so the one
        // connectSocket was given is used.
        const bool connects = !row.disconnect;
        CountingSource source(*client);
        SocketService service(socketBase(*server), info, &source, fastTiming());
        bool loopRanFirst = false;
        QTimer::singleShot(0, [&] { loopRanFirst = source.answered == 0; });
        service.connectSocket(*token);
        if (row.disconnect)
            service.disconnectSocket();
        ASSERT_TRUE(waitUntil([&] { return source.answered == 1; })) << row.what;
        EXPECT_TRUE(loopRanFirst) << row.what << ": the main thread waited for the keychain";
        EXPECT_EQ(waitUntil([&] { return service.isConnected(); }, connects ? 15s : 600ms), connects) << row.what;
        service.disconnectSocket();
    }
}

// A refusal fetches the token too before it decides between a retry and "refused";
// a disconnect while it does so wins.
TEST_F(HangingKeychainTest, ADisconnectWhileARefusalFetchesItsTokenWins)
{
    const std::optional<QString> token = keychain.inner.read(TokenStore::Key::access);
    ASSERT_TRUE(token);
    for (const Meanwhile& row : leftAloneOrDisconnected) {
        const bool refused = !row.disconnect;
        realtime(*server, "POST", "refuse", {{"all", true}});
        CountingSource source(*client);
        SocketService service(socketBase(*server), info, &source, fastTiming());
        EventRecorder recorder(service);
        // The second fetch is the refusal's.
        source.onAsked = [&](int asked) {
            if (asked == 2 && row.disconnect)
                service.disconnectSocket();
        };
        service.connectSocket(*token);
        ASSERT_TRUE(waitUntil([&] { return source.answered == 2; })) << row.what;
        EXPECT_EQ(service.authRefused(), refused) << row.what;
        EXPECT_EQ(recorder.count(SocketEvent::refused), refused ? 1 : 0) << row.what;
        EXPECT_FALSE(service.isConnected()) << row.what;
        service.disconnectSocket();
        realtime(*server, "POST", "refuse", {{"off", true}});
    }
}
