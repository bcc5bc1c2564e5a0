/*
 * ChatsTest builds the server and both devices, signs them in, and gives tests helpers to switch a
 * session, open a local store and read back what the server logged. A session lives in three
 * places, the token store, the disk cache and the API client; signIn and signOut update them
 * together, so a test that changes just one leaves them at odds. Coroutines run through runTask.
 * attempt and attemptVoid catch what a task throws into an Outcome, whose error apiError and
 * httpStatus then take apart.
 */
#pragma once
// Two devices (alice as u1, boris as u2) against one fake server, each with its
// own keychain, disk cache, API client and chats API, in a private home.

#include "Api/APIErrorCases.h"
#include "Harness/TempHome.h"
#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "ChatStore/ChatStore.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/PushMessageReaders076.h"
#include "ChatsApi/UploadProgress.h"
#include "Push/PushIdentifier.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Support/Error.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace qelt::test {

// Members are built in the order they stand here, whatever the initializer list says, and
// destroyed in reverse. The client is given tokens and cache, and chats is given client and
// progress, so each has to stay below what it uses.
struct Device {
    Device(TestServer& server, const QString& cacheRoot) : Device(server.baseURL(), cacheRoot) {}
    // The same against another address of the server.
    Device(const QUrl& base, const QString& cacheRoot)
        : cache(cacheRoot), client(base, tokens, nullptr, cache), chats(client, progress)
    {
    }
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    JSONDiskCache cache;
    APIClient client;
    UploadProgress progress;
    ChatsAPI chats;
};

// Server messages of the expected chat only, as the push-target sync reads them.
class StrictReaders final : public PushMessageReaders076 {
public:
    std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const override
    {
        return fits(json, chatId) ? ChatMessage::fromJSON(json, Date::now()) : std::nullopt;
    }
    std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                            const QString& chatId) const override
    {
        // Checks the JSON again and hands the decoded message on as it came.
        return fits(json, chatId) ? std::optional<ChatMessage>(std::move(decoded)) : std::nullopt;
    }
    std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId,
                                       const QString& messageId) const override
    {
        auto message = decodedCore(json, chatId);
        return message && message->id == messageId ? message : std::nullopt;
    }

private:
    static bool fits(const JSONValue& json, const QString& chatId)
    {
        // A message fits when its id and sender are valid push identifiers, its chat is the
        // expected one and its id lacks the prefix of local messages. A missing chatId compares
        // unequal and is refused.
        const auto id = json[u"id"].stringValue();
        const auto sender = json[u"senderId"].stringValue();
        return json.object() && id && isPushIdentifier(*id) && !id->startsWith(ChatMessage::localIdPrefix)
            && json[u"chatId"].stringValue() == chatId && sender && isPushIdentifier(*sender);
    }
};

// As filled by the two functions below, one side is set: value after a normal end, error after a
// throw.
template<typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
};

template<typename T>
Outcome<T> attempt(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        // emplace builds the value in place, so T needs no default constructor.
        out.value.emplace(runTask(std::move(task)));
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

// Success is a value of true; a failure leaves the value unset, not false, so test has_value or
// error.
inline Outcome<bool> attemptVoid(QCoro::Task<void> task)
{
    Outcome<bool> out;
    try {
        runTask(std::move(task));
        out.value = true;
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

inline std::optional<APIError> apiError(const std::exception_ptr& error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. A null pointer is not
    // rethrown, and like any other exception type it gives no value.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const APIError& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

inline std::optional<qint64> httpStatus(const std::exception_ptr& error)
{
    const auto e = apiError(error);
    // An APIError of another kind than Http has no status, so it gives no value either.
    if (!e || !e->as<APIError::Http>())
        return std::nullopt;
    return e->as<APIError::Http>()->status;
}

class ChatsTest : public ::testing::Test {
protected:
    ChatsTest()
    {
        // The server comes first because the devices take its address, and signIn needs both.
        server = TestServer::withSeed(TestServer::twoUsersSeed());
        alice = std::make_unique<Device>(*server, folder.filePath(QStringLiteral("cache-a")));
        boris = std::make_unique<Device>(*server, folder.filePath(QStringLiteral("cache-b")));
        signIn(*alice, QStringLiteral("u1"));
        signIn(*boris, QStringLiteral("u2"));
        outbox = folder.filePath(QStringLiteral("outbox"));
        // QFile does not create missing folders, so writeFile into the outbox depends on this.
        QDir().mkpath(outbox);
        alice->chats.frame.setUploadFolders({outbox});
        boris->chats.frame.setUploadFolders({outbox});
    }

    void signIn(Device& device, const QString& user)
    {
        const auto pair = server->issueTokens(user);
        device.tokens.save(pair.first, pair.second);
        device.cache.setUser(user);
        // The client is told last, when the tokens and the cache already belong to the new user.
        EXPECT_TRUE(runTask(device.client.didSaveTokens(pair.first)));
    }
    void signOut(Device& device)
    {
        device.tokens.clear();
        device.cache.setUser(std::nullopt);
        runTask(device.client.didClearTokens());
    }

    QString writeFile(const QString& dir, const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(dir).filePath(name);
        QFile file(path);
        // Throws instead of recording a failure, so the test stops here and does not go on with a
        // missing file.
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a file");
        file.write(bytes);
        return path;
    }

    // What the fake chats side saw, by exact request path and method.
    int chatRequests(const QString& method, const QString& path)
    {
        int n = 0;
        for (const QJsonValue& entry : server->control("GET", QStringLiteral("/api/__chats/log"))["log"].toArray())
            if (entry[QStringLiteral("method")].toString() == method && entry[QStringLiteral("path")].toString() == path)
                ++n;
        return n;
    }
    QJsonObject lastBody(const QString& method, const QString& path)
    {
        // Each match overwrites the one before, which leaves the latest. No match, or a body that
        // is no JSON object, gives an empty object.
        QJsonObject out;
        for (const QJsonValue& entry : server->control("GET", QStringLiteral("/api/__chats/log"))["log"].toArray())
            if (entry[QStringLiteral("method")].toString() == method && entry[QStringLiteral("path")].toString() == path)
                out = QJsonDocument::fromJson(entry[QStringLiteral("body")].toString().toUtf8()).object();
        return out;
    }
    // The device's local chat database, in memory, claimed for the owner; its outbox
    // is the test's outbox folder, from which the chats API may upload.
    std::unique_ptr<ChatStore> openStore(const QString& owner)
    {
        std::unique_ptr<ChatStore> store = runTask(ChatStore::openInMemory(outbox));
        EXPECT_TRUE(runTask(store->prepareAccount(owner)));
        return store;
    }

    QJsonArray uploads() { return server->control("GET", QStringLiteral("/api/__chats/uploads"))["uploads"].toArray(); }

    // A group of alice with boris, as the server created it.
    QString makeGroup(const QString& title = QStringLiteral("Семья"))
    {
        const JSONValue answer = runTask(alice->chats.list.createGroup(title, {QStringLiteral("u2")}));
        // An answer without an id gives an empty string, so a test that needs the group should
        // check for it.
        return answer[u"id"].stringValue().value_or(QString());
    }

    // The home stands first, so it is in place before the constructor's body creates the devices.
    // On the way out the devices go before the server, and the folders after both.
    TempHome home;
    QTemporaryDir folder;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<Device> alice;
    std::unique_ptr<Device> boris;
    QString outbox;
};

} // namespace qelt::test
