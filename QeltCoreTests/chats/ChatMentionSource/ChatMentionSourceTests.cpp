/*
 * Drives a mention source through rosters that arrive late, fail, overtake one another or end
 * after the source is gone. MentionSourceTest replaces the loader with held() coroutines, so a
 * test picks the moment and the order in which loads finish; validity and the block list are plain
 * fields it can flip. FakeEvents feeds a real SocketEventRouter to check how socket events
 * invalidate or refresh the source. MentionRulesServerTest then builds the source through
 * ChatMentionSourceRules089::make against the test server, with only the socket, block list and
 * user stream faked.
 */
#include "ChatMentionSource/ChatMentionEvents089.h"
#include "ChatMentionSource/ChatMentionSource089.h"
#include "ChatMentionSource/ChatMentionSourceRules089.h"
#include "ChatsApi/ChatsAPI.h"
#include "SocketRouting/SocketEventRouter.h"

#include "Api/ClientFixture.h"
#include "ChatCompanions/CompanionFakes.h"
#include "Harness/TestTask.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <QtCore/QTimer>
#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace qelt::test {
namespace {

ChatMember member(const QString& id)
{
    ChatMember m;
    m.id = id;
    m.name = id;
    return m;
}

// Keeps the given order, which the tests rely on when they look at members by index or at the last
// one.
ChatMembers roster(std::initializer_list<const char*> ids)
{
    ChatMembers members;
    for (const char* id : ids)
        members.members.push_back(member(QString::fromUtf8(id)));
    return members;
}

// One load the test answers when it chooses.
struct HeldLoad {
    // Works as a gate: held() waits for its timeout, and finish() brings that timeout forward.
    std::unique_ptr<QTimer> release = std::make_unique<QTimer>();
    // The token the source handed to the loader, kept so that a test can see whether the source
    // cancelled this load.
    CancelToken cancel;
    std::optional<ChatMembers> answer;
    bool fails = false;
    // Set before the throw as well as before the answer, so finish() can wait for failing loads
    // too.
    bool returned = false;
};

// Takes the shared pointer by value: the coroutine's own copy keeps the load and its timer alive
// while it is suspended.
QCoro::Task<std::optional<ChatMembers>> held(std::shared_ptr<HeldLoad> load)
{
    co_await load->release.get();
    load->returned = true;
    // A failure wins over any answer that was set, which lets a test pair a usable roster with an
    // error.
    if (load->fails)
        throw std::runtime_error("offline");
    co_return load->answer;
}

// Owns one source for chat c1 and viewer me, and records each load it starts. A test calls
// refresh(), then finish() with the index of the load to answer.
class MentionSourceTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    void make()
    {
        // The callbacks read valid and blocked through this at every call, so changing a field
        // takes effect without building a new source.
        source = std::make_unique<ChatMentionSource089>(
            QStringLiteral("c1"), QStringLiteral("me"), [this] { return valid; },
            [this](CancelToken cancel) {
                auto load = std::make_shared<HeldLoad>();
                load->release->setSingleShot(true);
                // Running, so that awaiting it waits; the test restarts it to answer.
                load->release->start(std::chrono::hours(1));
                load->cancel = std::move(cancel);
                // Recorded in starting order, so loads[1] belongs to the second refresh that
                // really started a load.
                loads.push_back(load);
                return held(load);
            },
            [this] { return blocked; });
        QObject::connect(source.get(), &ChatMentionSource089::changed, [this] { ++changes; });
    }

    // Answers one load and returns after its coroutine has resumed. The answer and the failure
    // flag must be set before the restart, because held() reads them as soon as the timer fires.
    void finish(std::size_t index, std::optional<ChatMembers> answer, bool fails = false)
    {
        HeldLoad& load = *loads.at(index);
        load.answer = std::move(answer);
        load.fails = fails;
        // Replaces the hour-long wait with a timeout on the next pass of the event loop.
        load.release->start(0);
        ASSERT_TRUE(waitUntil([&] { return load.returned; }));
    }

    void TearDown() override
    {
        // The source goes first, so the answers given below to leftover loads arrive with no
        // source to receive them.
        source.reset();
        // No coroutine is left waiting on a timer that goes away.
        for (std::size_t i = 0; i < loads.size(); ++i)
            if (!loads[i]->returned)
                finish(i, std::nullopt);
    }

    bool valid = true;
    QSet<QString> blocked;
    int changes = 0;
    std::vector<std::shared_ptr<HeldLoad>> loads;
    std::unique_ptr<ChatMentionSource089> source;
};

// Follows one load from start to acceptance: nothing is offered while it runs, and the accepted
// context carries the identity that refresh() gave out.
TEST_F(MentionSourceTest, ARosterShowsOnlyOnceItsLoadIsAccepted)
{
    source->refresh();
    const QUuid ticket = source->ticket();
    // This signal comes from the refresh itself, before any answer; acceptance adds the second one
    // checked at the end.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(source->currentContext());
    ASSERT_EQ(loads.size(), 1u);

    finish(0, roster({"a", "me", "b"}));
    const auto context = source->currentContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->identity, ticket);
    EXPECT_EQ(context->chatID, "c1");
    EXPECT_EQ(context->viewerID, "me");
    EXPECT_TRUE(context->canAccess);
    // The viewer stays in the list: a, me and b make three, with b at index 2.
    ASSERT_EQ(context->members.size(), 3u);
    EXPECT_EQ(context->members[0].id, "a");
    EXPECT_EQ(context->members[2].id, "b");
    EXPECT_FALSE(source->hasTask());
    EXPECT_EQ(changes, 2);
}

TEST_F(MentionSourceTest, UnusableLoadsLeaveTheRosterEmptyAndSayNothing)
{
    struct Case {
        const char* name;
        std::optional<ChatMembers> answer;
        bool fails;
    };
    // A roster counts only if it contains the viewer's id in exactly the same case. The failure
    // row does contain the viewer, so only the error can be what rejects it.
    const std::vector<Case> cases = {
        {"no answer", std::nullopt, false},
        {"failure", roster({"me"}), true},
        {"viewer missing", roster({"a", "b"}), false},
        {"viewer differs in case", roster({"ME"}), false},
        {"empty roster", roster({}), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // All rows share one source, so the count starts again each time and the newest load is
        // the one to answer.
        changes = 0;
        source->refresh();
        finish(loads.size() - 1, cases[i].answer, cases[i].fails);
        EXPECT_FALSE(source->roster());
        EXPECT_FALSE(source->currentContext());
        EXPECT_EQ(changes, 1); // the refresh's own emptying only
    }
}

// Finishes two loads in reverse order and expects the later refresh to win.
TEST_F(MentionSourceTest, AnOvertakenLoadNeverWritesEvenWhenItFinishesLast)
{
    source->refresh();
    source->refresh();
    const QUuid second = source->ticket();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_TRUE(loads[0]->cancel.isCancelled());
    EXPECT_FALSE(loads[1]->cancel.isCancelled());

    finish(1, roster({"me", "b"}));
    const int afterSecond = changes;
    // The fake ignores its cancelled token and answers with a roster that includes the viewer, so
    // the source itself has to drop it.
    finish(0, roster({"me", "stale"}));
    ASSERT_TRUE(source->currentContext());
    EXPECT_EQ(source->currentContext()->identity, second);
    EXPECT_EQ(source->currentContext()->members.back().id, "b");
    EXPECT_EQ(changes, afterSecond);
}

// Covers two ways to lose a running load: validity is false at the moment it ends, or invalidate()
// is called before it ends.
TEST_F(MentionSourceTest, ALoadEndingWhileInvalidOrInvalidatedIsDropped)
{
    source->refresh();
    valid = false;
    finish(0, roster({"me"}));
    // Validity is back before the check, so an empty roster means the answer was dropped and not
    // just hidden.
    valid = true;
    EXPECT_FALSE(source->roster());

    source->refresh();
    changes = 0;
    source->invalidate();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(loads[1]->cancel.isCancelled());
    EXPECT_FALSE(source->hasTask());
    // The late answer neither fills the roster nor signals: the count stays at the one change from
    // invalidate().
    finish(1, roster({"me"}));
    EXPECT_FALSE(source->roster());
    EXPECT_EQ(changes, 1);
}

// currentContext() asks for validity at each read, while roster() returns what is held regardless.
// The same identity comes back afterwards, with no new load.
TEST_F(MentionSourceTest, ValidityHidesTheHeldRosterWithoutDroppingIt)
{
    source->refresh();
    finish(0, roster({"me"}));
    const QUuid identity = source->currentContext()->identity;
    valid = false;
    EXPECT_FALSE(source->currentContext());
    EXPECT_TRUE(source->roster());
    valid = true;
    ASSERT_TRUE(source->currentContext());
    EXPECT_EQ(source->currentContext()->identity, identity);
}

TEST_F(MentionSourceTest, ARefreshWhileInvalidStartsNoLoad)
{
    valid = false;
    source->refresh();
    EXPECT_TRUE(loads.empty());
    EXPECT_FALSE(source->hasTask());
    // The refresh still announces a change, although it starts no load.
    EXPECT_EQ(changes, 1);
}

TEST_F(MentionSourceTest, ExclusionsFollowTheBlockListOnEveryRead)
{
    source->refresh();
    finish(0, roster({"me", "a", "b"}));
    EXPECT_TRUE(source->currentContext()->excludedIDs.isEmpty());
    blocked = {QStringLiteral("a")};
    EXPECT_EQ(source->currentContext()->excludedIDs, QSet<QString>{QStringLiteral("a")});
    // The held roster carries no exclusions; they are worked out when currentContext() is read, so
    // a changed block list needs no second load.
    EXPECT_TRUE(source->roster()->excludedIDs.isEmpty());
    EXPECT_EQ(loads.size(), 1u);
}

// The member list is the same both times, yet the identity changes, so a context can be matched to
// the refresh that produced it.
TEST_F(MentionSourceTest, EveryAcceptedLoadGetsTheTicketOfItsRefresh)
{
    source->refresh();
    finish(0, roster({"me"}));
    const QUuid first = source->currentContext()->identity;
    source->refresh();
    const QUuid ticket = source->ticket();
    finish(1, roster({"me"}));
    EXPECT_NE(source->currentContext()->identity, first);
    EXPECT_EQ(source->currentContext()->identity, ticket);
}

TEST_F(MentionSourceTest, ReleasingTheSourceCancelsItsLoad)
{
    source->refresh();
    source.reset();
    EXPECT_TRUE(loads[0]->cancel.isCancelled());
    finish(0, roster({"me"})); // resumes into a source that is gone
}

// The socket's event stream, driven by the test.
class FakeEvents final : public QObject, public SocketEventSource {
public:
    // Returns an empty connection, so disconnecting it does nothing; a handler falls silent only
    // when its context object is destroyed.
    QMetaObject::Connection subscribeEvents(QObject* context, std::function<void(const SocketEvent&)> handler) override
    {
        handlers.push_back({QPointer<QObject>(context), std::move(handler)});
        return {};
    }
    // Calls the handlers directly, so their effects can be checked right after send() returns.
    void send(const SocketEvent& event)
    {
        for (auto& [context, handler] : handlers)
            if (context)
                handler(event);
    }
    std::vector<std::pair<QPointer<QObject>, std::function<void(const SocketEvent&)>>> handlers;
};

// User and revision together mark a sign-in: u1 at revision 1 and u1 at revision 2 count as
// different sessions.
APIRequestSession sessionOf(const char* user, quint64 revision = 1)
{
    APIRequestSession session;
    session.scope.user = QString::fromUtf8(user);
    session.authenticationRevision = revision;
    return session;
}

SocketEvent event(const QString& name, JSONValue data, std::optional<APIRequestSession> session)
{
    return SocketEvent{name, std::move(data), std::move(session)};
}

// Checks the mapping from event to reaction alone, without a source. An event counts only if its
// session equals the bound one and that session is still current.
TEST(ChatMentionEvents, EachMemberEventOfTheSignInSteersTheBoundChat)
{
    using R = ChatMentionEvents089::Reaction;
    const APIRequestSession mine = sessionOf("u1");
    const JSONValue here = JSONValue::object({{"chatId", "c1"}, {"userId", "u2"}});
    const JSONValue there = JSONValue::object({{"chatId", "c9"}, {"userId", "u2"}});
    struct Case {
        const char* name;
        SocketEvent event;
        bool current;
        R expected;
    };
    // The chat named in a member event makes no difference: an event for c9, or one naming no
    // chat, steers the source bound to c1 just like one for c1. Removal also invalidates first,
    // whereas an addition or update only refreshes.
    const std::vector<Case> cases = {
        {"disconnected", event(SocketEvent::disconnected, nullptr, mine), true, R::invalidate},
        {"connected", event(SocketEvent::connected, nullptr, mine), true, R::refresh},
        {"member updated here", event(QStringLiteral("chat:member-updated"), here, mine), true, R::refresh},
        {"member added here", event(QStringLiteral("chat:member:added"), here, mine), true, R::refresh},
        {"member removed here", event(QStringLiteral("chat:member:removed"), here, mine), true,
         R::invalidateThenRefresh},
        {"member event naming no chat", event(QStringLiteral("chat:member:added"), nullptr, mine), true, R::refresh},
        {"member updated elsewhere", event(QStringLiteral("chat:member-updated"), there, mine), true, R::refresh},
        {"member removed elsewhere", event(QStringLiteral("chat:member:removed"), there, mine), true,
         R::invalidateThenRefresh},
        {"other event", event(QStringLiteral("message:new"), here, mine), true, R::none},
        {"other chat event here", event(QStringLiteral("chat:updated"), here, mine), true, R::none},
        {"refused connection", event(SocketEvent::refused, nullptr, mine), true, R::none},
        {"no session", event(SocketEvent::connected, nullptr, std::nullopt), true, R::none},
        {"other user", event(SocketEvent::connected, nullptr, sessionOf("u2")), true, R::none},
        {"later sign-in", event(SocketEvent::connected, nullptr, sessionOf("u1", 2)), true, R::none},
        {"session no longer current", event(SocketEvent::disconnected, nullptr, mine), false, R::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatMentionEvents089::reaction(RoutedEvent::parse(c.event), mine, c.current),
                  c.expected);
    }
}

// Runs the same mapping through a real router and binding, with c9 in the payload while the source
// belongs to c1.
TEST_F(MentionSourceTest, AMemberRemovedInAnotherChatDropsAndReloadsTheRoster)
{
    FakeEvents socket;
    SocketEventRouter events(socket);
    const APIRequestSession mine = sessionOf("u1");
    ChatMentionSourceBinding089 binding(*source, events, mine, [](const APIRequestSession&) { return true; });
    source->refresh();
    finish(0, roster({"me"}));
    ASSERT_TRUE(source->currentContext());
    changes = 0;

    socket.send(event(QStringLiteral("chat:member:removed"), JSONValue::object({{"chatId", "c9"}}), mine));
    // The removal starts the second load at once, and until that is answered no context is
    // offered.
    EXPECT_EQ(loads.size(), 2u);
    EXPECT_FALSE(source->currentContext());
    EXPECT_EQ(changes, 2); // emptied by the invalidation, then by the refresh

    finish(1, roster({"me"}));
    socket.send(event(QStringLiteral("chat:member-updated"), JSONValue::object({{"chatId", "c9"}}), mine));
    EXPECT_EQ(loads.size(), 3u);
}

// After the sign-in ends, a connect must not start a load and a disconnect must not cancel the one
// already running.
TEST_F(MentionSourceTest, ABindingIgnoresEventsOnceItsSignInIsGone)
{
    FakeEvents socket;
    SocketEventRouter events(socket);
    bool current = true;
    const APIRequestSession mine = sessionOf("u1");
    ChatMentionSourceBinding089 binding(*source, events, mine, [&](const APIRequestSession&) { return current; });
    socket.send(event(SocketEvent::connected, nullptr, mine));
    ASSERT_EQ(loads.size(), 1u);
    current = false;
    socket.send(event(SocketEvent::connected, nullptr, mine));
    socket.send(event(SocketEvent::disconnected, nullptr, mine));
    EXPECT_EQ(loads.size(), 1u);
    // Load 0 is still unanswered, so a task that remains shows the disconnect was ignored.
    EXPECT_TRUE(source->hasTask());
}


// The account session's user stream, driven by the test.
struct FakeUsers {
    std::vector<std::pair<QPointer<QObject>, std::function<void(const std::optional<User>&)>>> handlers;
    std::optional<User> current;

    // Gives each new subscriber the current user at once, then every later publish().
    ChatMentionSourceRules089::UserSubscription subscription()
    {
        return [this](QObject* context, std::function<void(const std::optional<User>&)> handler) {
            // Has to run before the handler is moved into the list below.
            handler(current);
            handlers.push_back({QPointer<QObject>(context), std::move(handler)});
            return QMetaObject::Connection();
        };
    }
    void publish(std::optional<User> user)
    {
        // Stored before the handlers run, so a later subscriber starts with this user as well.
        current = std::move(user);
        for (auto& [context, handler] : handlers)
            if (context)
                handler(current);
    }
};

User userOf(const char* id)
{
    User user;
    user.id = QString::fromUtf8(id);
    return user;
}

// An absent context gives an empty list, the same as a context without members.
QStringList idsOf(const std::optional<ChatMentionContext089>& context)
{
    QStringList ids;
    if (context)
        for (const ChatMember& member : context->members)
            ids << member.id;
    return ids;
}

// Signs in u1 on the test server, creates group c1 with u1 and u2, and lets make() build sources
// on the real chats API.
class MentionRulesServerTest : public ClientTest {
protected:
    MentionRulesServerTest()
    {
        signIn(QStringLiteral("u1"));
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", "c1"}, {"type", "group"}, {"title", "Семья"},
                                    {"members", QJsonArray{"u1", "u2"}}});
        // Must be set before make(), since subscribing reports the current user immediately.
        users.current = userOf("u1");
    }

    ChatMentionSource089* make(QString chatId)
    {
        ChatMentionSourceRules089::Services services{api, events, blocks, users.subscription()};
        return ChatMentionSourceRules089::make(services, std::move(chatId), QStringLiteral("u1"),
                                               [this] { return holds; }, &parent);
    }
    // Counts member requests since the test began, so tests that load more than once compare it
    // with an earlier value.
    int loads() { return requestCount(QStringLiteral("/api/chats/c1/members")); }

    UploadProgress progress;
    ChatsAPI api{*client, progress};
    FakeEvents socket;
    SocketEventRouter events{socket};
    FakeBlockList blocks;
    FakeUsers users;
    bool holds = true;
    // Declared last and therefore destroyed first, taking the sources it still owns with it while
    // the services they use exist.
    QObject parent;
};

TEST_F(MentionRulesServerTest, TheRosterComesFromTheServerWithoutTheMembersTheUserBlocked)
{
    ChatMentionSource089* source = make(QStringLiteral("c1"));
    source->refresh();
    ASSERT_TRUE(waitUntil([&] { return source->currentContext().has_value(); }));
    EXPECT_EQ(idsOf(source->currentContext()), (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_TRUE(source->currentContext()->excludedIDs.isEmpty());

    // Blocking shows at the next read, without a reload; only the roster's people count.
    int changes = 0;
    QObject::connect(source, &ChatMentionSource089::changed, [&] { ++changes; });
    // u9 is blocked but not a member of c1, so only u2 turns up among the exclusions.
    blocks.set({QStringLiteral("u2"), QStringLiteral("u9")});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(source->currentContext()->excludedIDs, QSet<QString>{QStringLiteral("u2")});
    blocks.set({});
    EXPECT_TRUE(source->currentContext()->excludedIDs.isEmpty());
    // Blocking and unblocking cost no request: the count is still the one from the first refresh.
    EXPECT_EQ(loads(), 1);

    // A chat the holder no longer vouches for (read-only, the bar gone) offers nobody and asks nothing.
    holds = false;
    EXPECT_FALSE(source->currentContext());
    source->refresh();
    EXPECT_EQ(loads(), 1);

    // Signed out: the sign-in the source was made under is over.
    holds = true;
    signOut();
    EXPECT_FALSE(source->currentContext());
}

// Any publish drops the roster at once; only one naming the source's own viewer loads it again.
TEST_F(MentionRulesServerTest, ARepublishedViewerReloadsTheRosterAndAnyoneElseDropsIt)
{
    struct Case {
        const char* name;
        std::optional<User> published;
        bool reloads;
    };
    const Case cases[] = {
        {"the same user again (a profile reload)", userOf("u1"), true},
        {"another user", userOf("u2"), false},
        {"nobody", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's publish changed the current user, and a new source would be told of
        // that one on subscribing.
        users.current = userOf("u1");
        ChatMentionSource089* source = make(QStringLiteral("c1"));
        source->refresh();
        ASSERT_TRUE(waitUntil([&] { return source->currentContext().has_value(); }));
        // Taken after the first load, so a reload shows as exactly one more request and a drop as
        // none.
        const int before = loads();
        users.publish(c.published);
        EXPECT_FALSE(source->currentContext()); // dropped at once either way
        if (c.reloads) {
            EXPECT_TRUE(waitUntil([&] { return source->currentContext().has_value(); }));
            EXPECT_EQ(loads(), before + 1);
        } else {
            EXPECT_FALSE(source->hasTask());
            EXPECT_EQ(loads(), before);
        }
        // Ends this round's source here, because the next publish is meant for the next round's
        // source alone.
        delete source;
    }
}

} // namespace
} // namespace qelt::test
