/*
 * Drives the binding between the application and its media auto-download engine with a recording
 * engine in place of the real one, and checks what reaches that engine. The fixture's inputs are
 * lambdas over the test's own variables, so a test changes the user, the session or the foreground
 * state and the binding sees it the next time it asks. Messages come by a direct call, as parsed
 * socket events and through a subscribed router, and end in the same recorded batches. Owner
 * changes wait for the event loop, so tests turn the loop before reading them; batches, drops and
 * cancels are read right after the call.
 */
#include "Services/AppMediaAutoDownload090.h"

#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QCoreApplication>

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Records calls in order instead of downloading. Repeats are kept, so a test can tell one call
// from two equal ones, and an owner of none is stored as an empty optional rather than skipped.
struct Engine final : MediaAutoDownloadControl090 {
    std::vector<std::optional<MediaAutoDownloadAuthority090>> owners;
    std::vector<bool> allowed;
    int cancels = 0;
    std::vector<std::vector<ChatMessage>> batches;
    void updateContext(const MediaAutoDownloadContext090&) override {}
    void setOwner(std::optional<MediaAutoDownloadAuthority090> owner) override { owners.push_back(owner); }
    void setExecutionAllowed(bool on) override { allowed.push_back(on); }
    void cancelPending() override { ++cancels; }
    // One drop becomes one string: the id, a colon and the remaining urls joined by commas. A
    // deleted d1 gives "d1:" and an edited e1 that keeps one picture gives "e1:/uploads/kept.jpg",
    // so one list comparison checks both the message and what it keeps.
    void dropMessage(const QString& id, const std::vector<Attachment>& remaining) override
    {
        QStringList urls;
        for (const Attachment& a : remaining)
            urls << a.url;
        drops.push_back(id + QLatin1Char(':') + urls.join(QLatin1Char(',')));
    }
    QStringList drops;
    void enqueue(const std::vector<ChatMessage>& messages, const APIRequestSession&) override
    {
        // An empty batch is stored too, which lets a test tell "offered nothing" from "not
        // offered". The session is not kept; a refused one shows as a batch that did not arrive.
        batches.push_back(messages);
    }
};

// Sets just the scope's user and generation, so sessionOf("u1") and sessionOf("u1", 7) differ in
// the generation alone: the current session and a stale one of the same user.
APIRequestSession sessionOf(std::optional<QString> user, quint64 generation = 1)
{
    APIRequestSession s;
    s.scope.user = std::move(user);
    s.scope.generation = generation;
    return s;
}

ChatMessage message(int i, QString sender = QStringLiteral("u2"))
{
    ChatMessage m;
    m.id = QStringLiteral("m%1").arg(i);
    m.senderId = std::move(sender);
    return m;
}

// Each test holds its binding in a local, which is destroyed before the fixture's fields. That
// order matters, because the binding refers to the engine and its lambdas capture the fixture.
class BindingTest : public ::testing::Test {
protected:
    std::unique_ptr<AppMediaAutoDownload090> binding()
    {
        MediaAutoDownloadInputs090 in;
        in.currentSession = [this] { return current; };
        in.isCurrent = [this](const APIRequestSession& s) { return s == current; };
        // Derived from the same variable as the user id, so the two answers cannot disagree.
        in.signedIn = [this] { return user.has_value(); };
        in.userId = [this] { return user; };
        // These two fixed rules hold until a test calls followSafety(), whose lists then take
        // their place.
        in.hidesAuthor = [](const QString& sender) { return sender == QStringLiteral("blocked"); };
        in.isReportedMessage = [](const QString& id) { return id == QStringLiteral("m3"); };
        in.applicationActive = [this] { return active; };
        auto access = std::make_shared<MediaAutoDownloadAuthority090::Access>();
        // The access object gets the very check the inputs use, so both judge a session against
        // the fixture's current one.
        access->isCurrent = in.isCurrent;
        in.access = access;
        return std::make_unique<AppMediaAutoDownload090>(engine, in);
    }
    // Runs what is already posted to the event loop, which is when a requested owner refresh
    // reaches the engine.
    static void turn() { QCoreApplication::processEvents(); }

    Engine engine;
    std::optional<QString> user = QStringLiteral("u1");
    APIRequestSession current = sessionOf(QStringLiteral("u1"));
    bool active = false;
};

TEST_F(BindingTest, StartsOnceAndRunsOnlyInTheForeground)
{
    auto owned = binding();
    auto& b = *owned;
    b.start();
    b.start();
    turn();
    // One entry, not two: the first start hands on the inactive state and the second adds nothing.
    EXPECT_EQ(engine.allowed, (std::vector<bool>{false}));
    ASSERT_EQ(engine.owners.size(), 1u);
    EXPECT_EQ(engine.owners[0]->owner, QStringLiteral("u1"));
    b.setForeground(true);
    b.setForeground(false);
    EXPECT_EQ(engine.allowed, (std::vector<bool>{false, true, false}));
}

TEST_F(BindingTest, RapidOwnerRefreshesCollapseAndSignOutClearsTheOwner)
{
    auto owned = binding();
    auto& b = *owned;
    b.refreshOwner();
    b.refreshOwner();
    user.reset();
    b.refreshOwner();
    // Three refreshes before this turn end in one setOwner call. It takes the state as it is at
    // the turn, when the user has already been reset, so the one owner recorded is none.
    turn();
    ASSERT_EQ(engine.owners.size(), 1u);
    EXPECT_FALSE(engine.owners[0]);
    user = QStringLiteral("u9"); // another user than the session's
    b.refreshOwner();
    turn();
    // The inputs' user must match the session's: u9 against a session of u1 gives no owner.
    EXPECT_FALSE(engine.owners.back());
}

TEST_F(BindingTest, OffersTheLast64FilteredUnderTheCurrentSessionOnly)
{
    auto owned = binding();
    auto& b = *owned;
    std::vector<ChatMessage> batch;
    for (int i = 0; i < 65; ++i)
        batch.push_back(message(i, i == 5 ? QStringLiteral("blocked") : QStringLiteral("u2")));
    // The cap is applied before the filters. Of 65 messages the last 64 are kept, then m3 and m5
    // go and 62 remain. Filtering first would leave 63, which is under the cap, and m0 would still
    // be at the front.
    b.handleIncoming(batch, current);
    ASSERT_EQ(engine.batches.size(), 1u);
    EXPECT_EQ(engine.batches[0].size(), 62u); // m0 dropped by the cap, m3 reported, m5 hidden
    EXPECT_EQ(engine.batches[0].front().id, QStringLiteral("m1"));

    b.handleIncoming({message(1, QStringLiteral("blocked"))}, current);
    ASSERT_EQ(engine.batches.size(), 2u);
    // A batch whose messages are all filtered out is still handed on, as an empty one.
    EXPECT_TRUE(engine.batches[1].empty());

    b.handleIncoming({message(1)}, sessionOf(QStringLiteral("u1"), 7)); // stale
    b.handleIncoming({message(1)}, sessionOf(QStringLiteral("u2")));    // another user's
    EXPECT_EQ(engine.batches.size(), 2u);
}

namespace {

// The safety centre's two lists, changed by the test.
struct Safety final : SafetyPort {
    QSet<QString> blocked, reported;
    std::vector<std::function<void(const QSet<QString>&)>> blockedHandlers, reportedHandlers;
    void wipe() override {}
    // The handler gets the current set during the subscription itself, so the binding has to tell
    // this first call from a later change. The returned connection is empty, and the handlers stay
    // for the life of this object.
    QMetaObject::Connection subscribeIDs(QObject*, std::function<void(const QSet<QString>&)> handler) override
    {
        handler(blocked);
        blockedHandlers.push_back(std::move(handler));
        return {};
    }
    QMetaObject::Connection subscribeReported(QObject*, std::function<void(const QSet<QString>&)> handler) override
    {
        handler(reported);
        reportedHandlers.push_back(std::move(handler));
        return {};
    }
    // Replaces the whole set and tells the handlers before it returns, so a test can read the
    // engine's cancels on its next line.
    void setReported(QSet<QString> keys)
    {
        reported = std::move(keys);
        for (auto& h : reportedHandlers)
            h(reported);
    }
    void setBlocked(QSet<QString> ids)
    {
        blocked = std::move(ids);
        for (auto& h : blockedHandlers)
            h(blocked);
    }
};

QStringList ids(const std::vector<ChatMessage>& messages)
{
    QStringList out;
    for (const ChatMessage& m : messages)
        out << m.id;
    return out;
}

} // namespace

TEST_F(BindingTest, TheSafetyCentresListsKeepReportedMessagesAndHiddenAuthorsOutAndTheirChangesDropQueuedWork)
{
    Safety safety;
    safety.blocked = {QStringLiteral("b")};
    // The kind before the colon decides: "message:m2" keeps that message out and "user:r" keeps
    // out what r wrote, here m6, while "status:m4" names a status and leaves the message m4 in.
    safety.reported = {QStringLiteral("message:m2"), QStringLiteral("user:r"), QStringLiteral("status:m4")};
    auto owned = binding();
    auto& b = *owned;
    b.followSafety(safety);
    EXPECT_EQ(engine.cancels, 0); // the lists as they are at the start drop nothing
    // The inputs' own rules give way to the centre's ("m3" is no longer reported).
    const std::vector<ChatMessage> batch{message(1), message(2), message(3), message(4), message(5, QStringLiteral("b")),
                                         message(6, QStringLiteral("r")), message(7, QString())};
    b.handleIncoming(batch, current);
    ASSERT_EQ(engine.batches.size(), 1u);
    EXPECT_EQ(ids(engine.batches[0]), (QStringList{u"m1"_qs, u"m3"_qs, u"m4"_qs, u"m7"_qs}));

    // A report filed now: queued work is dropped and the message is skipped from then on.
    safety.setReported(safety.reported + QSet<QString>{QStringLiteral("message:m3")});
    EXPECT_EQ(engine.cancels, 1);
    // Emptying the blocked list counts as a change and cancels too. Afterwards m5 is offered
    // again, but m6 stays out because r is still reported.
    safety.setBlocked({});
    EXPECT_EQ(engine.cancels, 2);
    b.handleIncoming(batch, current);
    ASSERT_EQ(engine.batches.size(), 2u);
    EXPECT_EQ(ids(engine.batches[1]), (QStringList{u"m1"_qs, u"m4"_qs, u"m5"_qs, u"m7"_qs}));
}

TEST_F(BindingTest, SocketEventsEndOnlyTheJobsTheyConcernUnderTheCurrentSession)
{
    auto owned = binding();
    auto& b = *owned;
    b.handleRouted(RoutedEvent::parse({QStringLiteral("message:new"), JSONValue::fromData(R"({"id":"n1","chatId":"c1","senderId":"u2","text":"hi","createdAt":"2026-01-01T10:00:00.000Z","attachments":[{"kind":"image","url":"/uploads/n1.jpg"}]})"),
                                       current}));
    ASSERT_EQ(engine.batches.size(), 1u);
    EXPECT_EQ(engine.batches[0][0].id, QStringLiteral("n1"));
    // The chat's update that follows a new message leaves its photo's download alone.
    b.handleRouted(RoutedEvent::parse({QStringLiteral("chat:updated"), JSONValue::fromData(R"({"chatId":"c1"})"), current}));
    b.handleRouted(RoutedEvent::parse({QStringLiteral("typing"), JSONValue(), current}));
    EXPECT_EQ(engine.cancels, 0);
    EXPECT_TRUE(engine.drops.isEmpty());
    // A deleted message ends its own jobs; an edited one those of what it no longer carries.
    b.handleRouted(RoutedEvent::parse({QStringLiteral("message:deleted"), JSONValue::fromData(R"({"id":"d1","chatId":"c1"})"), current}));
    b.handleRouted(RoutedEvent::parse({QStringLiteral("message:edited"), JSONValue::fromData(R"({"id":"e1","chatId":"c1","senderId":"u2","text":"new","createdAt":"2026-01-01T10:00:00.000Z","attachments":[{"kind":"image","url":"/uploads/kept.jpg"}]})"),
                                       current}));
    EXPECT_EQ(engine.drops, (QStringList{u"d1:"_qs, u"e1:/uploads/kept.jpg"_qs}));
    EXPECT_EQ(engine.cancels, 0);
    // Events of an old session or of none do nothing.
    b.handleRouted(RoutedEvent::parse({QStringLiteral("message:deleted"), JSONValue::fromData(R"({"id":"d2"})"), sessionOf(QStringLiteral("u1"), 9)}));
    b.handleRouted(RoutedEvent::parse({QStringLiteral("message:deleted"), JSONValue::fromData(R"({"id":"d3"})"), std::nullopt}));
    EXPECT_EQ(engine.drops.size(), 2);
    // A connection asks for the owner again, without start() having been called. Like the other
    // refreshes it lands on the loop's next turn.
    b.handleRouted(RoutedEvent::parse({SocketEvent::connected, JSONValue(), current}));
    turn();
    EXPECT_EQ(engine.owners.size(), 1u);
    // A payload that does not decode to a message gives no batch at all, unlike a decoded message
    // that is filtered out, which gives an empty one.
    b.handleRouted(RoutedEvent::parse({QStringLiteral("message:new"), JSONValue::fromData("[]"), current}));
    EXPECT_EQ(engine.batches.size(), 1u);
}

// The router's events are handed straight on.
struct Source final : SocketEventSource {
    // Past events are not kept, so the router has to subscribe before deliver() is called.
    QMetaObject::Connection subscribeEvents(QObject*, std::function<void(const SocketEvent&)> handler) override
    {
        handlers.push_back(std::move(handler));
        return {};
    }
    void deliver(const SocketEvent& event)
    {
        for (const auto& handler : handlers)
            handler(event);
    }
    std::vector<std::function<void(const SocketEvent&)>> handlers;
};

TEST_F(BindingTest, ANewMessageIsOfferedAsTheRouterDecodedIt)
{
    Source source;
    int decodes = 0;
    // The decoder writes its own text over the payload's "hi". The text in the batch then tells
    // whether the router's message was used or the JSON was parsed a second time, and the counter
    // shows one decoding for one event.
    SocketEventRouter router(source, [&decodes](const JSONValue& json) {
        ++decodes;
        std::optional<ChatMessage> decoded = ChatMessage::fromJSON(json, Date::now());
        if (decoded)
            decoded->text = QStringLiteral("из роутера");
        return decoded;
    });
    auto owned = binding();
    owned->subscribe(router);
    source.deliver({QStringLiteral("message:new"),
                    JSONValue::fromData(R"({"id":"n1","chatId":"c1","senderId":"u2","text":"hi","createdAt":"2026-01-01T10:00:00.000Z"})"),
                    current});
    EXPECT_EQ(decodes, 1);
    ASSERT_EQ(engine.batches.size(), 1u);
    ASSERT_EQ(engine.batches[0].size(), 1u);
    EXPECT_EQ(engine.batches[0][0].text, QStringLiteral("из роутера"));
    source.deliver({QStringLiteral("message:deleted"), JSONValue::fromData(R"({"id":"n1"})"), current});
    EXPECT_EQ(engine.drops, QStringList{u"n1:"_qs});
}

TEST(AutoDownloadNetwork, WifiAWiredLinkOrAMobileOneSelectsAProfile)
{
    // Having no profile is not the same as being offline: the vpn row is connected and still
    // selects none.
    struct Row {
        std::optional<NetKind> kind;
        bool metered;
        bool connected;
        std::optional<MediaAutoDownloadProfile090> profile;
    };
    const Row rows[] = {
        {std::nullopt, false, false, std::nullopt},
        {NetKind::none, false, false, std::nullopt},
        {NetKind::wifi, false, true, MediaAutoDownloadProfile090::wifi},
        // Roaming is never known here: a paid link takes the mobile rule.
        {NetKind::wifi, true, true, MediaAutoDownloadProfile090::mobile},
        {NetKind::mobile, false, true, MediaAutoDownloadProfile090::mobile},
        {NetKind::vpn, false, true, std::nullopt},
        // A desktop's cable is as free as Wi-Fi unless the system calls it paid.
        {NetKind::other, false, true, MediaAutoDownloadProfile090::wifi},
        {NetKind::other, true, true, MediaAutoDownloadProfile090::mobile},
    };
    for (const Row& row : rows) {
        const MediaAutoDownloadContext090 context = AppMediaAutoDownload090::contextOf(row.kind, row.metered);
        EXPECT_EQ(context.connected, row.connected) << int(row.kind.value_or(NetKind::none));
        EXPECT_EQ(context.profile(), row.profile) << int(row.kind.value_or(NetKind::none));
    }
    // With the default policy a photo comes by itself on a cable and on a mobile link.
    const MediaAutoDownloadPolicy090 standard;
    // The photo of 2,000,000 bytes fits both limits: 10 * 1,048,576 = 10,485,760 bytes on a cable
    // and 5 * 1,048,576 = 5,242,880 on a mobile link.
    EXPECT_EQ(AppMediaAutoDownload090::contextOf(NetKind::other, false)
                  .byteLimit(MediaAutoDownloadKind090::photo, 2'000'000, standard),
              10 * 1'048'576);
    EXPECT_EQ(AppMediaAutoDownload090::contextOf(NetKind::mobile, false)
                  .byteLimit(MediaAutoDownloadKind090::photo, 2'000'000, standard),
              5 * 1'048'576);
    // A mobile link counts as metered even though the flag passed in is false.
    EXPECT_TRUE(AppMediaAutoDownload090::contextOf(NetKind::mobile, false).metered);
    EXPECT_TRUE(AppMediaAutoDownload090::contextOf(NetKind::vpn, false).vpn);
}

TEST_F(BindingTest, TheContainersLinkHandsOnWhatWasAskedBeforeTheBindingCame)
{
    active = true;
    MediaDownloadsLink link;
    link.start();
    link.setForeground(false);
    EXPECT_TRUE(engine.allowed.empty());
    auto owned = binding();
    link.attach(owned.get());
    EXPECT_TRUE(owned->isStarted());
    // The link replays in order: the start first, which gives true because the application is
    // active, then the kept setForeground(false).
    EXPECT_EQ(engine.allowed, (std::vector<bool>{true, false}));
    link.setForeground(true);
    EXPECT_EQ(engine.allowed.back(), true);
    // The link is left holding a binding that no longer exists and has to notice this by itself,
    // as nobody detaches it.
    owned.reset();
    link.setForeground(false); // the binding is gone: nothing reaches the engine
    EXPECT_EQ(engine.allowed.size(), 3u);
}

} // namespace
