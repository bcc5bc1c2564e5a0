// A live message to the open chat over the real chat list, as the application routes it
// (the list first, then the chat, over one router): the list's burst writes it, and the
// chat shows it from that write without writing it again; when the list's write is
// refused, the chat's own write is refused the same way.

#include "ChatRoom/RoomFixture.h"

#include "ChatList/ChatListStore.h"
#include "SocketRouting/SocketEventRouter.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <future>

namespace qelt::test {
namespace {

using namespace std::chrono_literals;

// The reading of the application: a message of the chat the event names, as the server sent it.
class ChatMessageReader final : public PushMessageReaders076 {
public:
    std::optional<ChatMessage> decodedCore(const JSONValue& json, const QString& chatId) const override
    {
        auto message = ChatMessage::fromJSON(json, Date::now());
        return message ? admittedCore(json, *message, chatId) : std::nullopt;
    }
    std::optional<ChatMessage> admittedCore(const JSONValue& json, ChatMessage decoded,
                                            const QString& chatId) const override
    {
        if (json[u"chatId"].stringValue() != chatId || decoded.status != ChatMessage::Status::sent)
            return std::nullopt;
        return decoded;
    }
    std::optional<ChatMessage> decoded(const JSONValue& json, const QString& chatId, const QString&) const override
    {
        return decodedCore(json, chatId);
    }
};

// The list store as the application's pane wiring hands it to an open chat.
class StoreList final : public ChatRoomChatList {
public:
    explicit StoreList(ChatListStore& store) : m_store(store) {}
    std::optional<std::vector<ChatSummary>> chats() const override { return m_store.chats(); }
    void refreshSoon() override { m_store.refreshSoon(); }
    QCoro::Task<std::optional<ChatReadTail121>> makeReadTail121(QString chatId,
                                                                std::optional<std::vector<ChatMessage>> window) override
    {
        return m_store.makeReadTail121(std::move(chatId), std::move(window));
    }
    quint64 readIntent(const QString& chatId) const override { return m_store.readIntent121(chatId); }
    std::optional<PushTargetReadiness076> pushTargetReadiness076() const override { return std::nullopt; }
    std::optional<QString> myId() const override { return m_store.myId(); }
    std::optional<QFuture<LiveMessageWrite>> liveWrite(const QString& chatId, const QString& messageId) override
    {
        return m_store.liveWrite(chatId, messageId);
    }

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
    static int count(const std::vector<ChatMessage>& messages, const QString& id)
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
    ASSERT_TRUE(waitUntil([&] { return room.hasMessage(QStringLiteral("m1")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(persist.flush(), 60s);
    const quint64 openChat = store->queue().roundTrips() - trips;
    RecordProperty("closedChatTrips", int(closedChat));
    RecordProperty("openChatTrips", int(openChat));
    // The list's write is the message's only one: the open chat adds no trip of its own.
    EXPECT_LE(openChat, closedChat);
    EXPECT_EQ(count(room.messages(), QStringLiteral("m1")), 1);
    EXPECT_TRUE(room.liveIds().contains(QStringLiteral("m1")));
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
    const std::vector<ChatMessage> rows = runTask(store->loadMessages(QStringLiteral("c1"), 1000), 60s);
    EXPECT_EQ(count(rows, QStringLiteral("m1")), 1);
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
    ASSERT_TRUE(waitUntil([&] { return room.hasMessage(QStringLiteral("m1")) && room.inFlightCount() == 0 && listIdle(); },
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
// (it rewrites the window from its first message on): the chat writes the message
// itself then, behind the save.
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

// The list's write waits at the database while the user signs out: it is refused, and the
// chat, told so, tries its own write, which the sign-out refuses as well.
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
    EXPECT_FALSE(room.hasMessage(QStringLiteral("m2")));
    EXPECT_EQ(count(stored(), QStringLiteral("m2")), 0);
}

// A burst of live messages into the open chat, one of them older than the one before it,
// in a chat whose window was loaded from the server and in one never loaded: every live
// message opens a gap below it, and the chat takes each message once, in time order,
// sounding each once, and shows what a reload of its window from the database shows.
class RoomListWriteBurstTest : public RoomListWriteTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoomListWriteBurstTest, ABurstIsShownOnceInTimeOrderAsAReloadShowsIt)
{
    const bool loaded = GetParam();
    if (loaded)
        seed(3, t0);
    test::TestRoom& room = openRoom();
    if (loaded) {
        runTask(room.load(), 60s);
        runTask(room.settle(), 60s);
        ASSERT_EQ(room.messages().size(), 3u);
    }
    RoomSignals seen(room);
    const auto at = [](qint64 seconds) { return QDateTime::fromSecsSinceEpoch(t0 + 100 + seconds, Qt::UTC); };
    // One read of the socket: the events come in one turn of the event loop.
    const std::vector<std::pair<QString, qint64>> burst{
        {QStringLiteral("live1"), 1}, {QStringLiteral("live2"), 3}, {QStringLiteral("live3"), 2}, {QStringLiteral("live4"), 4}};
    for (const auto& [id, seconds] : burst) {
        socket.deliver(QStringLiteral("message:new"), messageJSON(id, QStringLiteral("u2"), QStringLiteral("c1"), at(seconds)),
                       client->requestSession());
        socket.deliver(QStringLiteral("message:new"),
                       messageJSON(id + QStringLiteral("-other"), QStringLiteral("u2"), QStringLiteral("c2"), at(seconds)),
                       client->requestSession());
    }
    ASSERT_TRUE(waitUntil([&] { return room.hasMessage(QStringLiteral("live4")) && room.inFlightCount() == 0 && listIdle(); },
                          60s));
    runTask(room.settle(), 60s);
    runTask(persist.flush(), 60s);

    QStringList shown;
    for (const ChatMessage& m : room.messages())
        shown << m.id;
    const QStringList live{QStringLiteral("live1"), QStringLiteral("live3"), QStringLiteral("live2"), QStringLiteral("live4")};
    ASSERT_EQ(shown.size(), (loaded ? 3 : 0) + live.size()) << shown.join(u',').toStdString();
    EXPECT_EQ(shown.mid(shown.size() - live.size()), live);
    int sounds = 0;
    for (const ChatRoomEffect& e : seen.effects)
        sounds += e.as<ChatRoomEffect::IncomingSound>() ? 1 : 0;
    EXPECT_EQ(sounds, 4);

    runTask(room.reloadFromStore(), 60s);
    runTask(room.settle(), 60s);
    QStringList reloaded;
    for (const ChatMessage& m : room.messages())
        reloaded << m.id;
    EXPECT_EQ(reloaded, shown);
}

INSTANTIATE_TEST_SUITE_P(LoadedAndNot, RoomListWriteBurstTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Loaded") : std::string("NeverLoaded");
                         });

} // namespace
} // namespace qelt::test
