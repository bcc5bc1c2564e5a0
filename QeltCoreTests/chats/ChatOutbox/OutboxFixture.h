/*
 * Builds one signed-in device around a real ChatOutbox and gives tests control over everything the
 * outbox waits for: time, pauses, sign-in state, the server's reachability and the database
 * worker. The constructor signs in u1, opens an in-memory store for that account and connects
 * counters to the outbox and the registry. Tests then create a chat with makeGroup, put pending
 * rows in it with queued and trigger the outbox. They compare what the server holds with what is
 * still pending locally.
 */
#pragma once
// Alice's device against the fake server, with the real chats API, a real local
// chat database and open-chat registry, and fakes for the chat list and the socket. Her REST
// calls go to the server's second listener, which the test can take down and bring
// back on the same port while the server keeps its state.

#include "OutboxFakes.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatPendingRows.h"

#include "ChatsApi/ChatsFixture.h"

#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatOutbox/ChatOutbox.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QUrlQuery>

#include <future>
#include <vector>

namespace qelt::test {

// One message as the server stored it.
struct SentPost {
    QString clientId;
    QString senderId;
    QString text;
};

// Members are destroyed in reverse order of declaration. The outbox keeps using the store, list,
// registry, router, clock and pauses, so it is declared after them and goes first; the router
// likewise follows the socket it subscribes to.
class OutboxTest : public ::testing::Test {
protected:
    OutboxTest()
    {
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        alice = std::make_unique<Device>(server->altBaseURL(), folder.filePath(QStringLiteral("cache-a")));
        signIn(QStringLiteral("u1"));
        outboxDir = folder.filePath(QStringLiteral("outbox"));
        QDir().mkpath(outboxDir);
        alice->chats.frame.setUploadFolders({outboxDir});
        store = runTask(ChatStore::openInMemory(outboxDir));
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(runTask(store->prepareAccount(QStringLiteral("u1"))));
        list.me = QStringLiteral("u1");
        ChatOutbox::Timing timing;
        // The clock is read anew on each call, so advance takes effect on the outbox immediately.
        timing.now = [this] { return clock; };
        timing.pause = [this](std::chrono::milliseconds delay) -> QCoro::Task<void> {
            pauses.push_back(delay);
            co_return;
        };
        outbox = std::make_unique<ChatOutbox>(alice->chats, *store, list, events, registry,
                                              [this] {
                                                  // The hook runs before signedIn is read, so a test
                                                  // can change the sign-in state at the very moment
                                                  // the outbox asks for it.
                                                  if (onIsAuthenticated)
                                                      onIsAuthenticated();
                                                  return signedIn;
                                              },
                                              std::move(timing));
        QObject::connect(outbox.get(), &ChatOutbox::drainEnded, [this] { ++drains; });
        QObject::connect(&registry, &OpenChatRegistry::drainRequests,
                         [this](const QString& chatId) { drainRequests << chatId; });
    }

    void signIn(const QString& user, std::optional<std::pair<QString, QString>> pair = std::nullopt)
    {
        // Without a given pair the server issues new tokens for the user.
        if (!pair)
            pair = server->issueTokens(user);
        alice->tokens.save(pair->first, pair->second);
        alice->cache.setUser(user);
        EXPECT_TRUE(runTask(alice->client.didSaveTokens(pair->first)));
        signedIn = true;
    }

    QString makeGroup(const QString& title = QStringLiteral("Семья"))
    {
        const JSONValue answer = runTask(alice->chats.list.createGroup(title, {QStringLiteral("u2")}));
        return answer[u"id"].stringValue().value_or(QString());
    }

    // A pending message of alice as a failed first send leaves it, created in order.
    ChatMessage queued(const QString& chat, const QString& id, std::optional<QString> text)
    {
        ChatMessage m;
        m.id = id;
        m.chatId = chat;
        m.senderId = QStringLiteral("u1");
        m.text = std::move(text);
        // Each message is 1000 microseconds, so 1 ms, younger than the one before, which gives a
        // strict order by creation time. It is far too little to get past the throttle.
        clock.microsecondsSinceEpoch += 1000;
        m.createdAt = clock;
        m.status = ChatMessage::Status::failed;
        runTask(store->messageRows().upsert(m));
        return m;
    }

    std::vector<SentPost> posts(const QString& chat)
    {
        std::vector<SentPost> out;
        // The server is asked directly, not through alice's client, so the answer shows what was
        // really stored. The chat id is percent-encoded so that reserved characters cannot break
        // the query.
        const QJsonObject answer =
            server->control("GET", QStringLiteral("/api/__outbox/posts?chatId=") + QUrl::toPercentEncoding(chat));
        for (const QJsonValue& p : answer[QStringLiteral("posts")].toArray())
            out.push_back({p[QStringLiteral("clientId")].toString(), p[QStringLiteral("senderId")].toString(),
                           p[QStringLiteral("text")].toString()});
        return out;
    }
    QStringList arrived(const QString& chat)
    {
        QStringList ids;
        for (const SentPost& p : posts(chat))
            ids << p.clientId;
        return ids;
    }
    std::vector<ChatMessage> pending(const QString& chat) { return runTask(store->pendingRows().pendingMessages(chat)); }
    std::optional<ChatMessage> pendingOne(const QString& id, const QString& chat)
    {
        for (const ChatMessage& m : pending(chat))
            if (m.id == id)
                return m;
        return std::nullopt;
    }

    // The REST listener alice uses goes away (connects are refused) and comes back on
    // the same port, the server's state untouched.
    void serverDown()
    {
        // Only the listener on the alternate port goes down. Control calls still get through,
        // which is what lets serverUp bring it back.
        server->control("POST", QStringLiteral("/api/__outbox/down"), {{QStringLiteral("port"), server->altPort()}});
    }
    void serverUp()
    {
        const QJsonObject answer =
            server->control("POST", QStringLiteral("/api/__outbox/up"), {{QStringLiteral("port"), server->altPort()}});
        // The device got its base URL once, in the constructor, so another port would leave it cut
        // off.
        EXPECT_EQ(answer[QStringLiteral("port")].toInt(), server->altPort());
    }
    void refuseNextPost(const QString& chat, int status, int times = 1)
    {
        server->control("POST", QStringLiteral("/api/__chats/refuse"),
                        {{QStringLiteral("path"), QStringLiteral("/api/chats/%1/messages").arg(chat)},
                         {QStringLiteral("method"), QStringLiteral("POST")},
                         {QStringLiteral("status"), status},
                         {QStringLiteral("body"), QJsonObject{{QStringLiteral("message"), QStringLiteral("нет")}}},
                         {QStringLiteral("times"), times}});
    }

    // Keeps the database's worker busy until released, so that what awaits it waits.
    struct DatabaseHold {
        // Members are initialised in the order they are declared: the promise, its future, then
        // the task. The lambda therefore copies a future that is already valid.
        explicit DatabaseHold(ChatStore& store)
            : released(release.get_future().share())
            , holding(store.queue().access([f = released](Database&) { f.wait(); }))
        {
        }
        ~DatabaseHold()
        {
            // Covers a test that leaves early on a failed ASSERT. The done flag keeps finish from
            // running twice, since a second set_value on the same promise throws.
            if (!done)
                finish();
        }
        void finish()
        {
            done = true;
            // The release has to come before the wait: the task ends only once the future is
            // ready, so the other order would hang.
            release.set_value();
            runTask(std::move(holding));
        }
        std::promise<void> release;
        std::shared_future<void> released;
        QCoro::Task<void> holding;
        bool done = false;
    };

    // The clock counts microseconds: advance(3000) adds 3,000,000 of them. A negative value sets
    // the clock back.
    void advance(qint64 milliseconds) { clock.microsecondsSinceEpoch += milliseconds * 1000; }

    TempHome home;
    QTemporaryDir folder;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<Device> alice;
    QString outboxDir;
    std::unique_ptr<ChatStore> store;
    FakeChatList list;
    OpenChatRegistry registry;
    QStringList drainRequests;
    FakeSocket socket;
    SocketEventRouter events{socket};
    bool signedIn = false;
    std::function<void()> onIsAuthenticated;
    Date clock = Date::fromMilliseconds(1'700'000'000'000);
    std::vector<std::chrono::milliseconds> pauses;
    std::unique_ptr<ChatOutbox> outbox;
    int drains = 0;
};

} // namespace qelt::test
