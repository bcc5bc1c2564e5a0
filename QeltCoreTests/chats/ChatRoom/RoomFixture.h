#pragma once
// An open chat over the real client, chats API and an in-memory message database,
// against the test server: a fake chat list and socket, and a clock the test moves.

#include "TestRoom.h"
#include "FakeRoomChatList.h"

#include "Api/ClientFixture.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatList/ChatListStore.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qelt::test {

// The reading of the application: a message of the chat the event names, as the server sent it.
class ChatMessageReader final : public PushMessageReaders076 {
public:
    std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const override
    {
        auto message = ChatMessage::fromJSON(json, Date::now());
        return message ? admittedCore(json, *message, chatId) : std::nullopt;
    }
    std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                            const QString& chatId) const override
    {
        if (json[u"chatId"].stringValue() != chatId || decoded.status != ChatMessage::Status::sent)
            return std::nullopt;
        return decoded;
    }
    std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId, const QString&) const override
    {
        return decodedCore(json, chatId);
    }
};

// The one writer of the router's message events, as the application has it: the chat
// list store, never started (it loads no list), whose commits the open chat takes.
inline std::unique_ptr<ChatListStore> liveIngest(ChatsAPI& api, ChatStore& store, SocketEventRouter& router,
                                                 std::function<std::optional<QString>()> me)
{
    ChatListStore::Companions companions;
    companions.readers = std::make_shared<ChatMessageReader>();
    auto list = std::make_unique<ChatListStore>(api, store, router, std::nullopt, std::move(companions));
    list->setMyId(std::move(me));
    return list;
}

inline QMetaObject::Connection followIngest(ChatListStore* ingest, QObject* context,
                                            std::function<void(const ChatLiveChanges&)> handler)
{
    if (!ingest)
        return {};
    return QObject::connect(ingest, &ChatListStore::liveChangesCommitted, context, std::move(handler));
}

// A chat list that lets every read stand: its tail knows what the window shows.
struct WindowTailChatList : ChatRoomChatList {
    std::optional<std::vector<ChatSummary>> chats() const override { return std::nullopt; }
    void refreshSoon() override {}
    QCoro::Task<std::optional<ChatReadTail121>> makeReadTail121(QString chatId,
                                                                std::optional<ChatReadWindow121> window) override
    {
        ChatReadTail121 tail;
        tail.value.id = chatId;
        if (window)
            tail.knownIDs = window->ids;
        co_return tail;
    }
    qint64 readIntent(const QString&) const override { return 0; }
    std::optional<PushTargetReadiness076> pushTargetReadiness076() const override { return std::nullopt; }
    QMetaObject::Connection subscribeLiveChanges(QObject* context,
                                                 std::function<void(const ChatLiveChanges&)> handler) override
    {
        return followIngest(ingest, context, std::move(handler));
    }
    ChatPendingAPI::ConfirmSent sentConfirmation() override
    {
        return ingest ? ingest->sentConfirmation() : ChatPendingAPI::ConfirmSent();
    }
    ConfirmChange changeConfirmation() override { return ingest ? ingest->changeConfirmation() : ConfirmChange(); }
    ChatListStore* ingest = nullptr;
};

struct FakeRoomSocket final : ChatRoomSocket {
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)> handler) override
    {
        handlers.push_back(std::move(handler));
        return {};
    }
    void emitEvent(const QString& name, const JSONValue& data) override { emitted.push_back({name, data}); }
    void ensureConnected() override { ++reconnects; }
    // Under the current sign-in unless another is named, as the application's socket does.
    void deliver(const QString& name, JSONValue data, std::optional<APIRequestSession> session = std::nullopt)
    {
        if (!session && currentSession)
            session = currentSession();
        for (auto& handler : handlers)
            handler(SocketEvent{name, data, session});
    }
    std::vector<std::function<void(const SocketEvent&)>> handlers;
    std::function<std::optional<APIRequestSession>()> currentSession;
    std::vector<std::pair<QString, JSONValue>> emitted;
    int reconnects = 0;
};

// Sleeps that end only when the test moves the clock past them.
class ManualClock {
public:
    ChatRoomModel::Sleep sleep()
    {
        return [this](double seconds) -> QCoro::Task<void> {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            m_waits.push_back({m_now + seconds, promise});
            QFuture<void> done = promise->future();
            co_await done;
        };
    }
    void advance(double seconds)
    {
        m_now += seconds;
        std::vector<Wait> left;
        for (Wait& wait : m_waits) {
            if (wait.due <= m_now)
                wait.promise->finish();
            else
                left.push_back(wait);
        }
        m_waits = std::move(left);
        // Let the woken coroutines run.
        waitUntil([] { return true; });
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    int pending() const { return int(m_waits.size()); }

private:
    struct Wait {
        double due;
        std::shared_ptr<QPromise<void>> promise;
    };
    double m_now = 0;
    std::vector<Wait> m_waits;
};

// What a room sent on its effect and scroll signals.
struct RoomSignals {
    explicit RoomSignals(ChatPaneRoom& room)
    {
        QObject::connect(&room, &ChatPaneRoom::effect, &room, [this](const ChatRoomEffect& e) { effects.push_back(e); });
        QObject::connect(&room, &ChatPaneRoom::scrollRequested, &room,
                         [this](const ChatScrollIntent& s) { scrolls.push_back(s); });
    }
    std::vector<ChatRoomEffect> effects;
    std::vector<ChatScrollIntent> scrolls;
};

inline ChatMessage serverMessage(const QString& id, qint64 seconds, const QString& sender = QStringLiteral("u2"),
                                 const QString& chat = QStringLiteral("c1"))
{
    ChatMessage m;
    m.id = id;
    m.chatId = chat;
    m.senderId = sender;
    m.text = id;
    m.createdAt = Date{seconds * 1'000'000};
    m.senderName = sender;
    return m;
}

inline ChatMessage localMessage(const QString& id, qint64 seconds, const QString& sender = QStringLiteral("u1"))
{
    ChatMessage m = serverMessage(id, seconds, sender);
    m.status = ChatMessage::Status::sending;
    return m;
}

// The services of one open chat over the given parts; "me" is the signed-in user (none
// when signed out), named Алиса.
inline ChatRoomDependencies roomDependencies(ChatsAPI& api, ChatStore& store, ChatRoomChatList& chatList,
                                             ChatRoomSocket& socket, OpenChatRegistry& registry,
                                             std::function<std::optional<QString>()> signedIn,
                                             std::function<bool()> admin = {})
{
    ChatRoomDependencies d;
    d.api = &api;
    d.store = &store;
    d.chatList = &chatList;
    d.socket = &socket;
    d.me = [signedIn = std::move(signedIn), admin = std::move(admin)]() -> std::optional<User> {
        const std::optional<QString> id = signedIn();
        if (!id)
            return std::nullopt;
        User u;
        u.id = *id;
        u.firstName = QStringLiteral("Алиса");
        u.isAdmin = admin && admin();
        return u;
    };
    d.registry = &registry;
    return d;
}

class RoomTest : public ClientTest {
protected:
    RoomTest()
    {
        api = std::make_unique<ChatsAPI>(*client, progress);
        store = runTask(ChatStore::openInMemory(folder.filePath(QStringLiteral("outbox"))));
        socket.currentSession = [this]() -> std::optional<APIRequestSession> { return client->requestSession(); };
        ingest = liveIngest(*api, *store, router, [this] { return signedIn; });
        chatList.ingest = ingest.get();
    }
    ~RoomTest() override
    {
        // Work a test left running ends here, not inside the next test's client; a task
        // asleep on the manual clock stays asleep.
        for (const auto& model : models)
            waitUntil([&] { return model->inFlightCount() == 0; }, std::chrono::seconds(2));
        models.clear();
        waitUntil([&] { return !ingest || !ingest->isApplyingEvents(); }, std::chrono::seconds(2));
        chatList.ingest = nullptr;
        ingest.reset();
        api.reset();
    }

    void addChat(const QString& id = QStringLiteral("c1"))
    {
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", id}, {"type", "direct"}, {"title", "Чат"}, {"members", QJsonArray{"u1", "u2"}},
                                    {"peerId", "u2"}});
    }

    // A second in late 2023 that seeded histories start from.
    static constexpr qint64 t0 = 1'700'000'000;

    // Messages of the sender on the server, a second apart from the given second.
    void seed(int count, qint64 startSeconds, const QString& sender = QStringLiteral("u2"),
              const QString& chat = QStringLiteral("c1"))
    {
        server->control("POST", QStringLiteral("/api/__room/seed"),
                        QJsonObject{{"chatId", chat}, {"senderId", sender}, {"count", count},
                                    {"startMs", double(startSeconds) * 1000.0}});
    }
    // Holds the server's answers to the path for a while.
    void delay(const QString& path, int ms, const QString& method = QStringLiteral("GET"))
    {
        server->control("POST", QStringLiteral("/api/__room/delay"),
                        QJsonObject{{"path", path}, {"method", method}, {"ms", ms}});
    }

    ChatRoomDependencies deps()
    {
        ChatRoomDependencies d = roomDependencies(*api, *store, chatList, socket, registry,
                                                  [this] { return signedIn; }, [this] { return admin; });
        d.now = [this] { return clockNow; };
        d.events = &router;
        return d;
    }

    void signInAs(const QString& user)
    {
        signIn(user);
        signedIn = user;
    }
    void signOutNow()
    {
        signedIn.reset();
        signOut();
    }

    test::TestRoom& makeModel(ChatRoute route = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"),
                                                               QStringLiteral("u2"), QStringLiteral("direct")),
                             bool prepare = true)
    {
        auto model = std::make_unique<test::TestRoom>(std::move(route), deps(), persist);
        model->setSleep(clock.sleep());
        if (prepare)
            runTask(model->prepare());
        models.push_back(std::move(model));
        return *models.back();
    }

    // The writer's bursts answered, then the chat's own work done.
    void settleLive(test::TestRoom& room)
    {
        waitUntil([&] { return !ingest || !ingest->isApplyingEvents(); });
        runTask(room.settle());
    }

    std::vector<ChatMessage> stored(const QString& chat = QStringLiteral("c1"))
    {
        runTask(persist.flush());
        return runTask(store->messageRows().loadMessages(chat, 1000));
    }

    UploadProgress progress;
    std::unique_ptr<ChatsAPI> api;
    std::unique_ptr<ChatStore> store;
    ChatPersistQueue persist;
    FakeRoomChatList chatList;
    FakeRoomSocket socket;
    // The list's writer of live events first, then the chats, as the application routes them.
    SocketEventRouter router{socket};
    std::unique_ptr<ChatListStore> ingest;
    OpenChatRegistry registry;
    ManualClock clock;
    std::optional<QString> signedIn;
    bool admin = false;
    Date clockNow{1'800'000'000'000'000};
    std::vector<std::unique_ptr<test::TestRoom>> models;
};

// Signed in as u1 with the direct chat c1 with u2 on the server.
class SignedInRoomTest : public RoomTest {
protected:
    void SetUp() override
    {
        signInAs(QStringLiteral("u1"));
        addChat();
    }
};

} // namespace qelt::test
