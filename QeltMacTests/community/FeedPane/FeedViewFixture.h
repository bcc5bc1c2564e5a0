/*
 * SetUp prepares one signed-in user with the id "me", a router over an event source that never
 * delivers, and links whose callbacks write into the fixture's own fields. A view under test calls
 * through those links, and the test then reads the recorded fields or runs a kept callback, such
 * as reportSent or forwardClosed, to play the other side's answer. Stores come from makeStore
 * after SetUp, since it dereferences the router that SetUp creates and TearDown destroys.
 */
#pragma once
// The feed's views over real stores whose client answers from a table of paths, and
// links that record what the views asked of the rest of the application.

#include "FeedApi/FeedFixture.h"

#include "Account/CurrentUserSource.h"
#include "FeedParts/FeedViewLinks.h"
#include "FeedStore/FeedCommentsStore.h"
#include "FeedStore/FeedStore.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QSet>

#include <memory>
#include <vector>

namespace qelt::test {

class SilentEvents final : public SocketEventSource {
public:
    // The handler is dropped and an empty connection returned, so no socket event reaches the
    // router from here.
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
};

class SettableUser final : public CurrentUserSource {
public:
    std::optional<User> user() const override { return m_user; }
    void setUser(const User& user) override { m_user = user; }

private:
    std::optional<User> m_user;
};

// The extra text is spliced in before the closing brace, so it must start with its own comma, as
// in , "pinned": true. Nothing is escaped, so ids and authors must be plain JSON string content.
inline QByteArray postJSON(const char* id, const char* author, const char* extra = "")
{
    return QByteArray(R"({"id": ")") + id + R"(", "text": "Текст )" + id + R"(", "author": {"id": ")" + author
        + R"(", "firstName": "Имя", "lastName": ")" + author + R"("}, "createdAt": "2026-01-01T10:00:00Z")" + extra
        + "}";
}

inline QByteArray commentJSON(const char* id, const char* author, const char* extra = "")
{
    return QByteArray(R"({"id": ")") + id + R"(", "text": "Комментарий )" + id + R"(", "author": {"id": ")" + author
        + R"(", "firstName": "Имя", "lastName": ")" + author + R"("}, "createdAt": "2026-01-01T10:00:00Z")" + extra
        + "}";
}

// Turns the event loop until the condition holds; the answers come on later turns.
inline bool settle(const std::function<bool()>& done, int turns = 400)
{
    // processEvents returns as soon as the queue is empty, so the limit counts turns and not time:
    // a condition that hangs on a real timer can use up all 400 early.
    for (int i = 0; i < turns && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class FeedViewTest : public FeedTest {
protected:
    void SetUp() override
    {
        FeedTest::SetUp();
        User me;
        me.id = QStringLiteral("me");
        users.setUser(me);
        router = std::make_unique<SocketEventRouter>(events);
        links.user = [this]() -> std::optional<User> { return users.user(); };
        links.hides = [this](ReportTargetType type, const QString& id, const std::optional<QString>& authorId) {
            ++hidesCalls;
            // An id in hiddenIds hides content of either kind, while a blocked author hides
            // comments alone.
            return hiddenIds.contains(id) || (type == ReportTargetType::comment && authorId && blocked.contains(*authorId));
        };
        links.onHiddenChanged = [this](QObject* context, std::function<void()> changed) {
            hiddenWatchers.push_back({context, std::move(changed)});
        };
        links.report = [this](const ReportTarget& target, QWidget*, std::function<void()> sent) {
            reports.push_back(target);
            // Reports pile up, but just the latest callback is kept.
            reportSent = std::move(sent);
        };
        links.forward = [this](std::vector<FeedForwardItem> items, std::function<bool()> maySend, QWidget*,
                               std::function<void(bool)> closed) {
            forwarded = std::move(items);
            mayForward = std::move(maySend);
            forwardClosed = std::move(closed);
        };
    }
    void TearDown() override
    {
        router.reset();
        FeedTest::TearDown();
    }
    std::unique_ptr<FeedStore> makeStore(std::optional<QString> familyId = std::nullopt)
    {
        return std::make_unique<FeedStore>(std::move(familyId), *api, *router, users);
    }
    void hiddenChanged()
    {
        // Watchers whose context was destroyed are skipped. The vector is walked in place, so a
        // callback must not register another watcher meanwhile.
        for (auto& [context, changed] : hiddenWatchers)
            if (context)
                changed();
    }
    int sentTo(const QString& path, HTTPMethod method) const
    {
        return int(std::count_if(sent.begin(), sent.end(),
                                 [&](const Sent& s) { return s.path == path && s.method == method; }));
    }

    SilentEvents events;
    SettableUser users;
    std::unique_ptr<SocketEventRouter> router;
    FeedViewLinks links;
    QSet<QString> hiddenIds;
    QSet<QString> blocked;
    int hidesCalls = 0;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> hiddenWatchers;
    std::vector<ReportTarget> reports;
    std::function<void()> reportSent;
    std::vector<FeedForwardItem> forwarded;
    std::function<bool()> mayForward;
    std::function<void(bool)> forwardClosed;
};

} // namespace qelt::test
