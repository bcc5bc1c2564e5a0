// A sign-out or an account switch between a change's request and its answer, where
// only a fake transport can act: the server's answer is dropped, nothing is shown and
// nothing is written for the sign-in that left.

#include "Api/FakeExchange.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatRoom/RoomFixture.h"

namespace qelt::test {
namespace {

// Builds the client, API, store and room by hand over a fake exchange. The fake calls back into
// the test between taking a request and returning its answer, which is the moment these tests need
// and a real server could not hit reliably.
class RoomExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        // The path is recorded first, then the hook runs, then the answer is made. Whatever the
        // hook does to the sign-in is therefore complete before the room sees a 200. The body is
        // read at that moment too, so a test may change it between requests.
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            paths.push_back(request.path);
            if (onRequest)
                onRequest();
            return APIResponse(200, body);
        });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        api = std::make_unique<ChatsAPI>(*client, progress);
        store = runTask(ChatStore::openInMemory(folder.filePath(QStringLiteral("outbox"))));
        // A sign-in has several parts that must agree: the stored tokens, the cache's user, the
        // client's session and the id the room asks for. The client is told last, with the access
        // token that was just saved.
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        cache->setUser(QStringLiteral("u1"));
        ASSERT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
        me = QStringLiteral("u1");
    }
    void TearDown() override
    {
        // Users go before what they use: the room works through the API, the API through the
        // client, and the client through the cache.
        room.reset();
        api.reset();
        client.reset();
        cache.reset();
    }
    // Nothing here tells the room. It has to notice by itself, when the answer arrives, that its
    // user is gone.
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
        me.reset();
    }
    // Unlike after a sign-out there are valid tokens and a user afterwards, so checking that
    // somebody is signed in is not enough; it must still be the same sign-in.
    void switchAccount()
    {
        tokens.save(QStringLiteral("b1"), QStringLiteral("rb1"));
        cache->setUser(QStringLiteral("u2"));
        me = QStringLiteral("u2");
    }
    // Gives the room and the store the same starting window. The flush makes sure the rows are
    // written before the action under test runs, so a later difference in the store comes from
    // that action. The previous room is replaced, and references to it end here.
    test::TestRoom& makeRoom(const std::vector<ChatMessage>& window)
    {
        // The lambda reads the member on each call, so a change made by the hook is visible to the
        // room at once.
        const ChatRoomDependencies d = roomDependencies(*api, *store, chatList, socket, registry, [this] { return me; });
        room = std::make_unique<test::TestRoom>(
            ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"), QStringLiteral("direct")),
            d, persist);
        runTask(room->prepare());
        persist.save(*store, QStringLiteral("c1"), window, {}, false);
        runTask(persist.flush());
        room->publish(window);
        return *room;
    }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<APIClient> client;
    UploadProgress progress;
    std::unique_ptr<ChatsAPI> api;
    std::unique_ptr<ChatStore> store;
    ChatPersistQueue persist;
    FakeRoomChatList chatList;
    FakeRoomSocket socket;
    OpenChatRegistry registry;
    std::unique_ptr<test::TestRoom> room;
    std::optional<QString> me;
    // Empty means that requests are simply answered.
    std::function<void()> onRequest;
    QByteArray body = "{}";
    std::vector<QString> paths;
};

TEST_F(RoomExchangeTest, AnAnswerForASignInThatLeftChangesNothing)
{
    // The body is a successful answer that would have had an effect had the sign-in stayed. The
    // one for react, for instance, carries a reaction, while the window and the row must end
    // without any.
    struct Case {
        const char* name;
        QByteArray body;
        std::function<QCoro::Task<void>(test::TestRoom&, const ChatMessage&)> run;
    };
    const QString thumbs = QString::fromUtf8("\U0001F44D");
    const std::vector<Case> cases{
        {"react", R"({"reactions": {"x": ["u1"]}})",
         [thumbs](test::TestRoom& r, const ChatMessage& m) { return r.react(m, thumbs); }},
        {"delete", "{}", [](test::TestRoom& r, const ChatMessage& m) { return r.deleteMessage(m); }},
        {"bulk delete", "{}",
         [](test::TestRoom& r, const ChatMessage& m) {
             // deleteSelected works on the selection, so the message is selected first. Selecting
             // sends no request, as the count of one below confirms.
             r.toggleSelect(m);
             return r.deleteSelected();
         }},
        {"forward", R"({"id": "f1", "chatId": "c2", "senderId": "u1", "text": "m1"})",
         [](test::TestRoom& r, const ChatMessage& m) {
             ChatSummary target;
             target.id = QStringLiteral("c2");
             return r.sending().forward(m, target);
         }},
        {"listened", "{}",
         [](test::TestRoom& r, const ChatMessage& m) {
             // The message in the window is from u1, the signed-in user, so the play is reported
             // for a copy sent by u2.
             ChatMessage voice = m;
             voice.senderId = QStringLiteral("u2");
             r.voicePlayStarted(voice);
             // voicePlayStarted hands back no task; settling the room stands in for it.
             return r.settle();
         }},
        {"forward selected", R"({"id": "f1", "chatId": "c2", "senderId": "u1", "text": "m1"})",
         [](test::TestRoom& r, const ChatMessage& m) {
             r.toggleSelect(m);
             ChatSummary target;
             target.id = QStringLiteral("c2");
             return r.sending().forwardSelected(target);
         }},
        // The older page the sign-out cancelled is no sign that the message is gone.
        {"seek", "[]",
         [](test::TestRoom& r, const ChatMessage&) {
             // m0 is not in the window, so the seek must ask for an older page. The empty page
             // could pass for a missing message, but the sentence given here must not be shown.
             return r.window().seek(QStringLiteral("m0"), std::nullopt, QStringLiteral("Сообщение недоступно"));
         }},
        {"reveal", "[]",
         [](test::TestRoom& r, const ChatMessage&) -> QCoro::Task<void> {
             auto revealing = r.reveal(QStringLiteral("m0"), std::nullopt);
             const ChatRevealOutcome outcome = co_await std::move(revealing);
             // The outcome has to say that the room's session ended, not that the message was not
             // found.
             EXPECT_EQ(outcome, ChatRevealOutcome::closed);
         }},
    };
    for (const bool otherAccount : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(otherAccount ? "another account" : "signed out");
            // The hook of the previous round left the account signed out or switched, so each
            // round signs u1 in anew.
            tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
            cache->setUser(QStringLiteral("u1"));
            ASSERT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
            me = QStringLiteral("u1");
            ChatMessage m = serverMessage(QStringLiteral("m1"), 5, QStringLiteral("u1"));
            test::TestRoom& r = makeRoom({m});
            // Listening starts after the window was published, and the revision is taken then too,
            // so the setup's own changes do not count.
            RoomSignals seen(r);
            const quint64 revision = r.revision();
            body = c.body;
            const size_t before = paths.size();
            // Set only once the room is ready; otherwise a request made during the setup could end
            // the sign-in too early.
            onRequest = [this, otherAccount] { otherAccount ? switchAccount() : signOut(); };
            runTask(c.run(r, m));
            // A write queued by mistake would reach the store here and show up in the rows read
            // below.
            runTask(persist.flush());
            // Taken off before the next round signs in again.
            onRequest = nullptr;
            // Exactly one request: no repeat and no follow-up is made for the sign-in that left.
            EXPECT_EQ(paths.size(), before + 1);
            EXPECT_TRUE(seen.effects.empty());
            EXPECT_EQ(r.revision(), revision);
            ASSERT_EQ(r.messages().size(), 1u);
            EXPECT_TRUE(r.messages()[0].reactions.empty());
            const std::vector<ChatMessage> rows = runTask(store->messageRows().loadMessages(QStringLiteral("c1"), 10));
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_TRUE(rows[0].reactions.empty());
            // The one trace that stays: the message remains marked as reported although the answer
            // was dropped.
            if (QLatin1String(c.name) == QLatin1String("listened")) {
                EXPECT_TRUE(r.reportedListened().contains(m.id));
            }
        }
    }
}

} // namespace
} // namespace qelt::test
