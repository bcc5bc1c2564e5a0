/*
 * The tests drive StatusesStore against a test server through likes, deletes, refusals, a reset
 * and shares into chats. An action returns a task: most tests run it to its end at once, while the
 * timing tests hold it, change the session or tap again, and then run it. Outcomes are read from
 * the returned text, the store's items and the requests the server recorded. The sharing tests add
 * a chats client on top and compare the client ids in the server's chat log, which tells a
 * repeated send from a new one.
 */
#include "StatusesStore/StatusesFixture.h"

#include "ChatRoom/RecipientBatch.h"
#include "ChatsApi/ChatsAPI.h"

#include <QtCore/QJsonDocument>

#include <QtTest/QTest>

using namespace qelt;
using namespace qelt::test;

namespace {

class StatusActionsTest : public StatusesTest {
protected:
    // The server has to be seeded before the load, which is run to its end so that items() is
    // filled when this returns.
    void loadSeeded(const QJsonArray& statuses)
    {
        seedClassic(statuses);
        runTask(store->load());
    }
    // Gives a copy, so call it again after an action to see the new state. An unknown id yields a
    // default item instead of a failure, so a check on its fields does not prove that the item is
    // there.
    StatusItem held(const QString& id) const
    {
        for (const StatusItem& item : store->items()) {
            if (item.id == id)
                return item;
        }
        return {};
    }
};

TEST_F(StatusActionsTest, ALikeWaitsForTheServerAndASecondTapSendsNothing)
{
    loadSeeded(QJsonArray{classic("s1", "u2")});
    server->clearRequests();
    // The task is kept without being run, yet the id is already in flight on the next line: the
    // call marks it at once, and that mark is what stops a second tap.
    auto first = store->toggleLike(held("s1"));
    EXPECT_TRUE(store->likesInFlight().contains("s1"));
    EXPECT_FALSE(held("s1").likedByMe); // not optimistic
    // An ignored tap returns nullopt just as a successful like does. The result can't tell them
    // apart; the count of one request at the end does.
    EXPECT_EQ(runTask(store->toggleLike(held("s1"))), std::nullopt);
    EXPECT_EQ(runTask(std::move(first)), std::nullopt);
    EXPECT_TRUE(held("s1").likedByMe);
    EXPECT_EQ(held("s1").likes, 1);
    EXPECT_TRUE(store->likesInFlight().isEmpty());
    EXPECT_EQ(server->requests(QStringLiteral("/api/statuses/s1/like")).size(), 1);
}

TEST_F(StatusActionsTest, ALikeAnsweredAfterANewSignInIsNotApplied)
{
    loadSeeded(QJsonArray{classic("s1", "u2")});
    // This answer has to come after the sign-in below. If it came first, the like would belong to
    // the current session and its 9 likes would be applied.
    server->force(QStringLiteral("/api/statuses/s1/like"), TestServer::Answer(200, R"({"liked":true,"likes":9})", {}, 300));
    auto liking = store->toggleLike(held("s1"));
    signIn(QStringLiteral("u1"));
    // The server answers 200, but for a session that is gone, so the caller gets the network
    // failure text and the count stays at 0.
    EXPECT_EQ(runTask(std::move(liking)), "Не вышло: Ошибка сети. Проверьте подключение.");
    EXPECT_EQ(held("s1").likes, 0);
    // The mark has to go on the discarded path too, or later taps on s1 would be ignored as
    // repeats.
    EXPECT_TRUE(store->likesInFlight().isEmpty());
}

TEST_F(StatusActionsTest, TheClassicStoreRefusesStoriesWithoutSending)
{
    StatusItem story = status("st", "u2");
    story.protectedMedia114 = true;
    // Set so that the refused delete below can't be put down to missing rights.
    story.mine = true;
    // The last check counts requests to any path, so whatever the set-up sent must be gone first.
    server->clearRequests();
    EXPECT_EQ(runTask(store->toggleLike(story)), "Не вышло: Ошибка сети. Проверьте подключение.");
    EXPECT_EQ(runTask(store->deleteStatus(story)), "Не удалось удалить: Ошибка сети. Проверьте подключение.");
    EXPECT_EQ(runTask(store->report114(story, ReportReason::spam, std::nullopt, session())),
              "Защищённая жалоба недоступна.");
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(StatusActionsTest, DeleteRightsFollowTheContract)
{
    StatusItem others = status("o", "u2");
    StatusItem mine = status("m", "u1");
    mine.mine = true;
    User admin;
    admin.id = "u1";
    admin.isAdmin = true;
    user.setUser(admin);
    EXPECT_TRUE(store->canDelete(others));
    EXPECT_TRUE(store->canDelete(mine));
    // A new store under the other contract judges the same user and items: being an admin no
    // longer opens someone else's status, while the own one stays deletable.
    makeStore(true);
    EXPECT_FALSE(store->canDelete(others));
    EXPECT_TRUE(store->canDelete(mine));
    user.signOut();
    EXPECT_FALSE(store->canDelete(mine));
    // With nobody signed in the contracts differ on the own status: the store above refuses it,
    // this one still goes by the item's mine flag.
    makeStore(false);
    EXPECT_TRUE(store->canDelete(mine));
    EXPECT_FALSE(store->canDelete(others));
}

TEST_F(StatusActionsTest, ADeletedStatusLeavesTheFeedAndAFailedOneStays)
{
    loadSeeded(QJsonArray{classic("s1", "u1"), classic("s2", "u1")});
    EXPECT_EQ(runTask(store->deleteStatus(held("s1"))), std::nullopt);
    ASSERT_EQ(store->items().size(), 1u);
    // The server's own message follows the prefix in the result, and s2 stays in the list because
    // its delete was refused.
    server->force(QStringLiteral("/api/statuses/s2"), TestServer::Answer(403, R"({"message":"Нельзя удалить"})"));
    EXPECT_EQ(runTask(store->deleteStatus(held("s2"))), "Не удалось удалить: Нельзя удалить");
    EXPECT_EQ(store->items().size(), 1u);
}

} // namespace

namespace {

TEST_F(StatusActionsTest, AResetDropsALoadOnItsWayAndStartsOver)
{
    seedClassic(QJsonArray{classic("s1", "u2")});
    // The forced list must still be on its way when reset() is called; its "late" item would show
    // up in the state if the old load were applied.
    server->force(QStringLiteral("/api/statuses"), TestServer::Answer(200, R"([{"id":"late","kind":"photo","videoUrl":"/u/l.jpg","author":{"id":"u2"}}])", {}, 300));
    // Showing the tab is what starts the load here; the test never calls load() itself.
    store->setTabVisible(true);
    EXPECT_TRUE(store->openedOnce());
    // Both counters are read before the reset, since the test checks a step of one and not
    // absolute values.
    const quint64 generation = store->generation();
    const quint64 viewed = store->viewedRevision075();
    store->reset();
    EXPECT_EQ(store->generation(), generation + 1);
    EXPECT_EQ(store->viewedRevision075(), viewed + 1);
    EXPECT_FALSE(store->openedOnce());
    EXPECT_FALSE(store->isTabVisible());
    // Waits past the late answer. Without the wait the last check would pass simply because
    // nothing had arrived yet.
    QTest::qWait(600);
    EXPECT_FALSE(store->state().value());
}

} // namespace

namespace {

class StatusShareTest : public StatusActionsTest {
protected:
    // The base set-up goes first because the lines below dereference client and store, which this
    // class inherits.
    void SetUp() override
    {
        StatusActionsTest::SetUp();
        chatsAPI = std::make_unique<ChatsAPI>(*client, progress);
        // The store gets a bare pointer while the fixture keeps ownership. The lambda reads chats
        // at each call, so a test can fill the list after the set-up.
        store->setSharing(chatsAPI.get(), [this] { return chats; });
    }
    // A systemKey makes the chat a system one, which shareTargets() leaves out; without a title
    // the success text falls back to a general word.
    static ChatSummary chat(const QString& id, std::optional<QString> title, std::optional<QString> systemKey = {})
    {
        ChatSummary c;
        c.id = id;
        c.title = std::move(title);
        c.systemKey = std::move(systemKey);
        return c;
    }
    QString messagesPath(const QString& chat) const { return QStringLiteral("/api/chats/%1/messages").arg(chat); }
    // The client ids the POSTs to a chat carried, in order.
    QStringList sentIds(const QString& chat)
    {
        // The log holds each body as a string, so it is parsed a second time here. Refused POSTs
        // are logged too, which lets the tests see the id of a failed send.
        QStringList ids;
        for (const QJsonValue& entry : server->control("GET", QStringLiteral("/api/__chats/log"))["log"].toArray()) {
            if (entry["method"].toString() != "POST" || entry["path"].toString() != messagesPath(chat))
                continue;
            ids << QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object()["clientId"].toString();
        }
        return ids;
    }
    // Adds the chat on the server and leaves chats, the list behind shareTargets(), untouched.
    void addChat(const QString& id)
    {
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", id}, {"type", "direct"}, {"title", "Мама"}, {"members", QJsonArray{"u1", "u2"}},
                                    {"peerId", "u2"}});
    }
    // Arms a single refusal: the next POST to the chat gets a 500 and the one after it goes
    // through. A test that needs two failures has to call this twice.
    void refuseOnce(const QString& chat)
    {
        server->control("POST", QStringLiteral("/api/__chats/refuse"),
                        QJsonObject{{"path", messagesPath(chat)}, {"method", "POST"}, {"status", 500}, {"times", 1},
                                    {"body", QJsonObject{{"message", "Сбой"}}}});
    }

    // The last POST to a chat's messages, its body.
    QJsonObject lastBody(const QString& chat)
    {
        // Later matches overwrite earlier ones, and the object stays empty if nothing was posted
        // to the chat.
        QJsonObject body;
        for (const QJsonValue& entry : server->control("GET", QStringLiteral("/api/__chats/log"))["log"].toArray()) {
            if (entry["method"].toString() == "POST" && entry["path"].toString() == messagesPath(chat))
                body = QJsonDocument::fromJson(entry["body"].toString().toUtf8()).object();
        }
        return body;
    }
    // The recipients picker's batch over one status, sent through the store as the app does.
    std::unique_ptr<RecipientBatch> pickerBatch(const StatusItem& item)
    {
        // The session is taken once, when the batch is built, so a retry of the same batch runs
        // under it as well. The sender holds a bare store pointer, so the batch must not outlive
        // the store.
        const APIRequestSession session = chatsAPI->frame.requestSession();
        StatusesStore* shares = store.get();
        return RecipientBatch::ofStatus(item, *chatsAPI, session, [shares, item, session](QString chatId) {
            return shares->shareInto(item, std::move(chatId), session);
        }, {});
    }

    // Declared before chatsAPI, which is built from it: members are destroyed in reverse order, so
    // it is still there while chatsAPI goes away.
    UploadProgress progress;
    std::unique_ptr<ChatsAPI> chatsAPI;
    std::optional<std::vector<ChatSummary>> chats;
};

TEST_F(StatusShareTest, ShareTargetsLeaveOutSystemChatsInTheListsOrder)
{
    // chats is still nullopt here, and a missing list gives no targets rather than an error.
    EXPECT_TRUE(store->shareTargets().empty());
    chats = std::vector<ChatSummary>{chat("c1", "Мама"), chat("admins", "Админы", "admins"), chat("c2", "Папа")};
    const std::vector<ChatSummary> targets = store->shareTargets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].id, "c1");
    EXPECT_EQ(targets[1].id, "c2");
}

// Three POSTs are logged: the refused one, its repeat under the same id, and a share after the
// success, which needs a fresh id because it is a new message.
TEST_F(StatusShareTest, AFailedShareIsSentAgainWithItsClientIdAndASentOneStartsANewOne)
{
    const StatusItem item = status("s1", "u2");
    addChat("c1");
    refuseOnce("c1");
    EXPECT_TRUE(runTask(store->share(item, chat("c1", "Мама"))).startsWith("Не удалось отправить: "));
    EXPECT_EQ(runTask(store->share(item, chat("c1", "Мама"))), "Отправлено: Мама");
    EXPECT_EQ(runTask(store->share(item, chat("c1", std::nullopt))), "Отправлено: чат");
    const QStringList ids = sentIds("c1");
    ASSERT_EQ(ids.size(), 3);
    EXPECT_TRUE(ids[0].startsWith("share_"));
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_NE(ids[2], ids[0]);
}

TEST_F(StatusShareTest, AStoryIsNotSentIntoAChat)
{
    StatusItem story = status("st", "u2");
    story.protectedMedia114 = true;
    // The chat exists on the server, so the absent POST is the store's refusal and not the result
    // of an unknown chat.
    addChat("c1");
    EXPECT_EQ(runTask(store->share(story, chat("c1", "Мама"))),
              "Не удалось отправить: Новые истории пока нельзя пересылать в чат.");
    EXPECT_TRUE(sentIds("c1").isEmpty());
}

TEST_F(StatusShareTest, AStatusGoesAsItsCaptionAndItsPhoto)
{
    addChat("c1");
    StatusItem item = status("s1", "u2");
    // The spaces at both ends are trimmed on the way: "  На даче  " arrives as "На даче".
    item.caption = QStringLiteral("  На даче  ");
    auto batch = pickerBatch(item);
    EXPECT_TRUE(runTask(batch->run({"c1"})));
    const QJsonObject body = lastBody("c1");
    EXPECT_EQ(body[QStringLiteral("text")].toString(), QStringLiteral("На даче"));
    const QJsonArray attachments = body[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0][QStringLiteral("kind")].toString(), QStringLiteral("image"));
    EXPECT_EQ(attachments[0][QStringLiteral("url")].toString(), QStringLiteral("/uploads/statuses/s1.jpg"));
}

TEST_F(StatusShareTest, AStatusWithProtectedMediaIsNeverSent)
{
    addChat("c1");
    StatusItem story = status("s2", "u2");
    story.protectedMedia114 = true;
    auto batch = pickerBatch(story);
    EXPECT_FALSE(runTask(batch->run({"c1"})));
    EXPECT_EQ(batch->error(), RecipientBatch::unavailableText);
    // The batch refuses before its first send, so it doesn't count as started.
    EXPECT_FALSE(batch->hasStarted());
    // Called without the batch, whose own refusal would hide whether shareInto() refuses too. It
    // throws, where share() returns a text.
    EXPECT_THROW(runTask(store->shareInto(story, "c1")), CancellationError);
    EXPECT_TRUE(sentIds("c1").isEmpty());
}

// The picker and share() both send through the store, so they use one kept id. The log reads:
// picker refused, share refused, picker's retry delivered, new share. The first three carry the
// same id; the delivery ends its use, so the fourth differs.
TEST_F(StatusShareTest, ThePickersRetryAndALaterShareSendTheClientIdAFailedSendKept)
{
    addChat("c1");
    const StatusItem item = status("s1", "u2");
    refuseOnce("c1");
    auto batch = pickerBatch(item);
    EXPECT_FALSE(runTask(batch->run({"c1"})));
    // The refused chat isn't counted as completed, which is why running the same batch again sends
    // to it once more.
    EXPECT_EQ(batch->completedCount(), 0);
    // Refused again in the store's own share, then delivered by the picker's retry.
    refuseOnce("c1");
    EXPECT_TRUE(runTask(store->share(item, chat("c1", "Мама"))).startsWith("Не удалось отправить: "));
    EXPECT_TRUE(runTask(batch->run({"c1"})));
    EXPECT_EQ(runTask(store->share(item, chat("c1", "Мама"))), "Отправлено: Мама");
    const QStringList ids = sentIds("c1");
    ASSERT_EQ(ids.size(), 4);
    EXPECT_TRUE(ids[0].startsWith("share_"));
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
    EXPECT_NE(ids[3], ids[0]);
}

TEST_F(StatusShareTest, ASignOutOrAnotherSignInDuringTheSendIsNoSuccess)
{
    addChat("c1");
    const StatusItem item = status("s1", "u2");
    auto sharing = store->share(item, chat("c1", "Мама"));
    // The send has already begun, so its POST still reaches the server, but the result is reported
    // as a failure because the session it began in has ended.
    user.signOut();
    EXPECT_EQ(runTask(std::move(sharing)), "Не удалось отправить: Ошибка сети. Проверьте подключение.");
    // Nobody signed in: nothing goes out.
    EXPECT_TRUE(runTask(store->share(item, chat("c1", "Мама"))).startsWith("Не удалось отправить: "));
    // The one POST is from the first share; the attempt without a user added none.
    EXPECT_EQ(sentIds("c1").size(), 1);

    User me;
    me.id = QStringLiteral("u1");
    user.setUser(me);
    auto again = store->share(item, chat("c1", "Мама"));
    User other;
    other.id = QStringLiteral("u3");
    // Here the user is replaced without a sign-out in between. That counts as a change of session
    // as well, so the second POST is logged but not reported as sent.
    user.setUser(other);
    EXPECT_TRUE(runTask(std::move(again)).startsWith("Не удалось отправить: "));
    EXPECT_EQ(sentIds("c1").size(), 2);
}

} // namespace
