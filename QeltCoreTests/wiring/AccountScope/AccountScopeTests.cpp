#include "AccountScope/AccountScope.h"

#include "Account/AuthSession.h"
#include "Account/UserSettingsWriter.h"
#include "ChatCompanions/ChatPersistQueue.h"
#include "ChatCompanions/ChatRoomChatList.h"
#include "Themes/ThemeLocalStore.h"
#include "ChatCompanions/OpenChatRegistry.h"
#include "ChatInbox/ChatInboxPrefetch120.h"
#include "ChatRoom/FakeRoomChatList.h"
#include "ChatsApi/ChatsFixture.h"
#include "Realtime/RealtimePorts.h"
#include "SocketRouting/SocketEventRouter.h"
#include "FeedApi/FeedCacheRevision.h"
#include "FeedStore/FeedCommentsStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFuture>
#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <QCoro/QCoroFuture>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace qelt;
using namespace qelt::test;

namespace {

class NoChatList final : public ChatOutboxListPort {
public:
    std::optional<QString> myId() const override { return QStringLiteral("u1"); }
    void refreshSoon() override {}
    QMetaObject::Connection subscribeInboxAccepted120(QObject*, InboxAccepted) override { return {}; }
};

// Keeps what the outbox subscribed, so that a test can deliver an event after the scope is gone.
class HeldSocket final : public SocketEventSource {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)> handler) override
    {
        handlers.push_back(std::move(handler));
        return {};
    }
    std::vector<std::function<void(const SocketEvent&)>> handlers;
};

class SilentRoomSocket final : public ChatRoomSocket {
public:
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)>) override { return {}; }
    void emitEvent(const QString&, const JSONValue&) override {}
    void ensureConnected() override {}
};

class AccountScopeTest : public ::testing::Test {
protected:
    // The process's lane outlives the scopes: what they handed in runs before the store goes.
    ~AccountScopeTest() override { ChatPersistQueue::shared().drain(); }

    std::unique_ptr<AccountScope> makeScope()
    {
        AccountScope::Shared shared(device.chats, *store, list, events, themeStore, writer);
        ChatOutboxTiming timing;
        timing.pause = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        return std::make_unique<AccountScope>(QStringLiteral("u1"), shared, [this] { return signedIn; },
                                              std::move(timing));
    }

    TempHome home;
    Device device{QUrl(QStringLiteral("http://127.0.0.1:9/api")), home.path() + QStringLiteral("/cache")};
    std::unique_ptr<ChatStore> store = runTask(ChatStore::openInMemory(home.path() + QStringLiteral("/outbox")));
    NoChatList list;
    HeldSocket socket;
    SocketEventRouter events{socket};
    std::shared_ptr<ThemeLocalStore> themeStore = std::make_shared<ThemeLocalStore>(device.defaults);
    AuthSession auth{device.client, device.tokens};
    UserSettingsWriter writer{device.client, auth};
    bool signedIn = true;
    FakeRoomChatList roomList;
    SilentRoomSocket roomSocket;

    ChatRoomDependencies roomDependencies()
    {
        ChatRoomDependencies deps;
        deps.api = &device.chats;
        deps.store = store.get();
        deps.chatList = &roomList;
        deps.socket = &roomSocket;
        deps.events = &events;
        deps.me = [] {
            User me;
            me.id = QStringLiteral("u1");
            return std::optional<User>(me);
        };
        return deps;
    }
    static ChatRoute route(const char* chatId)
    {
        return ChatRoute::make(QString::fromUtf8(chatId), QStringLiteral("Чат"), QStringLiteral("u2"),
                               QStringLiteral("direct"));
    }
};

QCoro::Task<int> valueOf(QFuture<int> future)
{
    co_return co_await future;
}

QCoro::Task<void> endOf(QFuture<int> future)
{
    co_await future;
}

TEST_F(AccountScopeTest, AGuardedTaskGivesItsResultWhileTheScopeLivesAndEndsCancelledOnceItIsGone)
{
    struct Case {
        const char* name;
        bool scopeEnds; // destroyed while the task waits
        bool voidTask;
    };
    for (const Case& c : {Case{"value, scope kept", false, false}, Case{"value, scope gone", true, false},
                          Case{"no value, scope kept", false, true}, Case{"no value, scope gone", true, true}}) {
        SCOPED_TRACE(c.name);
        auto scope = makeScope();
        const AccountLifetime lifetime = scope->lifetime();
        QPromise<int> answer;
        answer.start();
        QFuture<int> future = answer.future();
        bool cancelled = false;
        std::optional<int> value;
        auto driving = [&]() -> QCoro::Task<void> {
            try {
                if (c.voidTask) {
                    auto waiting = lifetime.guard(endOf(future));
                    co_await std::move(waiting);
                    value = 0;
                } else {
                    auto waiting = lifetime.guard(valueOf(future));
                    value = co_await std::move(waiting);
                }
            } catch (const CancellationError&) {
                cancelled = true;
            }
        };
        auto driven = driving();
        if (c.scopeEnds)
            scope.reset();
        // Nothing resumes before the task it waits on ends.
        EXPECT_FALSE(cancelled);
        answer.addResult(7);
        answer.finish();
        runTask(std::move(driven));
        EXPECT_EQ(cancelled, c.scopeEnds);
        EXPECT_EQ(value.has_value(), !c.scopeEnds);
        if (value && !c.voidTask) {
            EXPECT_EQ(*value, 7);
        }
        EXPECT_EQ(lifetime.alive(), !c.scopeEnds);
    }
}

TEST_F(AccountScopeTest, AHandleIsAliveExactlyAsLongAsItsScope)
{
    EXPECT_FALSE(AccountLifetime().alive());
    EXPECT_THROW(AccountLifetime().check(), CancellationError);
    auto first = makeScope();
    const AccountLifetime held = first->lifetime();
    EXPECT_TRUE(held.alive());
    EXPECT_NO_THROW(held.check());
    // The next sign-in's scope is another lifetime: the old handle does not come back.
    first.reset();
    auto second = makeScope();
    EXPECT_FALSE(held.alive());
    EXPECT_TRUE(second->lifetime().alive());
}

TEST_F(AccountScopeTest, TheOutboxLivesAndDiesWithTheScopeAndLeavesOpenChatsToTheirWindows)
{
    auto scope = makeScope();
    EXPECT_EQ(scope->accountId(), std::optional<QString>(QStringLiteral("u1")));
    QPointer<ChatOutbox> outbox(&scope->outbox());
    QPointer<OpenChatRegistry> registry(&scope->registry());
    EXPECT_FALSE(outbox->isChatOpen(QStringLiteral("c1")));
    registry->open(QStringLiteral("c1"));
    EXPECT_TRUE(outbox->isChatOpen(QStringLiteral("c1")));
    ASSERT_FALSE(socket.handlers.empty());

    scope.reset();
    EXPECT_TRUE(outbox.isNull());
    EXPECT_TRUE(registry.isNull());
    // A reconnect reported after the sign-out reaches no outbox.
    for (const auto& handler : socket.handlers)
        handler(SocketEvent{SocketEvent::connected, JSONValue(), std::nullopt});
    // A chat left open under the last sign-in is not open for the next one's outbox.
    auto next = makeScope();
    EXPECT_FALSE(next->outbox().isChatOpen(QStringLiteral("c1")));
}

TEST_F(AccountScopeTest, TheInboxPrefetchIsTheAccountsAndGoesWithIt)
{
    auto scope = makeScope();
    QPointer<ChatInboxPrefetch120> inbox(&scope->inbox());
    const auto target = *PushTarget076::validated(QStringLiteral("c1"), std::nullopt);
    const APIRequestSession session = device.client.requestSession();
    // Taken for the account's owner, refused for another account.
    EXPECT_FALSE(inbox->enqueue(target, QStringLiteral("u2"), session, std::nullopt, true));
    EXPECT_TRUE(inbox->enqueue(target, QStringLiteral("u1"), session, std::nullopt, true));
    EXPECT_TRUE(inbox->isQueued(QStringLiteral("c1")) || inbox->isRunning(QStringLiteral("c1")));
    // Its job is cancelled with it and ends by itself.
    scope.reset();
    EXPECT_TRUE(inbox.isNull());
    QCoreApplication::processEvents();
}

// Every account, and each of its chats, writes through the process's one lane. What an
// account queued there still runs after its scope ended, which did not wait for it; a write
// of it that a sign-out overtook lands nothing, and the next account's writes land after it.
TEST_F(AccountScopeTest, EveryAccountWritesThroughTheProcesssLaneAndASignOutDropsWhatItQueued)
{
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u1"))));
    auto scope = makeScope();
    AccountHeld<ChatRoomModel> room = scope->openRoom(route("c1"), roomDependencies());
    ASSERT_TRUE(room);
    EXPECT_EQ(&scope->lane(), &ChatPersistQueue::shared());
    EXPECT_EQ(&room->lane(), &scope->lane());

    // Work queued before the end that is still waiting when the scope goes.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> ran = false;
    scope->lane().run([released, &ran] {
        // Bounded, so that a scope that waited for it fails instead of hanging.
        if (released.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            ran = true;
    });
    ChatMessage old;
    old.id = QStringLiteral("m1");
    old.chatId = QStringLiteral("c1");
    old.senderId = QStringLiteral("u1");
    old.text = QStringLiteral("of the first account");
    scope->lane().save(*store, old.chatId, {old}, {}, false);
    room = {};
    scope.reset();
    EXPECT_FALSE(ran);

    // The sign-out's wipe and the next account's claim, then its own write.
    ASSERT_TRUE(runTask(store->clear()));
    ASSERT_TRUE(runTask(store->prepareAccount(QStringLiteral("u2"))));
    auto next = makeScope();
    EXPECT_EQ(&next->lane(), &ChatPersistQueue::shared());
    ChatMessage fresh = old;
    fresh.id = QStringLiteral("m2");
    fresh.senderId = QStringLiteral("u2");
    fresh.text = QStringLiteral("of the next account");
    next->lane().save(*store, fresh.chatId, {fresh}, {}, false);
    release.set_value();
    const std::vector<ChatMessage> stored = runTask(next->lane().load(*store, QStringLiteral("c1")));
    EXPECT_TRUE(ran);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().id, QStringLiteral("m2"));
}

// The rooms of an account's chats are the scope's: they open in its registry, and the
// scope's end destroys every one still there, whoever holds it, so that what a room still
// waits for finds it gone when it resumes.
TEST_F(AccountScopeTest, ItsRoomsOpenInItsRegistryAndEndFirstWithIt)
{
    auto scope = makeScope();
    AccountHeld<ChatRoomModel> held = scope->openRoom(route("c1"), roomDependencies());
    AccountHeld<ChatRoomModel> shown = scope->openRoom(route("c2"), roomDependencies());
    AccountHeld<ChatRoomModel> closed = scope->openRoom(route("c3"), roomDependencies());
    ASSERT_TRUE(held && shown && closed);
    // A view takes one as its child; another is let go before the end.
    QObject view;
    QPointer<ChatRoomModel> viewRoom(shown.get());
    shown.release()->setParent(&view);
    EXPECT_FALSE(shown);
    closed.reset();
    EXPECT_EQ(scope->rooms().size(), 2u);

    held->open();
    viewRoom->open();
    EXPECT_TRUE(scope->outbox().isChatOpen(QStringLiteral("c1")));
    EXPECT_TRUE(scope->outbox().isChatOpen(QStringLiteral("c2")));
    EXPECT_FALSE(scope->outbox().isChatOpen(QStringLiteral("c3")));

    // Waiting on the database's worker when the scope goes.
    bool ended = false;
    auto preparing = [](QPointer<ChatRoomModel> room, bool& ended) -> QCoro::Task<void> {
        auto waiting = room->prepare();
        co_await std::move(waiting);
        ended = true;
    }(QPointer<ChatRoomModel>(held.get()), ended);
    scope.reset();
    EXPECT_FALSE(held);
    EXPECT_TRUE(viewRoom.isNull());
    EXPECT_TRUE(view.children().isEmpty());
    runTask(std::move(preparing));
    EXPECT_TRUE(ended);
    // Letting go of a room the scope ended is nothing.
    held.reset();

    // The next sign-in's rooms are its own.
    auto next = makeScope();
    AccountHeld<ChatRoomModel> again = next->openRoom(route("c1"), roomDependencies());
    EXPECT_FALSE(next->outbox().isChatOpen(QStringLiteral("c1")));
    again->open();
    EXPECT_TRUE(next->outbox().isChatOpen(QStringLiteral("c1")));
}

// A room let go while a send holds it stays one of the scope's rooms, open to the outbox,
// and the scope's end still ends it.
TEST_F(AccountScopeTest, ARoomKeptForASendStillEndsWithTheScope)
{
    auto scope = makeScope();
    AccountHeld<ChatRoomModel> room = scope->openRoom(route("c1"), roomDependencies());
    ASSERT_TRUE(room);
    room->open();
    QPointer<ChatRoomModel> alive(room.get());
    ChatPaneRoom::SendHold hold = room->holdForSend();
    room.reset();
    ASSERT_TRUE(alive);
    EXPECT_TRUE(alive->isClosed());
    EXPECT_EQ(scope->rooms().size(), 1u);
    EXPECT_TRUE(scope->outbox().isChatOpen(QStringLiteral("c1")));
    scope.reset();
    EXPECT_FALSE(alive);
    hold.end();
}

// A group call rings while its chat is closed: the chat opened during the call shows it,
// and the next sign-in knows nothing of it.
TEST_F(AccountScopeTest, AChatOpenedDuringAGroupCallThatRangInItShowsTheCall)
{
    auto scope = makeScope();
    const auto ring = [this](const char* name) {
        const JSONValue data(JSONObject({{QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))},
                                         {QStringLiteral("video"), JSONValue(true)}}));
        for (const auto& handler : socket.handlers)
            handler(SocketEvent{QString::fromLatin1(name), data, std::nullopt});
    };
    ring("call:ongoing");
    ASSERT_EQ(scope->runningCalls().video(QStringLiteral("c1")), std::optional<bool>(true));
    AccountHeld<ChatRoomModel> room = scope->openRoom(route("c1"), roomDependencies());
    ASSERT_TRUE(room);
    EXPECT_TRUE(room->callOngoing());
    EXPECT_TRUE(room->callOngoingVideo());
    EXPECT_FALSE(scope->openRoom(route("c2"), roomDependencies())->callOngoing());

    scope.reset();
    auto next = makeScope();
    EXPECT_FALSE(next->openRoom(route("c1"), roomDependencies())->callOngoing());
    ring("call:cancelled");
    EXPECT_FALSE(next->runningCalls().video(QStringLiteral("c1")));
}

TEST_F(AccountScopeTest, FamilyFeedsAreLentToTheirHolderAndEndedWithTheScope)
{
    std::unique_ptr<AccountScope> scope = makeScope();
    AccountHeld<FeedStore> petrov = scope->makeFamilyFeed(QStringLiteral("fam-1"));
    EXPECT_EQ(petrov->familyId(), std::optional<QString>(QStringLiteral("fam-1")));
    // Every holder gets a feed of its own, apart from the all-families one.
    AccountHeld<FeedStore> again = scope->makeFamilyFeed(QStringLiteral("fam-1"));
    EXPECT_NE(again.get(), petrov.get());
    EXPECT_NE(again.get(), &scope->feed());
    // A holder that lets go ends its feed at once.
    QPointer<FeedStore> released(again.get());
    again.reset();
    EXPECT_TRUE(released.isNull());
    // A thread handed out by a family's feed outlives the scope but is ended with it.
    QPointer<FeedStore> gone(petrov.get());
    std::shared_ptr<FeedCommentsStore> thread = petrov->commentsStore(QStringLiteral("p1"), std::nullopt);
    EXPECT_TRUE(thread->isActive());
    scope.reset();
    EXPECT_TRUE(gone.isNull());
    EXPECT_FALSE(petrov);
    EXPECT_FALSE(thread->isActive());
}

TEST_F(AccountScopeTest, TheFeedsRememberedRevisionsAreSharedWithinTheAccountAndGoWithIt)
{
    auto scope = makeScope();
    APIClient& client = scope->feedAPI().api();
    const JSONDiskCache::Scope cache = client.cache().scope();
    // An invalidation through one of the account's feed clients holds in every other.
    scope->feedAPI().revisions().bump(QStringLiteral("p1"), client, cache, true);
    EXPECT_EQ(scope->feedAPI().revisions().version(QStringLiteral("p1"), client, cache), 1u);
    EXPECT_TRUE(scope->feedAPI().revisions().deleted(client, cache).contains(QStringLiteral("p1")));
    // The next account starts from nothing, also over the same client and cache.
    scope.reset();
    auto next = makeScope();
    EXPECT_EQ(next->feedAPI().revisions().version(QStringLiteral("p1"), client, cache), 0u);
    EXPECT_TRUE(next->feedAPI().revisions().deleted(client, cache).isEmpty());
}

} // namespace
