/*
 * Drives the info store through a real client, chats API, profile API, list store and database,
 * with just the transport scripted. Requests other than the chat list's run the hooks and then
 * take their answer from status, body and answers, which a test changes between calls. The sign-in
 * lives in tokens, cache and the client's session; deps() captures that session, so a store
 * belongs to the sign-in its dependencies were made in. The parts hold references to one another,
 * so SetUp builds them from the client upwards and TearDown takes them down the other way.
 */
#pragma once
// The info store over a fake transport, which can sign out between a request and its
// answer, and over a real chat list store and chat database.

#include "ChatInfoStore/ChatInfoStore.h"

#include "Api/FakeExchange.h"
#include "Harness/TestTask.h"

#include "Account/ProfileAPI.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "ChatList/ChatListStore.h"
#include "ChatsApi/ChatListCache.h"
#include "ChatStore/ChatStore.h"
#include "ChatStore/ChatMessageRows.h"
#include "Chats/SystemAccount066.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Values/JSONValue.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace qelt::test {

// Exactly two members, so a count of 2 can be told from the 7 a test puts in the chat list row.
// The id u1 is the user signIn() signs in.
const QByteArray twoMembers =
    R"({"myRole": "owner", "members": [{"id": "u1", "firstName": "Анна"},
                                                                {"id": "u2", "firstName": "Борис"}]})";

// The list store's socket: nothing arrives.
class QuietSocket final : public SocketEventSource {
public:
    // The callback is dropped and an empty connection returned, so the list changes by a refresh
    // or by an edit a test calls itself.
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

class ChatInfoStoreSources : public ::testing::Test {
protected:
    void SetUp() override
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        // The fields are read when a request arrives, not when the exchange is built. The chat
        // list is answered first, before status and the hooks are looked at, so publishList()
        // works even while a test has set status to 500.
        exchange = std::make_shared<FakeExchange>([this](const APIRequest& request, const std::optional<QString>&) {
            paths << request.path;
            if (request.path == u"/chats"_qs)
                return APIResponse(200, chatsBody);
            // Both hooks run after the path is noted and before the answer is chosen, so what they
            // change already applies to this answer.
            if (onSend)
                onSend(request);
            if (onRequest)
                onRequest();
            // A path without an entry gets body even at 200, so an unlisted path answers with the
            // member list by default.
            if (auto it = answers.find(request.path); it != answers.end())
                return APIResponse(status == 200 ? 200 : status, status == 200 ? it->second : body);
            return APIResponse(status, body);
        });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        chats = std::make_unique<ChatsAPI>(*client, progress);
        profile = std::make_unique<ProfileAPI>(ProfileAPI {*client});
        db = runTask(ChatStore::open(folder.path()));
        signIn();
        list = std::make_unique<ChatListStore>(*chats, *db, socket);
    }
    void TearDown() override
    {
        // The list store goes first because it refers to the chats API, the database and the
        // socket.
        list.reset();
        // A load the list began (a refresh a test left running) resumes into the chats API
        // after its worker step: it ends here, while that API still lives.
        for (int i = 0; i < 10; ++i) {
            // Finished decoding goes on in the event loop and may queue another step, so the pair
            // is repeated.
            ChatListCache::decoder().drain();
            QCoreApplication::processEvents();
        }
        db.reset();
        profile.reset();
        chats.reset();
        client.reset();
        cache.reset();
    }
    void signIn()
    {
        // The user and tokens are the same at each call, so a second sign-in differs from the
        // first by the client's session alone.
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        cache->setUser(QStringLiteral("u1"));
        ASSERT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
    }
    // As the account session does it.
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
    }
    ChatInfoDependencies deps()
    {
        const APIClient* c = client.get();
        // The session is read now and compared at each later check; signing in again does not make
        // an old store current.
        ChatInfoDependencies d{db.get(), [c, session = c->requestSession()] { return c->isCurrent(session); },
                               QTimeZone::utc(), chats.get(), list.get()};
        d.profile = profile.get();
        // Read at each call, so a test may set me after the dependencies are made.
        d.me = [this] { return me; };
        d.now = [] { return Date::fromMilliseconds(1'700'000'000'000); };
        d.creationSession = c->requestSession();
        return d;
    }
    void storeMessageFrom(const QString& senderId, const QString& chatId)
    {
        ChatMessage m;
        // One id per chat: a second message for the same chat would have the id of the first.
        m.id = u"m-"_qs + chatId;
        m.chatId = chatId;
        m.senderId = senderId;
        // Earlier than the fixed clock in deps(): 1.6 against 1.7 trillion milliseconds.
        m.createdAt = Date::fromMilliseconds(1'600'000'000'000);
        runTask(db->messageRows().upsert(m));
    }
    // The server's chat list, published by a refresh of the list store.
    void publishList(const QList<QVariantMap>& rows)
    {
        chatsBody = listBody(rows);
        // The list store is started by the first call alone; later calls just refresh it.
        if (!std::exchange(started, true))
            runTask(list->start());
        runTask(list->refresh());
        // Dropped so that tests can compare paths with the info store's own requests. The match is
        // exact: "/chats/c1/members" stays.
        paths.removeAll(u"/chats"_qs);
    }
    // The server's answer to "/chats" with these rows.
    static QByteArray listBody(const QList<QVariantMap>& rows)
    {
        QJsonArray array;
        for (const QVariantMap& row : rows)
            array.append(QJsonObject::fromVariantMap(row));
        return QJsonDocument(array).toJson();
    }
    static ChatRoute group() { return ChatRoute::make(u"c1"_qs, u"Семья"_qs, std::nullopt, u"group"_qs); }

    QTemporaryDir folder;
    UserDefaults defaults {UserDefaults::inMemory};
    LocalSettings settings {defaults};
    InMemorySecureStore keychain;
    // Declared after the keychain and settings it is built over, so that they outlive it.
    TokenStore tokens {keychain, settings};
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<FakeExchange> exchange;
    std::unique_ptr<APIClient> client;
    UploadProgress progress;
    std::unique_ptr<ChatsAPI> chats;
    std::function<void()> onRequest;
    std::function<void(const APIRequest&)> onSend;
    int status = 200;
    QByteArray body = twoMembers;
    // Answers by path while status is 200; otherwise every request fails with body.
    std::map<QString, QByteArray> answers;
    std::optional<User> me;
    QStringList paths;
    QByteArray chatsBody = "[]";
    bool started = false;
    std::unique_ptr<ChatStore> db;
    QuietSocket socket;
    std::unique_ptr<ChatListStore> list;
    std::unique_ptr<ProfileAPI> profile;
};

} // namespace qelt::test
