#include "MessageInfo/MessageInfoStore.h"

#include "Api/APIError.h"
#include "Harness/TestTask.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QFuture>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace qelt;
using namespace qelt::test;

namespace {

// Events come only through the router's route().
class NoEvents final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

Date at(const char* iso) { return *JSONValue::parseISODate(QString::fromLatin1(iso)); }

const JSONValue& emptyBody()
{
    static const JSONValue body = JSONValue::fromData("{}");
    return body;
}

// Out of line: inlined, GCC 12 warns of an uninitialised copy in the error's body.
[[gnu::noinline]] APIError httpError(qint64 status) { return APIError::http(status, emptyBody()); }
APIError notFound() { return httpError(404); }

class MessageInfoStoreTest : public ::testing::Test {
protected:
    // What the next request answers: a value, or an error to throw.
    std::function<MessageInfo()> info = [] { return MessageInfo::fromJSON(JSONValue::fromData(R"({"members": []})")); };
    std::function<ChatReadState()> readState = [] { return ChatReadState{}; };
    int infoCalls = 0;
    int readCalls = 0;
    // The reloads' sleeps, released by the test.
    std::deque<std::shared_ptr<QPromise<void>>> sleeps;
    NoEvents source;
    SocketEventRouter router{source};

    std::unique_ptr<MessageInfoStore> store(bool direct)
    {
        MessageInfoStore::Requests requests;
        requests.info = [this](QString, QString) -> QCoro::Task<MessageInfo> {
            ++infoCalls;
            co_return info();
        };
        requests.readState = [this](QString) -> QCoro::Task<ChatReadState> {
            ++readCalls;
            co_return readState();
        };
        ChatMessage message;
        message.id = QStringLiteral("m1");
        message.chatId = QStringLiteral("c1");
        message.createdAt = at("2024-03-10T09:00:00Z");
        auto sleep = [this](std::chrono::milliseconds) -> QCoro::Task<void> {
            auto gate = std::make_shared<QPromise<void>>();
            gate->start();
            sleeps.push_back(gate);
            QFuture<void> future = gate->future();
            co_await future;
        };
        return std::make_unique<MessageInfoStore>(requests, message, direct, QStringLiteral("Борис"), std::nullopt,
                                                  &router, MessageInfoStore::defaultReloadDelay, sleep);
    }
    void event(const char* name, const char* data) { router.route(SocketEvent{QString::fromLatin1(name), JSONValue::fromData(data), {}}); }
    void wake()
    {
        ASSERT_FALSE(sleeps.empty());
        auto gate = sleeps.front();
        sleeps.pop_front();
        gate->finish();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(MessageInfoStoreTest, TheFirstLoadShowsTheAnswerAnApproximationOrTheFailure)
{
    struct Case {
        const char* name;
        bool direct;
        std::function<MessageInfo()> info;
        std::function<ChatReadState()> readState;
        bool shown, exact, failed;
        std::size_t readMembers, members;
    };
    const auto answer = [] {
        return MessageInfo::fromJSON(JSONValue::fromData(
            R"({"members": [{"userId": "u2", "readAt": "2024-03-10T10:00:00Z"}]})"));
    };
    const auto readAfter = [] { return ChatReadState{std::nullopt, at("2024-03-10T10:00:00Z")}; };
    const std::vector<Case> cases{
        {"the server's answer", false, answer, readAfter, true, true, false, 1, 1},
        {"no answer for a one-to-one chat", true, [] () -> MessageInfo { throw notFound(); }, readAfter, true, false, false, 1, 1},
        {"no answer for a group", false, [] () -> MessageInfo { throw notFound(); }, readAfter, true, false, false, 0, 0},
        {"no answer and no read state", true, [] () -> MessageInfo { throw notFound(); },
         [] () -> ChatReadState { throw APIError::transport(-1, QStringLiteral("down")); }, false, false, true, 0, 0},
        {"no connection", true, [] () -> MessageInfo { throw APIError::transport(-1, QStringLiteral("down")); }, readAfter,
         false, false, true, 0, 0},
        {"a server error", true, [] () -> MessageInfo { throw httpError(500); }, readAfter, false, false,
         true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        info = c.info;
        readState = c.readState;
        auto s = store(c.direct);
        runTask(s->load());
        ASSERT_EQ(s->info().has_value(), c.shown);
        EXPECT_EQ(s->failed(), c.failed);
        if (c.shown) {
            EXPECT_EQ(s->info()->exact, c.exact);
            EXPECT_EQ(s->info()->members.size(), c.members);
            EXPECT_EQ(s->info()->read().size(), c.readMembers);
        }
    }
}

TEST_F(MessageInfoStoreTest, AFailedReloadKeepsWhatIsShown)
{
    auto s = store(true);
    info = [] {
        return MessageInfo::fromJSON(
            JSONValue::fromData(R"({"direct": true, "members": [{"userId": "u2", "readAt": "2024-03-10T10:00:00Z"}]})"));
    };
    runTask(s->load());
    const std::optional<MessageInfo> shown = s->info();
    ASSERT_TRUE(shown);

    info = [] () -> MessageInfo { throw APIError::transport(-1, QStringLiteral("down")); };
    runTask(s->load());
    EXPECT_EQ(s->info(), shown);
    EXPECT_FALSE(s->failed());

    // The server no longer answers per member and the read state fails too: the value
    // without times replaces the shown one.
    info = [] () -> MessageInfo { throw notFound(); };
    readState = [] () -> ChatReadState { throw APIError::transport(-1, QStringLiteral("down")); };
    runTask(s->load());
    ASSERT_TRUE(s->info());
    EXPECT_FALSE(s->info()->exact);
    EXPECT_EQ(s->info()->pending().size(), 1u);
    EXPECT_FALSE(s->failed());

    // From a failure, a later success shows the value.
    auto fresh = store(true);
    runTask(fresh->load());
    EXPECT_TRUE(fresh->failed());
    info = [] { return MessageInfo::fromJSON(JSONValue::fromData(R"({"members": []})")); };
    runTask(fresh->load());
    EXPECT_TRUE(fresh->info());
    EXPECT_FALSE(fresh->failed());
}

TEST_F(MessageInfoStoreTest, ABurstOfReadEventsReloadsOnceUntilStopped)
{
    auto s = store(true);
    event("chat:read", R"({"chatId": "c1", "userId": "u2"})");
    event("chat:read", R"({"chatId": "c1", "userId": "u3"})");
    event("chat:read", R"({"chatId": "c1"})");
    EXPECT_EQ(sleeps.size(), 1u);
    // Another chat, no chat, another event: nothing more.
    event("chat:read", R"({"chatId": "c2"})");
    event("chat:read", R"({"userId": "u2"})");
    event("message:new", R"({"chatId": "c1", "id": "m9"})");
    EXPECT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(infoCalls, 0);

    wake();
    EXPECT_EQ(infoCalls, 1);
    EXPECT_TRUE(s->info());
    EXPECT_FALSE(s->reloadPending());

    // An event after the reload began schedules the next one; stop() lets it find nothing to do.
    event("chat:read", R"({"chatId": "c1"})");
    ASSERT_EQ(sleeps.size(), 1u);
    s->stop();
    wake();
    EXPECT_EQ(infoCalls, 1);
    event("chat:read", R"({"chatId": "c1"})");
    EXPECT_TRUE(sleeps.empty());
    runTask(s->load()); // a direct load still works
    EXPECT_EQ(infoCalls, 2);
}

TEST_F(MessageInfoStoreTest, AStoreGoneWhileItsReloadSleepsAsksNothing)
{
    auto s = store(false);
    event("chat:read", R"({"chatId": "c1"})");
    ASSERT_EQ(sleeps.size(), 1u);
    s.reset();
    wake();
    EXPECT_EQ(infoCalls, 0);
}
