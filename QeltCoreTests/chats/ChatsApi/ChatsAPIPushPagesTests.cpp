#include "ChatsFixture.h"

using namespace qelt;
using namespace qelt::test;

namespace {

QByteArray page(int count, const QString& chatId = QStringLiteral("c1"), int repeatAt = -1, int swapAt = -1)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        const int at = i == swapAt ? i + 1 : (i == swapAt + 1 && swapAt >= 0 ? i - 1 : i);
        items.append(QJsonObject{{"id", QStringLiteral("m%1").arg(i == repeatAt ? 0 : i)},
                                 {"chatId", chatId},
                                 {"senderId", "u2"},
                                 {"text", "t"},
                                 {"createdAt", QStringLiteral("2026-12-01T10:00:%1.000Z").arg(at / 2, 2, 10, QLatin1Char('0'))}});
    }
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

class ChatsAPIPushPagesTest : public ChatsTest {
protected:
    ChatsAPIPushPagesTest() { alice->chats.frame.setPushMessageReaders076(std::make_shared<StrictReaders>()); }
    const QString path = QStringLiteral("/api/chats/c1/messages");
};

} // namespace

TEST_F(ChatsAPIPushPagesTest, AcceptsOnlyWellFormedPages)
{
    struct Case {
        QByteArray body;
        std::optional<size_t> size; // none: refused with 502
    };
    const std::vector<Case> cases{
        {"[]", 0},
        {page(40), 40},
        {page(41), std::nullopt},
        {page(3, QStringLiteral("c1"), 2), std::nullopt},          // a repeated id
        {page(4, QStringLiteral("c1"), -1, 1), std::nullopt},      // a later message before an earlier one
        {page(2, QStringLiteral("other")), std::nullopt},          // another chat
        {R"([{"id": "local_1", "chatId": "c1", "senderId": "u2"}])", std::nullopt},
        {R"({"messages": []})", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases) {
        server->force(path, TestServer::Answer(200, c.body));
        const auto result = attempt(alice->chats.messages.pushPage076(QStringLiteral("c1")));
        if (c.size) {
            ASSERT_TRUE(result.value) << c.body.left(80).toStdString();
            EXPECT_EQ(result.value->size(), *c.size);
        } else {
            EXPECT_EQ(httpStatus(result.error), 502) << c.body.left(80).toStdString();
            EXPECT_TRUE(apiError(result.error)->as<APIError::Http>()->body.isNull());
        }
    }
}

TEST_F(ChatsAPIPushPagesTest, RefusesBadIdsBeforeAnyRequestAndStaleAnswersAfterIt)
{
    EXPECT_EQ(httpStatus(attempt(alice->chats.messages.pushMessage076(QStringLiteral("a/b"), QStringLiteral("m1"), {})).error), 502);
    EXPECT_EQ(httpStatus(attempt(alice->chats.messages.pushPage076(QStringLiteral("a b"))).error), 502);
    EXPECT_TRUE(server->requests().isEmpty());

    server->force(QStringLiteral("/api/chats/c1/messages/m1"),
                  TestServer::Answer(200, R"({"id": "m1", "chatId": "c1", "senderId": "u2", "text": "x"})"));
    EXPECT_EQ(runTask(alice->chats.messages.pushMessage076(QStringLiteral("c1"), QStringLiteral("m1"), {})).text, QStringLiteral("x"));
    server->force(QStringLiteral("/api/chats/c1/messages/m1"),
                  TestServer::Answer(200, R"({"id": "m2", "chatId": "c1", "senderId": "u2"})"));
    EXPECT_EQ(httpStatus(attempt(alice->chats.messages.pushMessage076(QStringLiteral("c1"), QStringLiteral("m1"), {})).error), 502);

    // forgetUploads while the answer is on its way makes a valid page stale.
    server->force(path, TestServer::Answer(200, page(2), {}, 200));
    bool done = false;
    std::exception_ptr error;
    // The closure outlives the coroutine that reads its captures.
    const auto body = [&]() -> QCoro::Task<void> {
        try {
            co_await alice->chats.messages.pushPage076(QStringLiteral("c1"));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto task = body();
    alice->chats.frame.forgetUploads();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(isCancellation(error));

    // A scope that is not the session's.
    const JSONDiskCache::Scope other{QStringLiteral("u9"), 0};
    EXPECT_TRUE(isCancellation(attempt(alice->chats.messages.pushPage076(QStringLiteral("c1"), std::nullopt, other)).error));
}
