#pragma once
// The statuses store over the fake server, signed in as u1, with a clock the test moves.

#include "Push/EndpointFixture.h"

#include "Account/CurrentUserSource.h"
#include "StatusesStore/StatusesStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>

namespace qelt::test {

class FixedUser final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }
    void signOut() { m_user.reset(); }

private:
    std::optional<User> m_user;
};

inline const Date statusesNow = Date::fromMicroseconds(1767225600LL * 1000000); // 2026-01-01 00:00 UTC
inline constexpr qint64 microsPerSecond = 1000000;

inline Date secondsFrom(Date date, double seconds)
{
    return Date::fromMicroseconds(date.microsecondsSinceEpoch + qint64(seconds * microsPerSecond));
}

class StatusesTest : public EndpointTest {
protected:
    void SetUp() override
    {
        signIn(QStringLiteral("u1"));
        User me;
        me.id = QStringLiteral("u1");
        user.setUser(me);
        makeStore();
    }
    void makeStore(bool stories = false)
    {
        store.reset();
        storiesAPI = stories ? std::make_unique<StoriesAPI114>(*client) : nullptr;
        store = std::make_unique<StatusesStore>(StatusesAPI(*client), nullptr, user, storiesAPI.get(), nullptr,
                                                [this] { return now; });
    }
    void signOutEverywhere()
    {
        user.signOut();
        tokens.clear();
        cache->setUser(std::nullopt);
    }
    APIRequestSession session() const { return client->requestSession(); }
    // A status of the author made `minutesAgo` before the clock, living a day.
    StatusItem status(const QString& id, const QString& author, double minutesAgo = 10) const
    {
        StatusItem item;
        item.id = id;
        item.author.id = author;
        item.videoUrl = "/uploads/statuses/" + id + ".jpg";
        item.kind = QStringLiteral("photo");
        item.createdAt = secondsFrom(now, -minutesAgo * 60);
        return item;
    }
    // A protected story that ends `seconds` after the clock.
    StatusItem storyEnding(const QString& id, const QString& author, double seconds) const
    {
        StatusItem item = status(id, author);
        item.protectedMedia114 = true;
        item.expiresAt114 = secondsFrom(now, seconds);
        return item;
    }
    void seedClassic(const QJsonArray& statuses)
    {
        server->control("POST", QStringLiteral("/__test/statuses/switch"), QJsonObject{{"seed", statuses}});
    }
    void switchClassic(const QJsonObject& switches)
    {
        server->control("POST", QStringLiteral("/__test/statuses/switch"), switches);
    }
    static QJsonObject classic(const QString& id, const QString& author, int minutesAgo = 5)
    {
        return QJsonObject{{"id", id}, {"authorId", author}, {"minutesAgo", minutesAgo}};
    }
    // Runs the event loop until the condition holds (or a generous bound passes).
    static bool eventually(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(10000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    FixedUser user;
    Date now = statusesNow;
    std::unique_ptr<StoriesAPI114> storiesAPI;
    std::unique_ptr<StatusesStore> store;
};

} // namespace qelt::test
