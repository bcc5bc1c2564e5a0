// A live message to the open chat over the real chat list, as the application routes it
// (the list first, then the chat, over one router): the list's burst writes it, and the
// chat shows it from what that write committed, writing nothing itself; when the list's
// write is refused, the chat shows nothing.

#include "ChatRoom/RoomFixture.h"

#include "ChatList/ChatListStore.h"
#include "ChatStore/ChatInboxWindow120.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/MessageSQL.h"
#include "SocketRouting/SocketEventRouter.h"

#include <span>
#include <QtCore/QDateTime>

#include <algorithm>
#include <atomic>
#include <future>
#include <iterator>
#include <set>

namespace qelt::test {
namespace {

using namespace std::chrono_literals;

// The list store as the application's pane wiring hands it to an open chat.
class StoreList final : public ChatRoomChatList {
public:
    explicit StoreList(ChatListStore& store) : m_store(store) {}
    std::optional<std::vector<ChatSummary>> chats() const override { return m_store.chats(); }
    void refreshSoon() override { m_store.refreshSoon(); }
    QCoro::Task<std::optional<ChatReadTail121>> makeReadTail121(QString chatId,
                                                                std::optional<ChatReadWindow121> window) override
    {
        return m_store.makeReadTail121(std::move(chatId), std::move(window));
    }
    qint64 readIntent(const QString& chatId) const override { return m_store.readIntent121(chatId); }
    std::optional<PushTargetReadiness076> pushTargetReadiness076() const override { return std::nullopt; }
    std::optional<QString> myId() const override { return m_store.myId(); }
    QMetaObject::Connection subscribeLiveChanges(QObject* context,
                                                 std::function<void(const ChatLiveChanges&)> handler) override
    {
        return QObject::connect(&m_store, &ChatListStore::liveChangesCommitted, context, std::move(handler));
    }
    ChatPendingAPI::ConfirmSent sentConfirmation() override { return m_store.sentConfirmation(); }
    ConfirmChange changeConfirmation() override { return m_store.changeConfirmation(); }

private:
    ChatListStore& m_store;
};

// Holds a worker until opened, with no time limit of its own: a test that needs the
// worker meanwhile waits for its condition and fails there.
class Gate {
public:
    ~Gate() { open(); }
    std::function<void()> hold()
    {
        return [future = m_opened.get_future().share()] { future.wait(); };
    }
    void open()
    {
        if (!m_done) {
            m_done = true;
            m_opened.set_value();
        }
    }

private:
    std::promise<void> m_opened;
    bool m_done = false;
};

class RoomListWriteTest : public SignedInRoomTest {
protected:
    void SetUp() override
    {
        SignedInRoomTest::SetUp();
        addChat(QStringLiteral("c2"));
        // This test's list, started, is the writer: the fixture's goes with the store it wrote.
        chatList.ingest = nullptr;
        ingest.reset();
        // A database file of its own, so that what it holds can be read after a restart.
        store = runTask(ChatStore::open(folder.filePath(QStringLiteral("db"))));
        ChatListStore::Companions companions;
        companions.readers = std::make_shared<ChatMessageReader>();
        list = std::make_unique<ChatListStore>(*api, *store, router, std::nullopt, std::move(companions));
        list->setMyId([this] { return signedIn; });
        runTask(list->start(), 60s);
        ASSERT_TRUE(waitUntil([&] { return listIdle(); }, 60s));
        roomList = std::make_unique<StoreList>(*list);
    }
    void TearDown() override
    {
        for (const auto& model : models) {
            model->close();
            waitUntil([&] { return model->inFlightCount() == 0; }, 60s);
        }
        models.clear();
        waitUntil([&] { return listIdle(); }, 60s);
        roomList.reset();
        list.reset();
    }

    bool listIdle() const { return !list || (!list->isApplyingEvents() && !list->isRefreshing()); }

    test::TestRoom& openRoom()
    {
        ChatRoomDependencies d = deps();
        d.chatList = roomList.get();
        d.events = &router;
        auto model = std::make_unique<test::TestRoom>(
            ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"), QStringLiteral("direct")), d,
            persist);
        model->setSleep(clock.sleep());
        runTask(model->prepare(), 60s);
        model->open();
        runTask(model->settle(), 60s);
        runTask(persist.flush(), 60s);
        models.push_back(std::move(model));
        return *models.back();
    }

    // The chat open, with its window of three seeded rows loaded from the server when
    // `loaded`, else never loaded.
    test::TestRoom& openRoomWithHistory(bool loaded)
    {
        if (loaded)
            seed(3, t0);
        test::TestRoom& room = openRoom();
        if (loaded) {
            runTask(room.load(), 60s);
            runTask(room.settle(), 60s);
        }
        return room;
    }

    static QStringList shownIds(const test::TestRoom& room)
    {
        QStringList out;
        for (const ChatMessage& m : room.messages())
            out << m.id;
        return out;
    }

    static JSONValue messageJSON(const QString& id, const QString& sender, const QString& chat = QStringLiteral("c1"),
                                 QDateTime when = QDateTime::currentDateTimeUtc())
    {
        const QString at = when.toString(Qt::ISODateWithMs);
        return JSONValue(JSONObject{{QStringLiteral("id"), JSONValue(id)},
                                    {QStringLiteral("chatId"), JSONValue(chat)},
                                    {QStringLiteral("senderId"), JSONValue(sender)},
                                    {QStringLiteral("text"), JSONValue(QStringLiteral("живое"))},
                                    {QStringLiteral("createdAt"), JSONValue(at)}});
    }
    // The database trips of a message to a chat nobody has open.
    quint64 closedChatTrips(test::TestRoom& room)
    {
        const quint64 before = store->queue().roundTrips();
        socket.deliver(QStringLiteral("message:new"),
                       messageJSON(QStringLiteral("m0"), QStringLiteral("u2"), QStringLiteral("c2")),
                       client->requestSession());
        EXPECT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
        runTask(persist.flush(), 60s);
        return store->queue().roundTrips() - before;
    }
    quint64 statementsRun()
    {
        return runTask(store->queue().access([](Database& db) { return db.statementsRun(); }), 60s);
    }
    // How many of the room's publications while `act` and everything it starts run show
    // `shows` holding (the change it makes seen): a change shown once is published once.
    int publicationsShowing(test::TestRoom& room, const std::function<bool()>& shows, const std::function<void()>& act)
    {
        int published = 0;
        QObject context;
        QObject::connect(&room, &ChatPaneRoom::messagesChanged, &context, [&] { published += shows() ? 1 : 0; });
        act();
        EXPECT_TRUE(waitUntil([&] { return shows() && room.inFlightCount() == 0 && listIdle(); }, 60s));
        // What the write's observations hand on comes before the answer of an access after it.
        for (int i = 0; i < 2; ++i) {
            runTask(store->queue().read([](Database&) { return 0; }), 60s);
            runTask(room.settle(), 60s);
        }
        return published;
    }
    static int count(std::span<const ChatMessage> messages, const QString& id)
    {
        return int(std::count_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.id == id; }));
    }

    SocketEventRouter router{socket};
    std::unique_ptr<ChatListStore> list;
    std::unique_ptr<StoreList> roomList;
};

TEST_F(RoomListWriteTest, AMessageToTheOpenChatIsWrittenByTheListAloneAndOutlivesARestart)
{
    test::TestRoom& room = openRoom();
    RoomSignals seen(room);
    // What a message costs the database in a chat nobody has open...
    const quint64 closedChat = closedChatTrips(room);
    // ...and in the open one.
    const quint64 trips = store->queue().roundTrips();
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")),
                   client->requestSession());
    ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("m1")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(persist.flush(), 60s);
    const quint64 openChat = store->queue().roundTrips() - trips;
    RecordProperty("closedChatTrips", int(closedChat));
    RecordProperty("openChatTrips", int(openChat));
    // The list's write is the message's only one: the open chat adds no trip of its own.
    EXPECT_LE(openChat, closedChat);
    EXPECT_EQ(count(room.messages(), QStringLiteral("m1")), 1);
    EXPECT_TRUE(room.window().liveIds().contains(QStringLiteral("m1")));
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 1);

    // The same message again (a replay after a reconnection) is shown and sounded no second time.
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")),
                   client->requestSession());
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
    runTask(room.settle(), 60s);
    EXPECT_EQ(count(room.messages(), QStringLiteral("m1")), 1);
    sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 1);

    // A restart: the chat, the list and the database go, and the file is opened again.
    TearDown();
    runTask(persist.flush(), 60s);
    store.reset();
    store = runTask(ChatStore::open(folder.filePath(QStringLiteral("db"))), 60s);
    const std::vector<ChatMessage> rows = runTask(store->messageRows().loadMessages(QStringLiteral("c1"), 1000), 60s);
    EXPECT_EQ(count(rows, QStringLiteral("m1")), 1);
}

// The open chat takes a live message from the list's commit alone: its window's observation
// follows the write without a statement and hands nothing on, so the message costs the
// database's worker no statement more than in a chat nobody has open; the window's next
// change names it, beside its own rows.
TEST_F(RoomListWriteTest, AMessageToTheOpenChatReachesItOnceAndCostsNoStatementMore)
{
    seed(3, t0);
    test::TestRoom& room = openRoom();
    runTask(room.load(), 60s);
    runTask(room.settle(), 60s);
    std::vector<WindowChange120> seen;
    Observation observation = store->inbox().observeWindowChanges120(
        QStringLiteral("c1"), [&](const WindowChange120& change) { seen.push_back(change); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }, 60s));
    const auto deliverTo = [&](const QString& id, const QString& chat) {
        const quint64 before = statementsRun();
        socket.deliver(QStringLiteral("message:new"), messageJSON(id, QStringLiteral("u2"), chat),
                       client->requestSession());
        EXPECT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
        runTask(room.settle(), 60s);
        return statementsRun() - before;
    };
    // The first message of each chat opens its gap; the second is what a conversation costs.
    deliverTo(QStringLiteral("m0"), QStringLiteral("c2"));
    const quint64 closedChat = deliverTo(QStringLiteral("m1"), QStringLiteral("c2"));
    deliverTo(QStringLiteral("o0"), QStringLiteral("c1"));
    const size_t handedOn = seen.size();
    const quint64 openChat = deliverTo(QStringLiteral("o1"), QStringLiteral("c1"));
    RecordProperty("closedChatStatements", int(closedChat));
    RecordProperty("openChatStatements", int(openChat));
    EXPECT_LE(openChat, closedChat);
    EXPECT_EQ(seen.size(), handedOn);
    EXPECT_EQ(count(room.messages(), QStringLiteral("o1")), 1);

    // A write of the chat that is no live event: its change names the live rows too.
    runTask(store->messageRows().upsert(serverMessage(QStringLiteral("s9"), t0 + 50)), 60s);
    ASSERT_TRUE(waitUntil([&] { return seen.size() > handedOn; }, 60s));
    EXPECT_TRUE(seen[handedOn].inserted.contains(QStringLiteral("o1")));
    EXPECT_TRUE(seen[handedOn].inserted.contains(QStringLiteral("s9")));
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0; }, 60s));
    runTask(room.settle(), 60s);
    EXPECT_EQ(count(room.messages(), QStringLiteral("o1")), 1);
}

// The database may take the list's burst and answer it before the open chat, routed the
// same event right after the list, asks for the write: the chat still takes it.
TEST_F(RoomListWriteTest, AListWriteAnsweredBeforeTheOpenChatAsksIsStillTheMessagesOnlyOne)
{
    // Subscribed between the list and the chat: it lets the list's burst run to its answer.
    QObject between;
    bool answeredFirst = false;
    router.subscribeMessages(&between, [&](const SocketEvent&, const MessageEvent&) {
        answeredFirst = waitUntil([&] { return listIdle(); }, 60s);
    });
    test::TestRoom& room = openRoom();
    RoomSignals seen(room);
    const quint64 closedChat = closedChatTrips(room);
    const quint64 trips = store->queue().roundTrips();
    answeredFirst = false;
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("u2")),
                   client->requestSession());
    ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("m1")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(persist.flush(), 60s);
    ASSERT_TRUE(answeredFirst);
    // The list's write alone, as for a chat nobody has open: no write of the chat's own.
    EXPECT_LE(store->queue().roundTrips() - trips, closedChat);
    EXPECT_EQ(count(room.messages(), QStringLiteral("m1")), 1);
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 1);
}

// A window save still in the lane when the message comes would take the list's row away
// if it rewrote the window from its first message on: the row stays.
TEST_F(RoomListWriteTest, AWindowSaveQueuedBeforeTheMessageDoesNotTakeItsRowAway)
{
    // A window the server gave, with no gap above it, and a message that comes late,
    // between two of its rows.
    seed(3, t0);
    test::TestRoom& room = openRoom();
    runTask(room.load(), 60s);
    runTask(room.settle(), 60s);
    ASSERT_EQ(room.messages().size(), 3u);
    Gate lane;
    persist.run(lane.hold());
    room.persistWindow(); // the window without the new message, queued first
    const JSONValue late = messageJSON(QStringLiteral("late"), QStringLiteral("u2"), QStringLiteral("c1"),
                                       QDateTime::fromSecsSinceEpoch(t0 + 1, Qt::UTC).addMSecs(500));
    socket.deliver(QStringLiteral("message:new"), late, client->requestSession());
    ASSERT_TRUE(waitUntil([&] { return listIdle(); }, 60s));
    lane.open();
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0; }, 60s));
    runTask(room.settle(), 60s);
    const std::vector<ChatMessage> rows = stored();
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(count(rows, QStringLiteral("late")), 1);
}

// A window read before a live message's write and applied while the chat takes that
// message from the list's commit (the window's apply awaits the database meanwhile) leaves
// the message shown: no read of the window follows the write to bring it back.
TEST_F(RoomListWriteTest, AWindowAppliedWhileTheChatTakesALiveMessageKeepsIt)
{
    test::TestRoom& room = openRoomWithHistory(true);
    const std::optional<CachedWindow120> late =
        runTask(store->inbox().cachedWindow120(QStringLiteral("c1"), ChatStore::keepPerChat), 60s);
    ASSERT_TRUE(late);
    // A message of the user's own on its way: the apply asks after it, an await.
    delay(QStringLiteral("/api/chats/c1/messages"), 3000, QStringLiteral("POST"));
    ASSERT_TRUE(room.sendText(QStringLiteral("моё")));
    runTask(persist.flush(), 60s);
    Gate database;
    auto holding = store->queue().run(database.hold());
    // The list's write goes to the database first, then the apply's question.
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("live"), QStringLiteral("u2")),
                   client->requestSession());
    ASSERT_TRUE(waitUntil([&] { return list->isApplyingEvents(); }, 60s));
    auto applying = room.window().applyStoredWindow(*late);
    database.open();
    runTask(std::move(holding), 60s);
    runTask(std::move(applying), 60s);
    ASSERT_TRUE(waitUntil([&] { return listIdle(); }, 60s));
    // Before the answer to the send, whose write the window's observation hands on.
    EXPECT_EQ(count(room.messages(), QStringLiteral("live")), 1);
    runTask(room.settle(), 60s);
    EXPECT_EQ(count(room.messages(), QStringLiteral("live")), 1);
}

// A live deletion and a send's answer reach the open chat by the list's change list alone:
// the window's observation of the same write hands nothing on (another observation of the
// window sees no change either), so the chat publishes each once.
TEST_F(RoomListWriteTest, ALiveDeletionReachesTheOpenChatInOnePublication)
{
    test::TestRoom& room = openRoomWithHistory(true);
    ASSERT_EQ(room.messages().size(), 3u);
    const QString gone = room.messages()[1].id;
    std::vector<WindowChange120> seen;
    Observation observation = store->inbox().observeWindowChanges120(
        QStringLiteral("c1"), [&](const WindowChange120& change) { seen.push_back(change); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }, 60s));
    const quint64 before = statementsRun();
    const int published = publicationsShowing(
        room, [&] { return !room.window().hasMessage(gone); },
        [&] {
            socket.deliver(QStringLiteral("message:deleted"),
                           JSONValue(JSONObject{{QStringLiteral("id"), JSONValue(gone)},
                                                {QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))}}),
                           client->requestSession());
        });
    RecordProperty("deletionStatements", int(statementsRun() - before));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(room.messages().size(), 2u);
    EXPECT_EQ(count(stored(), gone), 0);
}

TEST_F(RoomListWriteTest, ASendsAnswerTurnsThePendingBubbleSentInOnePublication)
{
    test::TestRoom& room = openRoomWithHistory(true);
    std::vector<WindowChange120> seen;
    Observation observation = store->inbox().observeWindowChanges120(
        QStringLiteral("c1"), [&](const WindowChange120& change) { seen.push_back(change); });
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 1; }, 60s));
    // The pending copy's save is seen first; the answer's write after it is not.
    delay(QStringLiteral("/api/chats/c1/messages"), 500, QStringLiteral("POST"));
    const auto sent = [&] {
        return !room.messages().empty() && room.messages().back().text == u"моё" && !room.messages().back().isLocal();
    };
    size_t pendingSaved = 0;
    const int published = publicationsShowing(room, sent, [&] {
        ASSERT_TRUE(room.sendText(QStringLiteral("моё")));
        runTask(persist.flush(), 60s);
        ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }, 60s));
        pendingSaved = seen.size();
    });
    EXPECT_EQ(published, 1);
    EXPECT_EQ(seen.size(), pendingSaved);
    const std::vector<ChatMessage> rows = stored();
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_TRUE(std::none_of(rows.cbegin(), rows.cend(), [](const ChatMessage& m) { return m.isLocal(); }));
}

// The chat closes while its send's answer is on its way: the list's ingest writes the
// answer in place of the pending message once, the chat writes nothing of it, and the chat
// opened again shows the message once, sent.
TEST_F(RoomListWriteTest, ASendAnsweredAfterItsChatClosedIsWrittenOnceByTheList)
{
    test::TestRoom& room = openRoomWithHistory(true);
    delay(QStringLiteral("/api/chats/c1/messages"), 1500, QStringLiteral("POST"));
    ASSERT_TRUE(room.sendText(QStringLiteral("моё")));
    runTask(persist.flush(), 60s);
    // The commits that write message rows from here on.
    auto commits = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> first{false};
    Observation writes = store->queue().observe<int>(
        {MessageSQL::table}, [commits](Database&) { return commits->fetch_add(1); }, [&](const int&) { first = true; });
    ASSERT_TRUE(waitUntil([&] { return first.load(); }, 60s));
    const int before = commits->load();
    room.close();
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
    runTask(store->queue().read([](Database&) { return 0; }), 60s);
    runTask(persist.flush(), 60s);
    runTask(store->queue().read([](Database&) { return 0; }), 60s);
    EXPECT_EQ(commits->load() - before, 1);
    std::vector<ChatMessage> mine;
    for (const ChatMessage& m : stored())
        if (m.text == u"моё")
            mine.push_back(m);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_FALSE(mine.front().isLocal());
    EXPECT_EQ(mine.front().status, ChatMessage::Status::sent);

    test::TestRoom& again = openRoom();
    int shown = 0;
    for (const ChatMessage& m : again.messages())
        shown += m.text == u"моё" ? 1 : 0;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(again.window().hasMessage(mine.front().id));
}

// The chat's own edit, reaction change and deletion, once the server answers, are written
// by the list's ingest in line with the live events: the message table takes one commit for
// the change whether the server's echo of it comes before the answer or after it, or after
// the chat has gone, and the open chat shows it in one publication.
enum class OwnChange { edit, react, remove };
enum class EchoComes { beforeTheAnswer, afterTheAnswer, afterTheChatWent };

class RoomListWriteChangeTest : public RoomListWriteTest {
protected:
    // What the server made of the change (applied to its state by the test itself, so that
    // later pages agree), the answer the chat's request is given, and its echo.
    struct Made {
        QString path;
        QString method;
        QByteArray answer;
        QString event;
        JSONValue echo;
    };
    Made make(OwnChange change, const ChatMessage& m)
    {
        const QString path = QStringLiteral("/chats/c1/messages/") + m.id;
        const JSONValue chat(QStringLiteral("c1"));
        switch (change) {
        case OwnChange::edit: {
            const JSONValue copy = runTask(
                client->patch(path, JSONValue(JSONObject{{QStringLiteral("text"), JSONValue(QStringLiteral("правка"))}})),
                60s);
            return {path, QStringLiteral("PATCH"), copy.encoded(), QStringLiteral("message:edited"), copy};
        }
        case OwnChange::react: {
            const JSONValue answer = runTask(
                client->post(path + QStringLiteral("/react"),
                             JSONValue(JSONObject{{QStringLiteral("emoji"), JSONValue(thumbs)}})),
                60s);
            return {path + QStringLiteral("/react"), QStringLiteral("POST"), answer.encoded(),
                    QStringLiteral("message:reaction"),
                    JSONValue(JSONObject{{QStringLiteral("chatId"), chat},
                                         {QStringLiteral("id"), JSONValue(m.id)},
                                         {QStringLiteral("reactions"), *answer.find(u"reactions")}})};
        }
        case OwnChange::remove: {
            const JSONValue answer = runTask(client->del(path), 60s);
            return {path, QStringLiteral("DELETE"), answer.encoded(), QStringLiteral("message:deleted"),
                    JSONValue(JSONObject{{QStringLiteral("chatId"), chat}, {QStringLiteral("id"), JSONValue(m.id)}})};
        }
        }
        return {};
    }
    // The change made in the chat, as the user makes it.
    std::optional<QCoro::Task<void>> start(OwnChange change, test::TestRoom& room, const ChatMessage& m)
    {
        switch (change) {
        case OwnChange::edit:
            room.startEdit(m);
            EXPECT_TRUE(room.sendText(QStringLiteral("правка")));
            return std::nullopt;
        case OwnChange::react:
            return room.react(m, thumbs);
        case OwnChange::remove:
            return room.deleteMessage(m);
        }
        return std::nullopt;
    }
    // Whether the stored row (or its absence) and the shown messages hold the change.
    bool holds(OwnChange change, std::span<const ChatMessage> messages, const QString& id) const
    {
        const auto it =
            std::find_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.id == id; });
        switch (change) {
        case OwnChange::edit:
            return it != messages.end() && it->text == u"правка";
        case OwnChange::react:
            return it != messages.end() && it->reactions == ChatMessage::Reactions{{thumbs, {QStringLiteral("u1")}}};
        case OwnChange::remove:
            return it == messages.end();
        }
        return false;
    }
    const QString thumbs = QString::fromUtf8("\U0001F44D");
    // The chat open on two messages of the user's own, loaded and settled.
    void openOnTwoOwnMessages()
    {
        seed(2, t0, QStringLiteral("u1"));
        opened = &openRoom();
        runTask(opened->load(), 60s);
        runTask(opened->settle(), 60s);
        ASSERT_EQ(opened->messages().size(), 2u);
    }
    test::TestRoom* opened = nullptr;
};

class RoomListWriteOwnChangeTest : public RoomListWriteChangeTest,
                                   public ::testing::WithParamInterface<std::tuple<OwnChange, EchoComes>> {};

TEST_P(RoomListWriteOwnChangeTest, TheAnsweredChangeIsWrittenOnceAndShownInOnePublication)
{
    const auto& [change, echo] = GetParam();
    ASSERT_NO_FATAL_FAILURE(openOnTwoOwnMessages());
    test::TestRoom& room = *opened;
    const ChatMessage m = room.messages().front();
    const ChatMessage other = room.messages().back();
    const Made made = make(change, m);
    const QString requested = QStringLiteral("/api") + made.path;
    // The chat's request is answered as the server answered the change, a while later
    // when the echo comes first or the chat goes meanwhile.
    TestServer::Answer answered = answer(200, made.answer, echo == EchoComes::afterTheAnswer ? 0 : 1500);
    answered.method = made.method;
    server->force(requested, answered);
    const int asked = requestCount(requested);

    auto commits = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> first{false};
    Observation writes = store->queue().observe<int>(
        {MessageSQL::table}, [commits](Database&) { return commits->fetch_add(1); }, [&](const int&) { first = true; });
    ASSERT_TRUE(waitUntil([&] { return first.load(); }, 60s));
    const int before = commits->load();
    const quint64 statements = statementsRun();
    const auto deliverEcho = [&] { socket.deliver(made.event, made.echo, client->requestSession()); };
    const auto settled = [&] {
        runTask(store->queue().read([](Database&) { return 0; }), 60s);
        runTask(persist.flush(), 60s);
        runTask(store->queue().read([](Database&) { return 0; }), 60s);
    };

    std::optional<QCoro::Task<void>> changing;
    if (echo == EchoComes::afterTheChatWent) {
        changing = start(change, room, m);
        ASSERT_TRUE(waitUntil([&] { return requestCount(requested) == asked + 1; }, 60s));
        room.close();
        models.clear();
        // The answer is written with nobody to show it, before any echo.
        ASSERT_TRUE(waitUntil([&] { return holds(change, stored(), m.id) && listIdle(); }, 60s));
        if (changing)
            runTask(std::move(*changing), 60s);
        deliverEcho();
        ASSERT_TRUE(waitUntil([&] { return listIdle(); }, 60s));
        settled();
    } else {
        const int published = publicationsShowing(room, [&] { return holds(change, room.messages(), m.id); }, [&] {
            changing = start(change, room, m);
            if (echo == EchoComes::beforeTheAnswer) {
                ASSERT_TRUE(waitUntil([&] { return requestCount(requested) == asked + 1; }, 60s));
                deliverEcho();
                ASSERT_TRUE(waitUntil([&] { return holds(change, room.messages(), m.id) && listIdle(); }, 60s));
            }
            if (changing)
                runTask(std::move(*changing), 60s);
            ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
            if (echo == EchoComes::afterTheAnswer)
                deliverEcho();
        });
        settled();
        RecordProperty("statements", int(statementsRun() - statements));
        EXPECT_EQ(published, 1);
        EXPECT_TRUE(holds(change, room.messages(), m.id));
    }
    EXPECT_EQ(requestCount(requested), asked + 1);
    EXPECT_EQ(commits->load() - before, 1);
    EXPECT_TRUE(holds(change, stored(), m.id));
    // The other message is left as it was.
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(count(rows, other.id), 1);
    EXPECT_EQ(*std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& r) { return r.id == other.id; }), other);
}

std::string ownChangeName(const ::testing::TestParamInfo<std::tuple<OwnChange, EchoComes>>& info)
{
    static const char* const changes[] = {"Edit", "Reaction", "Deletion"};
    static const char* const echoes[] = {"EchoBeforeTheAnswer", "EchoAfterTheAnswer", "EchoAfterTheChatWent"};
    return std::string(changes[int(std::get<0>(info.param))]) + echoes[int(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(ChangesAndEchoes, RoomListWriteOwnChangeTest,
                         ::testing::Combine(::testing::Values(OwnChange::edit, OwnChange::react, OwnChange::remove),
                                            ::testing::Values(EchoComes::beforeTheAnswer, EchoComes::afterTheAnswer,
                                                              EchoComes::afterTheChatWent)),
                         ownChangeName);

// A window save of the chat still waiting in the lane when the chat goes holds the message
// as it was before the change; the list writes the change (the answer to the chat's own
// request, or the server's echo of it) with nobody left to save the window again, and the
// save lands after it: the stored row still holds the change.
enum class ChangeWriter { answer, echo };

class RoomListWriteLateSaveTest : public RoomListWriteChangeTest,
                                  public ::testing::WithParamInterface<std::tuple<OwnChange, ChangeWriter>> {};

TEST_P(RoomListWriteLateSaveTest, AWindowSaveQueuedBeforeTheChatWentDoesNotUndoTheChange)
{
    const auto& [change, writer] = GetParam();
    ASSERT_NO_FATAL_FAILURE(openOnTwoOwnMessages());
    test::TestRoom& room = *opened;
    const ChatMessage m = room.messages().front();
    const ChatMessage other = room.messages().back();
    Gate lane;
    persist.run(lane.hold());
    room.persistWindow(); // the window before the change, waiting behind the held lane
    std::optional<QCoro::Task<void>> changing;
    if (writer == ChangeWriter::answer) {
        const Made made = make(change, m);
        const QString requested = QStringLiteral("/api") + made.path;
        TestServer::Answer answered = answer(200, made.answer, 1500);
        answered.method = made.method;
        server->force(requested, answered);
        const int asked = requestCount(requested);
        changing = start(change, room, m);
        ASSERT_TRUE(waitUntil([&] { return requestCount(requested) == asked + 1; }, 60s));
        room.close();
        models.clear();
    } else {
        room.close();
        models.clear();
        const Made made = make(change, m);
        socket.deliver(made.event, made.echo, client->requestSession());
    }
    // Read past the held lane.
    const auto storedNow = [&] {
        return runTask(store->messageRows().loadMessages(QStringLiteral("c1"), 1000), 60s);
    };
    ASSERT_TRUE(waitUntil([&] { return listIdle() && holds(change, storedNow(), m.id); }, 60s));
    lane.open();
    if (changing)
        runTask(std::move(*changing), 60s);
    runTask(persist.flush(), 60s);
    runTask(store->queue().read([](Database&) { return 0; }), 60s);
    const std::vector<ChatMessage> rows = stored();
    EXPECT_TRUE(holds(change, rows, m.id));
    ASSERT_EQ(count(rows, other.id), 1);
    EXPECT_EQ(*std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& r) { return r.id == other.id; }), other);
}

std::string lateSaveName(const ::testing::TestParamInfo<std::tuple<OwnChange, ChangeWriter>>& info)
{
    static const char* const changes[] = {"Edit", "Reaction", "Deletion"};
    return std::string(changes[int(std::get<0>(info.param))])
           + (std::get<1>(info.param) == ChangeWriter::answer ? "Answered" : "Echoed");
}

INSTANTIATE_TEST_SUITE_P(ChangesAndWriters, RoomListWriteLateSaveTest,
                         ::testing::Combine(::testing::Values(OwnChange::edit, OwnChange::react, OwnChange::remove),
                                            ::testing::Values(ChangeWriter::answer, ChangeWriter::echo)),
                         lateSaveName);

// The chat closes while its send's answer is on its way. The answer is written in place of
// the pending message; then, while the chat's lane is still busy with older work, the
// message is edited or deleted on another device and that change is written too. Once the
// lane runs again the stored row still holds the change: nothing writes the answer over it.
class RoomListWriteClosedSendTest : public RoomListWriteChangeTest,
                                    public ::testing::WithParamInterface<OwnChange> {};

TEST_P(RoomListWriteClosedSendTest, AChangeAfterTheAnswerOfAClosedChatsSendStands)
{
    const OwnChange change = GetParam();
    test::TestRoom& room = openRoomWithHistory(true);
    const QString path = QStringLiteral("/api/chats/c1/messages");
    const auto posts = [&] {
        int n = 0;
        for (const QJsonValue& r : server->requests(path))
            n += r.toObject().value(QStringLiteral("method")).toString() == u"POST" ? 1 : 0;
        return n;
    };
    delay(path, 1500, QStringLiteral("POST"));
    ASSERT_TRUE(room.sendText(QStringLiteral("моё")));
    ASSERT_TRUE(waitUntil([&] { return posts() == 1; }, 60s));
    Gate lane;
    persist.run(lane.hold());
    room.close();
    const auto mine = [&]() -> std::optional<ChatMessage> {
        for (const ChatMessage& m : runTask(store->messageRows().loadMessages(QStringLiteral("c1"), 1000), 60s))
            if (m.text == u"моё" || m.text == u"правка")
                return m;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle() && mine() && !mine()->isLocal(); },
                          60s));
    const ChatMessage sent = *mine();
    models.clear();
    const Made made = make(change, sent);
    socket.deliver(made.event, made.echo, client->requestSession());
    ASSERT_TRUE(waitUntil([&] {
        return listIdle()
            && holds(change, runTask(store->messageRows().loadMessages(QStringLiteral("c1"), 1000), 60s), sent.id);
    }, 60s));
    lane.open();
    runTask(persist.flush(), 60s);
    runTask(store->queue().read([](Database&) { return 0; }), 60s);
    const std::vector<ChatMessage> rows = stored();
    EXPECT_TRUE(holds(change, rows, sent.id));
    EXPECT_TRUE(std::none_of(rows.cbegin(), rows.cend(), [](const ChatMessage& m) { return m.isLocal(); }));
}

INSTANTIATE_TEST_SUITE_P(Changes, RoomListWriteClosedSendTest, ::testing::Values(OwnChange::edit, OwnChange::remove),
                         [](const ::testing::TestParamInfo<OwnChange>& info) {
                             return std::string(info.param == OwnChange::edit ? "Edit" : "Deletion");
                         });

// The list's write waits at the database while the user signs out: it is refused, and the
// chat, told nothing, shows nothing.
TEST_F(RoomListWriteTest, ASignOutBeforeTheListsWriteLeavesTheMessageUnstoredAndUnshown)
{
    test::TestRoom& room = openRoom();
    Gate database;
    auto holding = store->queue().run(database.hold());
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m2"), QStringLiteral("u2")),
                   client->requestSession());
    signOutNow();
    database.open();
    runTask(std::move(holding), 60s);
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
    runTask(room.settle(), 60s);
    EXPECT_FALSE(room.window().hasMessage(QStringLiteral("m2")));
    EXPECT_EQ(count(stored(), QStringLiteral("m2")), 0);
}

// While the list's write of a lone new message waits at the database past its time,
// someone else's message shows in the open chat and in its row, and is neither live nor
// sounded before it is stored; once stored it sounds once and shows as a reload shows it.
// The user's own (it may answer a pending copy) waits for the write.
TEST_F(RoomListWriteTest, SomeoneElsesMessageShowsWhileItsWriteWaitsAndSoundsOnceStored)
{
    test::TestRoom& room = openRoomWithHistory(true);
    RoomSignals seen(room);
    const auto sounds = [&] {
        int n = 0;
        for (const ChatRoomEffect& e : seen.effects)
            n += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
        return n;
    };
    const auto rowShows = [&](const QString& id) {
        if (const std::optional<std::vector<ChatSummary>> chats = list->chats())
            for (const ChatSummary& row : *chats)
                if (row.id == u"c1")
                    return row.lastMessageId == std::optional<QString>(id);
        return false;
    };
    struct Case {
        const char* what;
        QString id, sender;
        bool ahead;
    };
    const Case cases[] = {
        {"someone else's", QStringLiteral("theirs"), QStringLiteral("u2"), true},
        {"the user's own, from another device", QStringLiteral("mine"), QStringLiteral("u1"), false},
    };
    int expectedSounds = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gate database;
        auto holding = store->queue().run(database.hold());
        socket.deliver(QStringLiteral("message:new"), messageJSON(c.id, c.sender), client->requestSession());
        // Well past the time a write is given before a message shows without it.
        waitUntil([&] { return c.ahead && count(room.messages(), c.id) == 1 && rowShows(c.id); }, 100ms);
        EXPECT_EQ(count(room.messages(), c.id), c.ahead ? 1 : 0);
        EXPECT_EQ(rowShows(c.id), c.ahead);
        if (c.ahead) {
            EXPECT_EQ(room.messages().back().id, c.id);
        }
        EXPECT_FALSE(room.window().liveIds().contains(c.id));
        EXPECT_EQ(sounds(), expectedSounds);
        database.open();
        runTask(std::move(holding), 60s);
        ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(c.id) && room.inFlightCount() == 0 && listIdle(); }, 60s));
        runTask(room.settle(), 60s);
        expectedSounds += c.sender == u"u2" ? 1 : 0;
        EXPECT_EQ(count(room.messages(), c.id), 1);
        EXPECT_TRUE(room.window().liveIds().contains(c.id));
        EXPECT_TRUE(rowShows(c.id));
        EXPECT_EQ(sounds(), expectedSounds);
        EXPECT_EQ(count(stored(), c.id), 1);
        const QStringList shown = shownIds(room);
        runTask(room.window().reloadFromStore(), 60s);
        runTask(room.settle(), 60s);
        EXPECT_EQ(shownIds(room), shown);
    }
}

// A message shown ahead of the list's write that stores nothing of it (the database
// refuses the row, a wipe is asked for while the write waits) goes from the open chat
// again, unsounded and not live, and the chat shows what a reload of its window shows.
class RoomListWriteWithdrawTest : public RoomListWriteTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoomListWriteWithdrawTest, AMessageShownAheadOfAWriteThatStoresNothingGoesAgain)
{
    const bool wipe = GetParam();
    test::TestRoom& room = openRoomWithHistory(true);
    if (!wipe)
        runTask(store->queue().write([](Database& d) {
            d.execute(QStringLiteral("CREATE TEMP TRIGGER refuseGone BEFORE INSERT ON message WHEN NEW.id = 'gone' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }),
                60s);
    RoomSignals seen(room);
    const QStringList before = shownIds(room);
    Gate database;
    auto holding = store->queue().run(database.hold());
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("gone"), QStringLiteral("u2")),
                   client->requestSession());
    ASSERT_TRUE(waitUntil([&] { return !room.messages().empty() && room.messages().back().id == u"gone"; }, 60s));
    std::optional<QCoro::Task<bool>> clearing;
    if (wipe)
        clearing.emplace(store->clear());
    database.open();
    runTask(std::move(holding), 60s);
    if (clearing) {
        EXPECT_TRUE(runTask(std::move(*clearing), 60s));
    }
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
    runTask(room.settle(), 60s);
    EXPECT_FALSE(room.window().hasMessage(QStringLiteral("gone")));
    EXPECT_FALSE(room.window().liveIds().contains(QStringLiteral("gone")));
    for (const ChatRoomEffect& e : seen.effects)
        EXPECT_FALSE(e.as<ChatRoomEffect::IncomingSound>());
    EXPECT_EQ(count(stored(), QStringLiteral("gone")), 0);
    if (!wipe) {
        EXPECT_EQ(shownIds(room), before);
        runTask(room.window().reloadFromStore(), 60s);
        runTask(room.settle(), 60s);
        EXPECT_EQ(shownIds(room), before);
    }
}

INSTANTIATE_TEST_SUITE_P(RefusedAndWiped, RoomListWriteWithdrawTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Wiped") : std::string("Refused");
                         });

// The list's write lands, and before its answer is read the user signs out, or a wipe of
// the database is asked for (it runs on the worker before the answer is read): the
// answer is dropped. The list's row does not take the message and the chat does not
// sound it.
class RoomListWriteAnswerTest : public RoomListWriteTest {
protected:
    void expectTheAnswerDropped(const std::function<void()>& between)
    {
        test::TestRoom& room = openRoom();
        RoomSignals seen(room);
        // Held while the event comes: a write that ends before it is awaited is taken
        // at once, without the event loop.
        Gate database;
        auto holding = store->queue().run(database.hold());
        const quint64 trips = store->queue().roundTrips();
        socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m3"), QStringLiteral("u2")),
                       client->requestSession());
        // The write was handed in as the event came; once the worker is idle it has run,
        // and its answer waits for the event loop.
        ASSERT_GT(store->queue().roundTrips(), trips);
        database.open();
        store->queue().drain();
        between();
        runTask(std::move(holding), 60s);
        ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
        runTask(room.settle(), 60s);
        if (list->chats()) {
            for (const ChatSummary& row : *list->chats())
                EXPECT_NE(row.lastMessageId, std::optional<QString>(QStringLiteral("m3"))) << row.id.toStdString();
        }
        int sounds = 0;
        for (const ChatRoomEffect& e : seen.effects)
            sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
        EXPECT_EQ(sounds, 0);
    }
};

TEST_F(RoomListWriteAnswerTest, ASignOutBetweenTheListsWriteAndItsAnswerDropsTheAnswer)
{
    expectTheAnswerDropped([&] { signOutNow(); });
}

TEST_F(RoomListWriteAnswerTest, AWipeAskedBetweenTheListsWriteAndItsAnswerDropsTheAnswer)
{
    std::optional<QCoro::Task<bool>> clearing;
    expectTheAnswerDropped([&] { clearing.emplace(store->clear()); });
    ASSERT_TRUE(clearing);
    EXPECT_TRUE(runTask(std::move(*clearing), 60s));
    EXPECT_EQ(count(stored(), QStringLiteral("m3")), 0);
}

// The open chat shows the message from the list's write, the stored row, with no read
// of its window after the write: the worker is held right after the write, before the
// window is read again, and the row and the bubble show the message meanwhile.
TEST_F(RoomListWriteTest, TheOpenChatShowsTheMessageFromTheListsWriteWithNoReadAfterIt)
{
    // Made before the chat opens, this observation reads before the chat's window does,
    // and holds the worker after the write that stored the message. What its reader holds
    // is its own: the worker may read once more after the test.
    Gate windowRead;
    auto armed = std::make_shared<std::atomic<bool>>(false);
    auto reads = std::make_shared<int>(0);
    Observation holding = store->queue().observe<int>(
        {MessageSQL::table},
        [armed, reads, held = windowRead.hold()](Database& db) {
            if (*armed && db.scalarInt64(QStringLiteral("SELECT COUNT(*) FROM message WHERE id = ?"),
                                         QStringLiteral("m4")) == 1) {
                *armed = false;
                held();
            }
            return ++*reads;
        },
        [](const int&) {});
    test::TestRoom& room = openRoom();
    RoomSignals seen(room);
    *armed = true;
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m4"), QStringLiteral("u2")),
                   client->requestSession());
    const auto rowShows = [&] {
        if (const std::optional<std::vector<ChatSummary>> chats = list->chats())
            for (const ChatSummary& row : *chats)
                if (row.id == u"c1")
                    return row.lastMessageId == std::optional<QString>(QStringLiteral("m4"));
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("m4")) && rowShows(); }, 60s));
    windowRead.open();
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
    runTask(room.settle(), 60s);
    runTask(persist.flush(), 60s);
    EXPECT_EQ(count(room.messages(), QStringLiteral("m4")), 1);
    EXPECT_EQ(count(stored(), QStringLiteral("m4")), 1);
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 1);
}

// The write's answer and the window's read after it both wait for the main thread (the
// worker ran them while the main thread was busy): the chat shows the message in the turn
// the list's row takes it, before the change read after the write reaches anybody.
TEST_F(RoomListWriteTest, TheOpenChatShowsTheMessageInTheTurnTheListsRowTakesIt)
{
    // Delivered first of the values read after the write: made before the chat's own.
    std::optional<bool> shownWhenReadAgain;
    test::TestRoom* opened = nullptr;
    bool watching = false;
    // Its value tells whether the read saw the message stored (the lowest bit).
    auto reads = std::make_shared<int>(0);
    Observation first = store->queue().observe<int>(
        {MessageSQL::table},
        [reads](Database& db) {
            const bool stored = db.scalarInt64(QStringLiteral("SELECT COUNT(*) FROM message WHERE id = ?"),
                                               QStringLiteral("m5"))
                                == 1;
            return ++*reads * 2 + (stored ? 1 : 0);
        },
        [&](const int& value) {
            if (watching && opened && !shownWhenReadAgain && (value & 1))
                shownWhenReadAgain = opened->window().hasMessage(QStringLiteral("m5"));
        });
    test::TestRoom& room = openRoom();
    opened = &room;
    bool rowFirst = false;
    QObject context;
    QObject::connect(list.get(), &ChatListStore::chatsChanged, &context,
                     [&] { rowFirst = rowFirst || !room.window().hasMessage(QStringLiteral("m5")); });
    // What the chat's opening wrote is read and told first.
    runTask(store->queue().run([] {}), 60s);
    QCoreApplication::processEvents();
    Gate database;
    auto holding = store->queue().run(database.hold());
    watching = true;
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m5"), QStringLiteral("u2")),
                   client->requestSession());
    database.open();
    store->queue().drain();
    runTask(std::move(holding), 60s);
    ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("m5")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(room.settle(), 60s);
    ASSERT_TRUE(shownWhenReadAgain);
    EXPECT_TRUE(*shownWhenReadAgain);
    EXPECT_TRUE(rowFirst);
    EXPECT_EQ(count(room.messages(), QStringLiteral("m5")), 1);
}

// The user signs out after the list's write has landed, while its rows take the message
// and before the chat has taken it: the chat shows nothing and sounds nothing.
TEST_F(RoomListWriteTest, ASignOutBetweenTheListsWriteAndTheChatsTakingItShowsNothing)
{
    test::TestRoom& room = openRoom();
    RoomSignals seen(room);
    QObject context;
    bool signedOutThere = false;
    QObject::connect(list.get(), &ChatListStore::chatsChanged, &context, [&] {
        if (signedOutThere || !list->chats())
            return;
        for (const ChatSummary& row : *list->chats())
            if (row.id == u"c1" && row.lastMessageId == std::optional<QString>(QStringLiteral("m6"))) {
                signedOutThere = true;
                signOutNow();
                return;
            }
    });
    // Held while the event comes, so that the write's answer is read from the event loop.
    Gate database;
    auto holding = store->queue().run(database.hold());
    socket.deliver(QStringLiteral("message:new"), messageJSON(QStringLiteral("m6"), QStringLiteral("u2")),
                   client->requestSession());
    database.open();
    runTask(std::move(holding), 60s);
    ASSERT_TRUE(waitUntil([&] { return signedOutThere && room.inFlightCount() == 0 && listIdle(); }, 60s));
    runTask(room.settle(), 60s);
    EXPECT_FALSE(room.window().hasMessage(QStringLiteral("m6")));
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 0);
}

// A burst of live messages into the open chat, one of them older than the one before it,
// in a chat whose window was loaded from the server and in one never loaded: every live
// message opens a gap below it, and the chat takes each message once, in time order,
// sounding each once, and shows what a reload of its window from the database shows.
class RoomListWriteBurstTest : public RoomListWriteTest, public ::testing::WithParamInterface<bool> {
protected:
    // Four messages for the open chat c1, out of time order, each beside one for c2, in one
    // read of the socket: the events come in one turn of the event loop.
    void deliverBurst()
    {
        const auto at = [](qint64 seconds) { return QDateTime::fromSecsSinceEpoch(t0 + 100 + seconds, Qt::UTC); };
        const std::vector<std::pair<QString, qint64>> burst{{QStringLiteral("live1"), 1},
                                                            {QStringLiteral("live2"), 3},
                                                            {QStringLiteral("live3"), 2},
                                                            {QStringLiteral("live4"), 4}};
        for (const auto& [id, seconds] : burst) {
            socket.deliver(QStringLiteral("message:new"),
                           messageJSON(id, QStringLiteral("u2"), QStringLiteral("c1"), at(seconds)), client->requestSession());
            socket.deliver(QStringLiteral("message:new"),
                           messageJSON(id + QStringLiteral("-other"), QStringLiteral("u2"), QStringLiteral("c2"), at(seconds)),
                           client->requestSession());
        }
    }
};

TEST_P(RoomListWriteBurstTest, ABurstIsShownOnceInTimeOrderAsAReloadShowsIt)
{
    const bool loaded = GetParam();
    test::TestRoom& room = openRoomWithHistory(loaded);
    if (loaded) {
        ASSERT_EQ(room.messages().size(), 3u);
    }
    RoomSignals seen(room);
    deliverBurst();
    ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("live4")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(room.settle(), 60s);
    runTask(persist.flush(), 60s);

    const QStringList shown = shownIds(room);
    const QStringList live{QStringLiteral("live1"), QStringLiteral("live3"), QStringLiteral("live2"), QStringLiteral("live4")};
    ASSERT_EQ(shown.size(), (loaded ? 3 : 0) + live.size()) << shown.join(u',').toStdString();
    EXPECT_EQ(shown.mid(shown.size() - live.size()), live);
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 4);

    runTask(room.window().reloadFromStore(), 60s);
    runTask(room.settle(), 60s);
    EXPECT_EQ(shownIds(room), shown);
}

// The messages of one burst the list wrote are told of together: every change the chat
// publishes shows all of them or none, never one at a time, and in time order. The turn's
// first message goes to the database alone, the rest after it as one burst.
TEST_P(RoomListWriteBurstTest, TheMessagesOfOneBurstAreShownInOneChange)
{
    const bool loaded = GetParam();
    test::TestRoom& room = openRoomWithHistory(loaded);
    std::vector<QStringList> published;
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &room, [&] { published.push_back(shownIds(room)); });
    deliverBurst();
    ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("live4")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(room.settle(), 60s);

    const QStringList together{QStringLiteral("live2"), QStringLiteral("live3"), QStringLiteral("live4")};
    bool shownTogether = false;
    for (const QStringList& shown : published) {
        const qsizetype held =
            std::count_if(together.begin(), together.end(), [&](const QString& id) { return shown.contains(id); });
        EXPECT_TRUE(held == 0 || held == together.size()) << shown.join(u',').toStdString();
        shownTogether = shownTogether || held == together.size();
    }
    EXPECT_TRUE(shownTogether);
    const QStringList shown = shownIds(room);
    const QStringList live{QStringLiteral("live1"), QStringLiteral("live3"), QStringLiteral("live2"), QStringLiteral("live4")};
    ASSERT_EQ(shown.size(), (loaded ? 3 : 0) + live.size()) << shown.join(u',').toStdString();
    EXPECT_EQ(shown.mid(shown.size() - live.size()), live);
}

// A burst held at the database: the chat starts no task of its own for it, and shows the
// messages once the writes are committed, each once, in time order and sounded once.
TEST_P(RoomListWriteBurstTest, ABurstHeldAtTheDatabaseStartsNoTaskOfTheChat)
{
    const bool loaded = GetParam();
    test::TestRoom& room = openRoomWithHistory(loaded);
    RoomSignals seen(room);
    ASSERT_EQ(room.inFlightCount(), 0);
    Gate database;
    auto holding = store->queue().run(database.hold());
    deliverBurst();
    EXPECT_EQ(room.inFlightCount(), 0);
    database.open();
    runTask(std::move(holding), 60s);
    ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("live4")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(room.settle(), 60s);
    const QStringList shown = shownIds(room);
    const QStringList live{QStringLiteral("live1"), QStringLiteral("live3"), QStringLiteral("live2"), QStringLiteral("live4")};
    ASSERT_EQ(shown.size(), (loaded ? 3 : 0) + live.size()) << shown.join(u',').toStdString();
    EXPECT_EQ(shown.mid(shown.size() - live.size()), live);
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 4);
}

// While the list's writes are under way the first message waiting alone, someone else's
// and newer than those shown, is told as coming at once (a view may draw its row
// meanwhile) and shows once its write is late; of a burst only that one, and a message
// older than the newest shown waits for its write untold, as does every one behind it.
TEST_P(RoomListWriteBurstTest, OnlyTheFirstMessageWaitingOnTheListsWritesShowsAhead)
{
    const bool loaded = GetParam();
    test::TestRoom& room = openRoomWithHistory(loaded);
    const QStringList before = shownIds(room);
    QStringList told;
    QObject::connect(&room, &ChatPaneRoom::liveMessageComing, &room,
                     [&](const ChatMessage& message) { told << message.id; });
    Gate database;
    auto holding = store->queue().run(database.hold());
    deliverBurst();
    const QStringList first{QStringLiteral("live1")};
    // Told only after a shown message it will follow.
    const QStringList toldFirst = loaded ? first : QStringList();
    EXPECT_EQ(told, toldFirst);
    EXPECT_TRUE(waitUntil([&] { return shownIds(room) == before + first; }, 60s)) << shownIds(room).join(u',').toStdString();
    // Well past it, nothing else shows.
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(shownIds(room), before + first) << shownIds(room).join(u',').toStdString();
    database.open();
    runTask(std::move(holding), 60s);
    ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("live4")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(room.settle(), 60s);
    EXPECT_EQ(told, toldFirst);
    told.clear();

    // A message older than the newest shown does not go at the end: it waits.
    const QStringList shown = shownIds(room);
    Gate again;
    auto holdingAgain = store->queue().run(again.hold());
    socket.deliver(QStringLiteral("message:new"),
                   messageJSON(QStringLiteral("late"), QStringLiteral("u2"), QStringLiteral("c1"),
                               QDateTime::fromSecsSinceEpoch(t0 + 100, Qt::UTC)),
                   client->requestSession());
    socket.deliver(QStringLiteral("message:new"),
                   messageJSON(QStringLiteral("next"), QStringLiteral("u2"), QStringLiteral("c1"),
                               QDateTime::fromSecsSinceEpoch(t0 + 200, Qt::UTC)),
                   client->requestSession());
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(shownIds(room), shown) << shownIds(room).join(u',').toStdString();
    EXPECT_TRUE(told.isEmpty()) << told.join(u',').toStdString();
    again.open();
    runTask(std::move(holdingAgain), 60s);
    ASSERT_TRUE(waitUntil([&] { return room.window().hasMessage(QStringLiteral("next")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
}

TEST_P(RoomListWriteBurstTest, AChatClosedWhileItsMessagesWaitOnTheListsWritesShowsNoneOfThem)
{
    const bool loaded = GetParam();
    test::TestRoom& room = openRoomWithHistory(loaded);
    const QStringList before = shownIds(room);
    RoomSignals seen(room);
    Gate database;
    auto holding = store->queue().run(database.hold());
    deliverBurst();
    room.close();
    database.open();
    runTask(std::move(holding), 60s);
    ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
    runTask(room.settle(), 60s);
    EXPECT_EQ(shownIds(room), before);
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 0);
    // The list wrote them all the same.
    EXPECT_EQ(count(stored(), QStringLiteral("live4")), 1);
}

// The list's answer may reach the chat before the window its write changed, and even
// before a window read ahead of the write: the chat shows its live messages, then takes
// the late window that does not hold them, then the one that does. The late window takes
// them away only until the one that holds them, as a reload then shows them.
TEST_P(RoomListWriteBurstTest, AWindowReadBeforeTheWriteOfMessagesShownLiveLosesNoneOfThem)
{
    const bool loaded = GetParam();
    test::TestRoom& room = openRoomWithHistory(loaded);
    const auto at = [](qint64 seconds) { return QDateTime::fromSecsSinceEpoch(t0 + 100 + seconds, Qt::UTC); };
    const auto deliver = [&](const QString& id, qint64 seconds) {
        socket.deliver(QStringLiteral("message:new"), messageJSON(id, QStringLiteral("u2"), QStringLiteral("c1"), at(seconds)),
                       client->requestSession());
    };
    const auto quiet = [&] {
        ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
        runTask(room.settle(), 60s);
    };
    deliver(QStringLiteral("live1"), 1);
    quiet();
    const std::optional<CachedWindow120> late =
        runTask(store->inbox().cachedWindow120(QStringLiteral("c1"), ChatStore::keepPerChat), 60s);
    ASSERT_TRUE(late);
    deliver(QStringLiteral("live2"), 3);
    deliver(QStringLiteral("live3"), 2);
    quiet();
    const auto ids = [&] { return shownIds(room); };
    const QStringList live{QStringLiteral("live1"), QStringLiteral("live3"), QStringLiteral("live2")};
    ASSERT_EQ(ids().mid(ids().size() - 3), live);

    runTask(room.window().applyStoredWindow(*late), 60s);
    // The window that holds them comes as the observation hands it: the rows it did not
    // hold before named as come in, taken in place where the change allows.
    const std::optional<CachedWindow120> holding =
        runTask(store->inbox().cachedWindow120(QStringLiteral("c1"), ChatStore::keepPerChat), 60s);
    ASSERT_TRUE(holding);
    WindowChange120 change;
    change.setWindow(*holding);
    QSet<QString> before;
    for (const ChatMessage& m : late->messages)
        before.insert(m.id);
    for (const ChatMessage& m : holding->messages)
        if (!before.contains(m.id))
            change.inserted.push_back(m.id);
    CachedWindow120 lateKeeping = *late, holdingKeeping = *holding;
    lateKeeping.messages.clear();
    holdingKeeping.messages.clear();
    change.bookkeeping = !(lateKeeping == holdingKeeping);
    if (!room.window().takeWindowChange(change))
        runTask(room.window().applyStoredWindow(*holding), 60s);
    runTask(room.settle(), 60s);
    const QStringList shown = ids();
    EXPECT_EQ(shown.size(), (loaded ? 3 : 0) + live.size()) << shown.join(u',').toStdString();
    EXPECT_EQ(shown.mid(shown.size() - 3), live) << shown.join(u',').toStdString();

    runTask(room.window().reloadFromStore(), 60s);
    runTask(room.settle(), 60s);
    EXPECT_EQ(ids(), shown);
}

INSTANTIATE_TEST_SUITE_P(LoadedAndNot, RoomListWriteBurstTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Loaded") : std::string("NeverLoaded");
                         });

// The orderings a burst into the open chat can take on its way: arrivals out of time order
// on either side of the shown rows, bursts the list splits, the database held while more
// comes, a reload of the window started before or amid the burst, the gap below the live
// messages closed by the newest page amid it, the same message twice, edits and deletions
// of live rows, and a message of the user's own still on its way. Each script runs in a
// chat whose window was loaded from the server and in one never loaded; at every quiet
// point and at the end the chat shows each live message once (a deleted one not at all),
// in time order, as a reload of its window from the database shows it.
struct BurstStep {
    enum class Kind {
        live,      // "message:new" of the chat, and one of another chat in the same read
        edit,      // "message:edited" of a live message, with a new text
        remove,    // "message:deleted"
        hold,      // the database worker held until release
        release,
        reload,    // a reload of the window from the database, not awaited
        sync,      // the newest page from the server, not awaited (it closes the gap)
        sendOwn,   // a message of the user's own, its answer held a while
        quiet,     // everything taken; the chat is checked against a reload
    };
    Kind kind;
    QString id{};
    qint64 ms = 0; // after the first live second
};

struct BurstScript {
    std::string name;
    std::vector<BurstStep> steps;
    // Live messages the server holds as well, a second apart from the first live second,
    // for a script whose newest page closes the gap.
    QStringList onServer{};
};

class RoomListWriteOrderTest : public RoomListWriteTest,
                               public ::testing::WithParamInterface<std::tuple<BurstScript, bool>> {
protected:
    static QDateTime liveAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch((t0 + 100) * 1000 + ms, Qt::UTC); }

    QStringList idsOf(std::span<const ChatMessage> messages) const
    {
        QStringList out;
        for (const ChatMessage& m : messages)
            out << m.id + (m.isLocal() ? QStringLiteral("(local)") : QString()) + QLatin1Char(':') + m.text.value_or(QString());
        return out;
    }
    // What the chat shows against what a reload of its window shows, and the time order.
    void expectAsAReload(test::TestRoom& room, const char* where)
    {
        const std::vector<ChatMessage> shown(room.messages().begin(), room.messages().end());
        for (size_t i = 1; i < shown.size(); ++i) {
            if (shown[i - 1].isLocal() || shown[i].isLocal())
                continue;
            const bool ordered = shown[i - 1].createdAt < shown[i].createdAt
                                 || (shown[i - 1].createdAt == shown[i].createdAt && shown[i - 1].id < shown[i].id);
            EXPECT_TRUE(ordered) << where << ": " << idsOf(shown).join(u',').toStdString();
        }
        runTask(room.window().reloadFromStore(), 60s);
        runTask(room.settle(), 60s);
        EXPECT_EQ(idsOf(room.messages()), idsOf(shown)) << where;
    }
    void waitQuiet(test::TestRoom& room)
    {
        ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
        runTask(room.settle(), 60s);
        runTask(persist.flush(), 60s);
        ASSERT_TRUE(waitUntil([&] { return room.inFlightCount() == 0 && listIdle(); }, 60s));
    }
};

TEST_P(RoomListWriteOrderTest, EveryLiveMessageIsShownOnceInTimeOrderAsAReloadShowsIt)
{
    const auto& [script, loaded] = GetParam();
    test::TestRoom& room = openRoomWithHistory(loaded);
    if (loaded) {
        ASSERT_EQ(room.messages().size(), 3u);
    }
    // The server's history (three seeded rows), then the live ones it holds as well.
    if (!script.onServer.isEmpty()) {
        if (!loaded)
            seed(3, t0);
        server->control("POST", QStringLiteral("/api/__room/seed"),
                        QJsonObject{{"chatId", "c1"},
                                    {"senderId", "u2"},
                                    {"count", int(script.onServer.size())},
                                    {"startMs", double(t0 + 100) * 1000.0},
                                    {"ids", QJsonArray::fromStringList(script.onServer)}});
    }
    const auto isHistory = [](const ChatMessage& m) { return m.text.value_or(QString()).startsWith(u"seed "); };
    RoomSignals seen(room);

    std::set<QString> arrived, deleted, edits;
    bool own = false;
    std::optional<Gate> database;
    std::optional<QCoro::Task<void>> holding;
    int quiet = 0;
    for (const BurstStep& step : script.steps) {
        switch (step.kind) {
        case BurstStep::Kind::live:
            socket.deliver(QStringLiteral("message:new"),
                           messageJSON(step.id, QStringLiteral("u2"), QStringLiteral("c1"), liveAt(step.ms)),
                           client->requestSession());
            socket.deliver(QStringLiteral("message:new"),
                           messageJSON(step.id + QStringLiteral("-other"), QStringLiteral("u2"), QStringLiteral("c2"),
                                       liveAt(step.ms)),
                           client->requestSession());
            arrived.insert(step.id);
            break;
        case BurstStep::Kind::edit: {
            const JSONValue message = messageJSON(step.id, QStringLiteral("u2"), QStringLiteral("c1"), liveAt(step.ms));
            const JSONObject edited =
                message.object()
                    ->setting(QStringLiteral("text"), JSONValue(QStringLiteral("правка")))
                    .setting(QStringLiteral("editedAt"), JSONValue(liveAt(step.ms + 500).toString(Qt::ISODateWithMs)));
            socket.deliver(QStringLiteral("message:edited"), JSONValue(edited), client->requestSession());
            edits.insert(step.id);
            break;
        }
        case BurstStep::Kind::remove:
            socket.deliver(QStringLiteral("message:deleted"),
                           JSONValue(JSONObject{{QStringLiteral("id"), JSONValue(step.id)},
                                                {QStringLiteral("chatId"), JSONValue(QStringLiteral("c1"))}}),
                           client->requestSession());
            deleted.insert(step.id);
            break;
        case BurstStep::Kind::hold:
            database.emplace();
            holding.emplace(store->queue().run(database->hold()));
            break;
        case BurstStep::Kind::release:
            database->open();
            runTask(std::move(*holding), 60s);
            holding.reset();
            database.reset();
            break;
        case BurstStep::Kind::reload:
            room.window().trackOwn(&ChatRoomWindow::reloadFromStore);
            break;
        case BurstStep::Kind::sync:
            room.window().trackOwn(&ChatRoomWindow::syncFromServer, true);
            break;
        case BurstStep::Kind::sendOwn:
            delay(QStringLiteral("/api/chats/c1/messages"), 300, QStringLiteral("POST"));
            ASSERT_TRUE(room.sendText(QStringLiteral("моё")));
            own = true;
            break;
        case BurstStep::Kind::quiet:
            waitQuiet(room);
            expectAsAReload(room, ("quiet point " + std::to_string(++quiet)).c_str());
            break;
        }
    }
    waitQuiet(room);
    // Each live message once, an edited one with its new text, none deleted; the user's
    // own once, sent.
    const std::vector<ChatMessage> shown(room.messages().begin(), room.messages().end());
    const std::string all = idsOf(shown).join(u',').toStdString();
    std::set<QString> live;
    int mine = 0;
    for (const ChatMessage& m : shown) {
        if (m.senderId == QStringLiteral("u1")) {
            ++mine;
            EXPECT_FALSE(m.isLocal()) << all;
            continue;
        }
        if (!arrived.count(m.id) && isHistory(m))
            continue;
        EXPECT_TRUE(live.insert(m.id).second) << "twice: " << m.id.toStdString() << " in " << all;
        if (edits.count(m.id)) {
            EXPECT_EQ(m.text, QStringLiteral("правка")) << all;
        }
    }
    std::set<QString> expected;
    std::set_difference(arrived.begin(), arrived.end(), deleted.begin(), deleted.end(),
                        std::inserter(expected, expected.end()));
    EXPECT_EQ(live, expected) << all;
    EXPECT_EQ(mine, own ? 1 : 0) << all;
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, int(arrived.size())) << all;
    expectAsAReload(room, "the end");
}

using K = BurstStep::Kind;
const std::vector<BurstScript> burstScripts{
    // Around the shown rows: before the oldest, between two, a tie in time, and after.
    {"OutOfOrderAcrossTheShownRows",
     {{K::live, QStringLiteral("b"), 3000},
      {K::live, QStringLiteral("a"), 1000},
      {K::live, QStringLiteral("early"), -99500},
      {K::live, QStringLiteral("between"), -98500},
      {K::live, QStringLiteral("tie"), 3000},
      {K::live, QStringLiteral("c"), 2000},
      {K::live, QStringLiteral("d"), 4000}}},
    // The list takes them in three bursts, each written before the next comes.
    {"InBurstsTheListSplits",
     {{K::live, QStringLiteral("b"), 3000},
      {K::quiet},
      {K::live, QStringLiteral("a"), 1000},
      {K::live, QStringLiteral("c"), 2000},
      {K::quiet},
      {K::live, QStringLiteral("d"), 4000},
      {K::live, QStringLiteral("early"), -99500}}},
    // The database held while the burst comes, with a reload asked amid it.
    {"WhileTheDatabaseIsHeldWithAReloadAmidIt",
     {{K::hold},
      {K::live, QStringLiteral("b"), 3000},
      {K::live, QStringLiteral("a"), 1000},
      {K::reload},
      {K::live, QStringLiteral("c"), 2000},
      {K::release},
      {K::live, QStringLiteral("d"), 4000}}},
    // A reload asked just before the burst, and one just after its first message.
    {"WithReloadsRacingIt",
     {{K::reload},
      {K::live, QStringLiteral("b"), 3000},
      {K::reload},
      {K::live, QStringLiteral("a"), 1000},
      {K::live, QStringLiteral("c"), 2000},
      {K::quiet},
      {K::live, QStringLiteral("e"), 500},
      {K::reload},
      {K::live, QStringLiteral("d"), 4000}}},
    // The newest page closes the gap amid the burst; the server holds the live messages.
    {"WhileTheNewestPageClosesTheGap",
     {{K::live, QStringLiteral("s4"), 0},
      {K::live, QStringLiteral("s6"), 2000},
      {K::sync},
      {K::live, QStringLiteral("s5"), 1000},
      {K::quiet},
      {K::live, QStringLiteral("s7"), 3000},
      {K::sync},
      {K::live, QStringLiteral("late"), 2500}},
     {QStringLiteral("s4"), QStringLiteral("s5"), QStringLiteral("s6"), QStringLiteral("s7")}},
    // The same message twice in one burst, and again after it, once with a later time.
    {"WithDuplicates",
     {{K::live, QStringLiteral("a"), 1000},
      {K::live, QStringLiteral("b"), 3000},
      {K::live, QStringLiteral("a"), 1000},
      {K::live, QStringLiteral("c"), 2000},
      {K::quiet},
      {K::live, QStringLiteral("b"), 5000},
      {K::live, QStringLiteral("c"), 2000}}},
    // Edits and a deletion of live messages amid the burst.
    {"WithEditsAndDeletions",
     {{K::live, QStringLiteral("a"), 1000},
      {K::live, QStringLiteral("b"), 3000},
      {K::live, QStringLiteral("c"), 2000},
      {K::quiet},
      {K::live, QStringLiteral("d"), 4000},
      {K::edit, QStringLiteral("c"), 2000},
      {K::remove, QStringLiteral("b")},
      {K::live, QStringLiteral("e"), 2500},
      {K::quiet},
      {K::edit, QStringLiteral("e"), 2500},
      {K::live, QStringLiteral("f"), 1500},
      {K::remove, QStringLiteral("a")}}},
    // A message of the user's own on its way while the burst comes.
    {"WhileAnOwnMessageIsOnItsWay",
     {{K::live, QStringLiteral("a"), 1000},
      {K::sendOwn},
      {K::live, QStringLiteral("c"), 2000},
      {K::live, QStringLiteral("b"), 1500},
      {K::reload},
      {K::live, QStringLiteral("d"), 4000}}},
    // Out of order on both sides of a quiet point.
    {"OutOfOrderAroundAQuietPoint",
     {{K::live, QStringLiteral("a"), 1000},
      {K::live, QStringLiteral("b"), 3000},
      {K::live, QStringLiteral("c"), 2000},
      {K::live, QStringLiteral("d"), 4000},
      {K::live, QStringLiteral("early"), -99500},
      {K::quiet},
      {K::live, QStringLiteral("f"), 6000},
      {K::live, QStringLiteral("e"), 5000},
      {K::live, QStringLiteral("g"), 5500}}},
    {"OutOfOrderWithTheDatabaseHeld",
     {{K::hold},
      {K::live, QStringLiteral("a"), 1000},
      {K::live, QStringLiteral("b"), 3000},
      {K::live, QStringLiteral("c"), 2000},
      {K::release},
      {K::live, QStringLiteral("d"), 4000},
      {K::reload},
      {K::live, QStringLiteral("e"), 3500}}},
};

INSTANTIATE_TEST_SUITE_P(Orderings, RoomListWriteOrderTest,
                         ::testing::Combine(::testing::ValuesIn(burstScripts), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<BurstScript, bool>>& info) {
                             return std::get<0>(info.param).name
                                    + (std::get<1>(info.param) ? std::string("Loaded") : std::string("NeverLoaded"));
                         });

} // namespace
} // namespace qelt::test
