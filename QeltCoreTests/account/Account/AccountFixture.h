/*
 * Gives the account tests a signed-out app: a real client, session, token store and disk cache
 * talking to a local test server. The constructor starts the server and the cache, then makeClient
 * builds the client and the session over them. A test can call makeClient again to act out a
 * relaunch, since the keychain, the preferences and the cache outlive it.
 */
#pragma once
// The account stores over the fake server: an in-memory keychain and preferences,
// a private disk cache folder and three seeded users (u2 is banned).

#include "Harness/TestServer.h"
#include "Harness/TestTask.h"

#include "Account/AuthSession.h"
#include "Api/APIClient.h"
#include "Cache/JSONDiskCache.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Support/Error.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>

namespace qelt::test {

inline const QString networkText = QStringLiteral("Ошибка сети. Проверьте подключение.");
inline const QByteArray banBody = R"({"message": "Аккаунт заблокирован за нарушение правил."})";
inline const QByteArray deletedBody = R"({"message": "Аккаунт удалён"})";

// An empty method leaves the answer open to every method on its path; the delay lets a test act
// while a request is still under way.
inline TestServer::Answer answer(int status, QByteArray body, QString method = {}, int delayMs = 0)
{
    return TestServer::Answer(status, std::move(body), {}, delayMs, std::move(method));
}

// An address where nothing listens: every request fails in the transport.
inline QUrl unreachableBase() { return QUrl(QStringLiteral("http://127.0.0.1:1/api")); }

class AccountTest : public ::testing::Test {
protected:
    AccountTest()
    {
        server = TestServer::withSeed(R"({"users": [
            {"id": "u1", "login": "alice", "password": "alice-password", "firstName": "Алиса", "lastName": "Иванова",
             "settings": {"appearance": {"mode": "dark"}}, "unread": {"events": 3, "announcements": 1, "voting": 2}},
            {"id": "u2", "login": "boris", "password": "boris-password", "firstName": "Борис", "banned": true},
            {"id": "u3", "login": "vera", "password": "vera-password", "firstName": "Вера"}],
            "appVersion": {"version": "1.0.0", "minVersion": "1.0.0"}})");
        cache = std::make_unique<JSONDiskCache>(cacheRoot());
        makeClient(server->baseURL());
    }
    ~AccountTest() override
    {
        // The session refers to the client and the client to the cache, so they go in that order.
        session.reset();
        client.reset();
        cache.reset();
    }

    // A fresh client and session over the same keychain, preferences and cache: a relaunch.
    void makeClient(const QUrl& base)
    {
        // The old session has to go before the client it refers to is replaced.
        session.reset();
        client = std::make_unique<APIClient>(base, tokens, nullptr, *cache);
        session = std::make_unique<AuthSession>(*client, tokens, [this](double seconds) { return sleep(seconds); });
    }
    QCoro::Task<void> sleep(double seconds)
    {
        // Notes the wait and returns at once, so tests of retries read the waits from "sleeps" and
        // lose no time.
        sleeps.push_back(seconds);
        co_return;
    }

    QString cacheRoot() const { return folder.filePath(QStringLiteral("cache_json")); }
    bool signIn(const QString& login, const QString& password)
    {
        return runTask(session->login(login, password));
    }
    // Every file under the cache folder whose contents hold the text.
    QStringList cacheFilesHolding(const QByteArray& text) const
    {
        // Writes still queued have to reach the disk first, or an empty result would prove
        // nothing.
        cache->drain();
        QStringList out;
        QDirIterator it(cacheRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                out << file.fileName();
        }
        return out;
    }
    int requestCount(const QString& path, const QString& method = {})
    {
        int n = 0;
        // Adds the comparison as 0 or 1; without a method every request to the path counts.
        for (const auto& r : server->requests(path))
            n += method.isEmpty() || r.toObject()[QStringLiteral("method")].toString() == method;
        return n;
    }

    // The order matters from here on: the settings are built on the preferences, and the token
    // store on the keychain and the settings, so each has to be declared after what it uses.
    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    std::unique_ptr<TestServer> server;
    std::unique_ptr<JSONDiskCache> cache;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<AuthSession> session;
    std::vector<double> sleeps;
};

} // namespace qelt::test
