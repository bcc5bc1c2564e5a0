/*
 * Sets up the application's own client, cache, token store and discovery search over a fake
 * exchange, so that just the network is replaced. A request enters HeldExchange, is logged, waits
 * while its path is held, and then gets the test's answer or a 404. ViewFixture owns the whole
 * chain and hands it to the views as a ChatSearchContext of raw pointers and callbacks. Call
 * hold() before the request starts, and release() when its answer may arrive.
 */
#pragma once
// The search views over a client whose answers the test gives: each request waits while
// the path is held, so a test can close a sheet (or sign out) between a request and
// its answer. Signed in as u1; the debounces are cut to nothing.

#include "Harness/TestTask.h"

#include "Api/APIClient.h"
#include "Api/HTTPExchangePort.h"
#include "Cache/JSONDiskCache.h"
#include "ChatSearch/ChatSearchContext.h"
#include "ChatSearch/DiscoverySearch.h"
#include "ChatsApi/ChatsAPI.h"
#include "ChatsApi/UploadProgress.h"
#include "MainState/MainState.h"
#include "Secrets/InMemorySecureStore.h"
#include "Secrets/TokenStore.h"
#include "Settings/LocalSettings.h"
#include "Settings/UserDefaults.h"
#include "Support/Error.h"

#include <QtCore/QObject>
#include <QtGui/QKeyEvent>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QCoro/QCoroSignal>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qelt::test {

class HeldExchange final : public QObject, public HTTPExchangePort {
    Q_OBJECT
public:
    using Answer = std::function<APIResponse(const APIRequest& request)>;

    QCoro::Task<APIResponse> exchange(APIRequest request, std::optional<QString>, CancelToken cancel) const override
    {
        // The port's method is const, but logging a request changes seen, hence the cast. The
        // request is moved into the static coroutine's own parameter, so it lives as long as the
        // wait does.
        return answerLater(const_cast<HeldExchange*>(this), std::move(request), std::move(cancel));
    }
    void hold(const QString& path) { held.insert(path); }
    void release(const QString& path)
    {
        // The path must leave held before the signal goes out: waiters recheck the set when woken
        // and would otherwise go back to waiting.
        held.remove(path);
        Q_EMIT released();
    }
    int count(const QString& path) const
    {
        int n = 0;
        for (const APIRequest& r : seen)
            n += r.path == path;
        return n;
    }

    Answer answer;
    QSet<QString> held;
    std::vector<APIRequest> seen;

Q_SIGNALS:
    void released();

private:
    static QCoro::Task<APIResponse> answerLater(HeldExchange* self, APIRequest request, CancelToken cancel)
    {
        // Logged before the wait, so count() includes requests that are still held.
        self->seen.push_back(request);
        // A release wakes the waiters of other paths too, so each rechecks its own path and waits
        // again if that one is still held.
        while (self->held.contains(request.path))
            co_await qCoro(self, &HeldExchange::released);
        // Checked after the wait: a request cancelled while held throws on release, and answer is
        // not called for it.
        if (cancel.isCancelled())
            throw CancellationError();
        co_return self->answer ? self->answer(request) : APIResponse(404, QByteArray("{}"));
    }
};

class ViewFixture : public ::testing::Test {
protected:
    ViewFixture()
    {
        cache = std::make_unique<JSONDiskCache>(folder.filePath(QStringLiteral("cache_json")));
        // deleteLater puts the deletion off to the event loop, so dropping the last reference
        // while released() is being emitted does not destroy the emitter under its own signal.
        exchange = std::shared_ptr<HeldExchange>(new HeldExchange, [](HeldExchange* e) { e->deleteLater(); });
        client = std::make_unique<APIClient>(exchange, tokens, *cache);
        chats = std::make_unique<ChatsAPI>(*client, progress);
        tokens.save(QStringLiteral("a1"), QStringLiteral("r1"));
        cache->setUser(QStringLiteral("u1"));
        EXPECT_TRUE(runTask(client->didSaveTokens(QStringLiteral("a1"))));
        discovery = std::make_unique<DiscoverySearch>(*client);
        discovery->debounce().setInterval(0);
    }
    ~ViewFixture() override
    {
        // Users go before what they were given: discovery and chats were built on the client, and
        // the client on the cache.
        discovery.reset();
        chats.reset();
        client.reset();
        cache.reset();
    }

    ChatSearchContext context()
    {
        ChatSearchContext c;
        c.api = client.get();
        c.chats = chats.get();
        c.state = &state;
        c.discovery = discovery.get();
        // Reads the member at call time, so a test may change chatList after a view was given its
        // context.
        c.chatList = [this] { return chatList; };
        c.refreshChatList = [this] { ++refreshes; };
        c.myId = [] { return std::optional<QString>(QStringLiteral("u1")); };
        return c;
    }
    void signOut()
    {
        tokens.clear();
        cache->setUser(std::nullopt);
    }
    static APIResponse json(int status, const QByteArray& body) { return APIResponse(status, body); }

    QTemporaryDir folder;
    UserDefaults defaults{UserDefaults::inMemory};
    LocalSettings settings{defaults};
    InMemorySecureStore keychain;
    TokenStore tokens{keychain, settings};
    UploadProgress progress;
    std::unique_ptr<JSONDiskCache> cache;
    std::shared_ptr<HeldExchange> exchange;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<ChatsAPI> chats;
    std::unique_ptr<DiscoverySearch> discovery;
    MainState state;
    std::optional<std::vector<ChatSummary>> chatList = std::vector<ChatSummary>{};
    int refreshes = 0;
};

// Types the text into the focused-or-given widget one character at a time; QTest's own
// key clicks know only ASCII.
inline void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, c == u' ' ? Qt::Key_Space : Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

inline ChatSummary chatNamed(const QString& id, const QString& title, std::optional<QString> peer = std::nullopt)
{
    ChatSummary chat;
    chat.id = id;
    // The peer alone decides the type: chatNamed("c1", "Аня", "u2") is a direct chat with peerId
    // u2, and without the third argument it is a group with no peerId.
    chat.type = peer ? QStringLiteral("direct") : QStringLiteral("group");
    chat.title = title;
    chat.peerId = std::move(peer);
    return chat;
}

} // namespace qelt::test
