#pragma once
// A client over the fake server signed in as "u1", a current-user source that
// records what it was given, and a fake opener of direct chats. The account pages'
// endpoints live in testserver/profile.js; while the server does not route them
// the end-to-end tests skip.

#include "Api/ClientFixture.h"

#include "Account/CurrentUserSource.h"
#include "Account/DirectChatOpener.h"
#include "Account/User.h"

#include <QtCore/QJsonDocument>

#include <vector>

namespace qelt::test {

class RecordingUserSource final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return current; }
    void setUser(const User& user) override
    {
        current = user;
        installed.push_back(user);
    }
    std::optional<User> current;
    std::vector<User> installed;
};

class FakeChatOpener final : public DirectChatOpener {
public:
    explicit FakeChatOpener(APIClient& api) : m_api(api) {}
    APIClient& client() const override { return m_api; }
    QCoro::Task<DirectChatTarget> openDirect(QString userId, QString title, TaskContext ctx) override
    {
        calls.push_back({userId, title, ctx.session});
        if (failWith)
            throw *failWith;
        co_return DirectChatTarget{QStringLiteral("chat-") + userId, title, userId};
    }
    struct Call {
        QString userId;
        QString title;
        std::optional<APIRequestSession> session;
    };
    std::vector<Call> calls;
    std::optional<APIError> failWith;

private:
    APIClient& m_api;
};

class ProfileTest : public ClientTest {
protected:
    void SetUp() override
    {
        signIn(QStringLiteral("u1"));
        try {
            server->control("GET", QStringLiteral("/api/__profile/users/u1"));
        } catch (const TestServerError&) {
            GTEST_SKIP() << "the fake server does not route testserver/profile.js yet";
        }
        session.current = runTask(client->get(QStringLiteral("/users/me"))).decode<User>();
    }

    // The user as the fake server keeps it.
    QJsonObject storedUser(const QString& id)
    {
        return server->control("GET", QStringLiteral("/api/__profile/users/") + id);
    }

    // Merges members into the user as the fake server keeps it.
    void updateUser(const QString& id, const QJsonObject& members)
    {
        server->control("PUT", QStringLiteral("/api/__profile/users/") + id, members);
    }

    RecordingUserSource session;
};

// The person card's tests: Boris (u2) has his names and gender on the server.
class UserCardTest : public ProfileTest {
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        if (IsSkipped())
            return;
        updateUser(QStringLiteral("u2"), {{QStringLiteral("firstName"), QStringLiteral("Борис")},
                                          {QStringLiteral("lastName"), QStringLiteral("Петров")},
                                          {QStringLiteral("gender"), QStringLiteral("male")}});
    }
};

} // namespace qelt::test
