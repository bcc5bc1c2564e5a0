// The newest page's one retry after a passing failure and its one fresh attempt
// after a superseded save, and the header's loading after both were superseded.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatHistoryWindow076.h"

#include "Api/APIError.h"

namespace qelt::test {
namespace {

class RoomLatestTest : public SignedInRoomTest {
protected:
    void SetUp() override
    {
        SignedInRoomTest::SetUp();
        seed(3, t0);
    }
    const QString pagePath = QStringLiteral("/api/chats/c1/messages");
};

TEST(ChatRoomLatestRules, PassingFailuresAreBusyServersAndLostConnections)
{
    const auto of = [](auto error) { return ChatRoomWindow::isTransientFailure(std::make_exception_ptr(error)); };
    for (qint64 status : {500, 502, 503, 504})
        EXPECT_TRUE(of(APIError::http(status, JSONValue(nullptr)))) << status;
    for (qint64 status : {501, 400, 404, 408, 429})
        EXPECT_FALSE(of(APIError::http(status, JSONValue(nullptr)))) << status;
    for (qint64 code : {-1001, -1003, -1004, -1005, -1006, -1009})
        EXPECT_TRUE(of(APIError::transport(code, QString()))) << code;
    for (qint64 code : {-999, -1002, -1011, -1200})
        EXPECT_FALSE(of(APIError::transport(code, QString()))) << code;
    EXPECT_FALSE(of(APIError::keychainLocked()));
    EXPECT_FALSE(of(CancellationError()));
    EXPECT_FALSE(of(std::runtime_error("disk")));
    EXPECT_FALSE(ChatRoomWindow::isTransientFailure(nullptr));
}

TEST_F(RoomLatestTest, ANotImplementedAnswerIsNotAskedAgain)
{
    server->force(pagePath, answer(501, messageBody("нет")));
    test::TestRoom& room = makeModel();
    runTask(room.load());
    runTask(room.settle());
    EXPECT_EQ(requestCount(pagePath), 1);
    EXPECT_EQ(clock.pending(), 0);
}

TEST_F(RoomLatestTest, ClosingDuringThePauseSendsNoSecondRequest)
{
    server->force(pagePath, answer(503, messageBody("занято")));
    test::TestRoom& room = makeModel();
    auto loading = room.load();
    ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
    room.close();
    clock.advance(0.25);
    runTask(std::move(loading));
    runTask(room.settle());
    EXPECT_EQ(requestCount(pagePath), 1);
    EXPECT_TRUE(room.messages().empty());
}

// The sign-in's user changes before the client's tokens go, so only the room can tell.
TEST_F(RoomLatestTest, AnAccountChangeBeforeOrDuringThePauseSendsNoSecondRequest)
{
    for (const bool duringPause : {false, true}) {
        SCOPED_TRACE(duringPause ? "during the pause" : "before the pause");
        signedIn = QStringLiteral("u1");
        server->force(pagePath, answer(503, messageBody("занято"), 300));
        const int before = requestCount(pagePath);
        test::TestRoom& room = makeModel();
        auto loading = room.load();
        ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == before + 1; }));
        if (duringPause) {
            ASSERT_TRUE(waitUntil([&] { return clock.pending() == 1; }));
        }
        signedIn = QStringLiteral("u3");
        // A pause that was started anyway ends here.
        waitUntil([&] { return clock.pending() == 1; }, std::chrono::milliseconds(800));
        clock.advance(0.25);
        runTask(std::move(loading));
        runTask(room.settle());
        EXPECT_EQ(requestCount(pagePath), before + 1);
        room.close();
    }
}

TEST_F(RoomLatestTest, APageSupersededByAnotherClaimIsFetchedOnceMoreUnderAFreshOne)
{
    // The first instance's page is held while a second instance claims and stores the window.
    server->control("POST", QStringLiteral("/api/__room/delay"),
                    QJsonObject{{"path", pagePath}, {"method", "GET"}, {"ms", 600}, {"times", 1}});
    test::TestRoom& first = makeModel();
    auto loading = first.load();
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 1; }));
    test::TestRoom& second = makeModel();
    runTask(second.load());
    ASSERT_EQ(second.messages().size(), 3u);
    ASSERT_EQ(requestCount(pagePath), 2);
    runTask(std::move(loading));
    EXPECT_EQ(requestCount(pagePath), 3);
    EXPECT_EQ(first.messages().size(), 3u);
    EXPECT_FALSE(first.loadingLatest());
    // Their follow-up requests end before the client goes.
    runTask(first.settle());
    runTask(second.settle());
}

TEST_F(RoomLatestTest, AnOpeningWhoseBothPagesLoseTheirClaimsStillLoadsTheHeader)
{
    // Each page of the first instance is held while another instance claims and stores the window.
    delay(pagePath, 1000);
    test::TestRoom& first = makeModel();
    first.open();
    auto loading = first.load();
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 1; }));
    runTask(makeModel().load());
    delay(pagePath, 1000);
    ASSERT_TRUE(waitUntil([&] { return requestCount(pagePath) == 3; }));
    runTask(makeModel().load());
    ASSERT_EQ(requestCount(pagePath), 4);
    runTask(std::move(loading));
    runTask(first.settle());
    EXPECT_EQ(requestCount(pagePath), 4) << "the second loss is final";
    // The window the newer claim stored shows; the header is still this room's to fill.
    EXPECT_EQ(first.messages().size(), 3u);
    EXPECT_FALSE(first.loadingLatest());
    EXPECT_TRUE(first.peerPresence().has_value());
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/u2/presence")), 3);
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c1/pins")), 3);
    for (const auto& model : models)
        runTask(model->settle());
    first.close();
}

TEST_F(RoomLatestTest, AnOpeningWhosePageIsClaimedAwayAfterItsSaveStillLoadsTheHeader)
{
    test::TestRoom& room = makeModel();
    room.open();
    // Another claim of the window lands between the page's save and its completion.
    const qint64 generation = runTask(store->sessionGeneration());
    std::optional<QCoro::Task<std::optional<HistoryLatestTicket076>>> claim;
    QObject::connect(&room, &ChatRoomModel::committedMedia090, &room, [&] {
        if (!claim)
            claim.emplace(store->history().beginVisibleWindow076(QStringLiteral("c1"), generation));
    });
    runTask(room.load());
    ASSERT_TRUE(claim);
    ASSERT_TRUE(runTask(std::move(*claim)));
    runTask(room.settle());
    EXPECT_EQ(room.messages().size(), 3u);
    EXPECT_FALSE(room.loadingLatest());
    EXPECT_TRUE(room.peerPresence().has_value());
    EXPECT_EQ(requestCount(QStringLiteral("/api/users/u2/presence")), 1);
    EXPECT_EQ(requestCount(QStringLiteral("/api/chats/c1/pins")), 1);
    room.close();
}

} // namespace
} // namespace qelt::test
