/*
 * Brings up the client, store and socket for one user in the constructor, then builds a chat room
 * over them in open(). Socket events go through the router to the list store, whose committed
 * changes the room receives by way of the chat list. Tests read the result with count(), find()
 * and accepted(), which dereference the room and so need open() first. Lambdas here capture the
 * device itself, so it must outlive what it builds.
 */
#pragma once
// One signed-in user of the fake server on one computer: the real client, socket and
// an in-memory message database, with one open chat at a time.

#include "ChatRoom/RoomFixture.h"

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "TestRoom.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Realtime/APIClientSocketSessionSource.h"
#include "Realtime/SocketService.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace qelt::test {

struct RoomDevice {
    RoomDevice(TestServer& server, const QString& folderPath, const QString& userId, const QString& name)
        : user(userId)
        , firstName(name)
    {
        // The cache and the outbox both live under folderPath, so two devices given the same
        // folder get the same paths.
        cache = std::make_unique<JSONDiskCache>(folderPath + QStringLiteral("/cache_json"));
        client = std::make_unique<APIClient>(server.baseURL(), tokens, nullptr, *cache);
        api = std::make_unique<ChatsAPI>(*client, progress);
        store = runTask(ChatStore::openInMemory(folderPath + QStringLiteral("/outbox")));
        const auto pair = server.issueTokens(userId);
        tokens.save(pair.first, pair.second);
        cache->setUser(userId);
        EXPECT_TRUE(runTask(client->didSaveTokens(pair.first)));
        source = std::make_unique<APIClientSocketSessionSource>(*client);
        SocketService::Timing timing;
        timing.reconnectDelayMin = std::chrono::milliseconds(50);
        timing.reconnectDelayMax = std::chrono::milliseconds(200);
        socket = std::make_unique<SocketService>(server.url(QString()), SocketClientInfo{}, source.get(), timing);
        router = std::make_unique<SocketEventRouter>(*socket);
        // The store and router are in place before the socket connects, so no early event finds
        // them absent. Being created before a room also puts this writer ahead of it on the
        // router.
        ingest = liveIngest(*api, *store, *router, [this] { return std::optional<QString>(user); });
        list.ingest = ingest.get();
        socket->connectSocket(pair.first);
        EXPECT_TRUE(waitUntil([&] { return socket->isConnected(); }));
    }
    ~RoomDevice()
    {
        // The room goes first, while the socket and store it points to still exist; the flush
        // comes last, so writes the room queued finish before the members are destroyed.
        if (room)
            room->close();
        room.reset();
        socket->disconnectSocket();
        runTask(persist.flush());
    }
    // Each step is awaited, so the first load has settled on return. The reference lasts until the
    // next open() or the device's end.
    test::TestRoom& open(const QString& chatId, const QString& peer)
    {
        ChatRoomDependencies d;
        d.api = api.get();
        d.store = store.get();
        d.chatList = &list;
        d.socket = socket.get();
        d.events = router.get();
        d.me = [this]() -> std::optional<User> {
            User u;
            u.id = user;
            u.firstName = firstName;
            return u;
        };
        d.registry = &registry;
        // Skew is in microseconds and read at each call, so a change reaches a room already open:
        // 5'000'000 puts it five seconds ahead.
        d.now = [this] { return Date{Date::now().microsecondsSinceEpoch + skew}; };
        room = std::make_unique<test::TestRoom>(ChatRoute::make(chatId, QStringLiteral("Чат"), peer, QStringLiteral("direct")), d,
                                                persist);
        runTask(room->prepare());
        room->open();
        runTask(room->load());
        runTask(room->settle());
        return *room;
    }
    // Counts pending and accepted copies alike, so a message shown twice gives 2.
    int count(const QString& text) const
    {
        return int(std::count_if(room->messages().begin(), room->messages().end(),
                                 [&](const ChatMessage& m) { return m.text == text; }));
    }
    // Null when the id is not shown; the pointer refers into the room's list, so look it up again
    // after a change.
    const ChatMessage* find(const QString& id) const
    {
        for (const ChatMessage& m : room->messages()) {
            if (m.id == id)
                return &m;
        }
        return nullptr;
    }
    // The message of that text, once the server took it.
    const ChatMessage* accepted(const QString& text) const
    {
        // Local copies are skipped: while a send is pending, count() can give 1 and this still
        // null.
        for (const ChatMessage& m : room->messages()) {
            if (m.text == text && !m.isLocal())
                return &m;
        }
        return nullptr;
    }

    QString user;
    QString firstName;
    // The initializers below use the members above them, so this declaration order matters.
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    UploadProgress progress;
    std::unique_ptr<ChatsAPI> api;
    std::unique_ptr<ChatStore> store;
    ChatPersistQueue persist;
    WindowTailChatList list;
    OpenChatRegistry registry;
    std::unique_ptr<APIClientSocketSessionSource> source;
    std::unique_ptr<SocketService> socket;
    // The list's writer of live events first, then the chat, as the application routes them.
    std::unique_ptr<SocketEventRouter> router;
    std::unique_ptr<ChatListStore> ingest;
    std::unique_ptr<test::TestRoom> room;
    // How far this device's clock runs ahead, for the pauses the model keeps.
    qint64 skew = 0;
};

} // namespace qelt::test
