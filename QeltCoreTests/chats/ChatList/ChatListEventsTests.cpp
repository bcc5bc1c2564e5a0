// Realtime events: which sign-in they belong to, the projection into the database,
// the accepted pending message, clears, read ticks and typing.

#include "ChatListFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/MessageAction084.h"
#include "ChatStore/ChatReadStateRows.h"
#include "ChatStore/ChatRows.h"

#include "Harness/WorkerHold.h"

#include <QtCore/QCoreApplication>

#include <map>

namespace qelt::test {
namespace {

class ChatListEventsTest : public HeldListTest {
protected:
    ChatListEventsTest()
    {
        JSONValue withStatus = JSONValue::object(
            {{QStringLiteral("id"), QStringLiteral("c2")},
             {QStringLiteral("lastMessage"), JSONValue::object({{QStringLiteral("id"), QStringLiteral("m0")},
                                                                {QStringLiteral("senderId"), QStringLiteral("u1")},
                                                                {QStringLiteral("text"), QStringLiteral("т")},
                                                                {QStringLiteral("status"), QStringLiteral("delivered")}})}});
        JSONValue readOne = JSONValue::object(
            {{QStringLiteral("id"), QStringLiteral("c3")},
             {QStringLiteral("lastMessage"), JSONValue::object({{QStringLiteral("id"), QStringLiteral("m9")},
                                                                {QStringLiteral("senderId"), QStringLiteral("u1")},
                                                                {QStringLiteral("text"), QStringLiteral("т")},
                                                                {QStringLiteral("status"), QStringLiteral("read")}})}});
        startWith({chatJSON(QStringLiteral("c1")), withStatus, readOne});
    }
    // The list's row of the chat as published, or a blank one.
    ChatSummary shown(const QString& id) const
    {
        for (const ChatSummary& c : *alice->store->chats())
            if (c.id == id)
                return c;
        return ChatSummary{};
    }
    void send(const QString& name, const JSONValue& data, bool withSession = true)
    {
        alice->socket.send(name, data, withSession ? std::optional(alice->session()) : std::nullopt);
    }
    void send(const QString& name, const char* json, bool withSession = true)
    {
        send(name, JSONValue::fromData(json), withSession);
    }
    // Lets queued handlers run; the list loads they ask for are answered with the same list.
    void settle()
    {
        EXPECT_TRUE(waitUntil([&] {
            bool open = false;
            for (const auto& call : exchange->of(QStringLiteral("/chats")))
                if (!call->answer && !call->failed) {
                    exchange->answer(call, 200, lastList);
                    open = true;
                }
            return !open && !alice->store->isApplyingEvents() && !alice->store->isRefreshing();
        }));
    }
    std::vector<ChatMessage> stored(const QString& chatId) { return runTask(alice->db->messageRows().loadMessages(chatId, 50)); }
    QString iso(qint64 secondsAgo = 0)
    {
        return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
    }

    QByteArray lastList = encodedList({chatJSON(QStringLiteral("c1")), chatJSON(QStringLiteral("c2"))});
};

TEST_F(ChatListEventsTest, ANewMessageIsStoredAndItsChatPrefetchedAndShownInItsRow)
{
    const size_t calls = listCalls();
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"), iso()));
    settle();
    ASSERT_EQ(stored(QStringLiteral("c1")).size(), 1u);
    EXPECT_EQ(stored(QStringLiteral("c1"))[0].id, QStringLiteral("m1"));
    ASSERT_FALSE(alice->inbox->enqueued.empty());
    EXPECT_EQ(alice->inbox->enqueued.back().target, *PushTarget076::validated(QStringLiteral("c1"), std::nullopt));
    EXPECT_TRUE(alice->inbox->enqueued.back().priority);
    // A new message does not abandon the chat's push sync, it asks for one more run.
    EXPECT_EQ(alice->push->arrived, QStringList({QStringLiteral("c1")}));
    EXPECT_TRUE(alice->push->invalidated.isEmpty());
    // The row takes it from the write: no load of the list.
    EXPECT_EQ(listCalls(), calls);
    ASSERT_TRUE(alice->store->chats());
    EXPECT_EQ(alice->store->chats()->at(0).lastMessageId, u"m1");

    send(QStringLiteral("message:deleted"), R"({"chatId":"c1","id":"m1"})");
    settle();
    EXPECT_TRUE(stored(QStringLiteral("c1")).empty());
}

// The open chats take what the list's write committed before the inbox prefetch is given
// the chat: the prefetch's work on the main thread (its database access, its request)
// would otherwise come before the bubble's paint. The prefetch is given the chat in a
// later turn, and not at all once the sign-in it was for has ended.
TEST_F(ChatListEventsTest, AnOpenChatTakesTheCommittedMessageBeforeThePrefetchIsGivenItsChat)
{
    for (const bool signsOut : {false, true}) {
        SCOPED_TRACE(signsOut ? "signed out as the chat takes it" : "still signed in");
        const QString id = signsOut ? QStringLiteral("w2") : QStringLiteral("w1");
        const size_t before = alice->inbox->enqueued.size();
        std::optional<ChatLiveChanges> committed;
        std::optional<size_t> prefetchedWhenTaken;
        QObject context;
        QObject::connect(alice->store.get(), &ChatListStore::liveChangesCommitted, &context,
                         [&](const ChatLiveChanges& changes) {
                             // Someone else's message is told ahead of its write too.
                             if (changes.stage != ChatLiveChanges::Stage::committed)
                                 return;
                             committed = changes;
                             prefetchedWhenTaken = alice->inbox->enqueued.size();
                             if (signsOut)
                                 alice->signOut();
                         });
        send(QStringLiteral("message:new"), messageJSON(id, QStringLiteral("c1"), QStringLiteral("u2"), iso()));
        ASSERT_TRUE(waitUntil([&] { return committed.has_value(); }));
        ASSERT_EQ(committed->changes.size(), 1u);
        const ChatLiveChange& change = committed->changes.front();
        EXPECT_EQ(change.kind, ChatLiveChange::Kind::created);
        EXPECT_EQ(change.chatId, u"c1");
        ASSERT_TRUE(change.message);
        EXPECT_EQ(change.message->id, id);
        EXPECT_TRUE(change.wrote);
        EXPECT_EQ(prefetchedWhenTaken, before);
        if (!signsOut) {
            ASSERT_TRUE(waitUntil([&] { return alice->inbox->enqueued.size() > before; }));
            EXPECT_EQ(alice->inbox->enqueued.back().target, *PushTarget076::validated(QStringLiteral("c1"), std::nullopt));
        } else {
            // Long enough for a turn's queued work to have run.
            waitUntil([] { return false; }, std::chrono::milliseconds(50));
            EXPECT_EQ(alice->inbox->enqueued.size(), before);
        }
    }
}

// Events in the order they came: an edit right after the new message is not lost.
TEST_F(ChatListEventsTest, EventsOfOneConnectionAreAppliedInOrder)
{
    JSONValue edited = messageJSON(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"), iso());
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"), iso()));
    send(QStringLiteral("message:deleted"), R"({"chatId":"c1","id":"m1"})");
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("m2"), QStringLiteral("c1"), QStringLiteral("u2"), iso()));
    settle();
    const auto messages = stored(QStringLiteral("c1"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, QStringLiteral("m2"));
}

// The rows of listed chats take their new messages as the server's list would give them:
// the last one's digest, one more unread for each message of someone else, none for the
// user's own, whose status is "sent" until the read state says more; no load.
TEST_F(ChatListEventsTest, NewMessagesOfListedChatsReachTheirRowsWithoutALoad)
{
    const size_t calls = listCalls();
    const QString at = iso(5);
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("n1"), QStringLiteral("c1"), QStringLiteral("u2"), iso(9)));
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("n2"), QStringLiteral("c1"), QStringLiteral("u2"), iso(8)));
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("n3"), QStringLiteral("c2"), QStringLiteral("u1"), at));
    settle();
    EXPECT_EQ(listCalls(), calls);
    const auto row = [&](const QString& id) {
        for (const ChatSummary& c : *alice->store->chats())
            if (c.id == id)
                return c;
        return ChatSummary{};
    };
    EXPECT_EQ(row(QStringLiteral("c1")).lastMessageId, u"n2");
    EXPECT_EQ(row(QStringLiteral("c1")).unread, 2);
    EXPECT_EQ(row(QStringLiteral("c1")).lastText, u"привет");
    EXPECT_EQ(row(QStringLiteral("c1")).lastSenderId, u"u2");
    EXPECT_FALSE(row(QStringLiteral("c1")).lastStatus);
    const ChatSummary own = row(QStringLiteral("c2"));
    EXPECT_EQ(own.lastMessageId, u"n3");
    EXPECT_EQ(own.unread, 0);
    EXPECT_EQ(own.lastStatus, u"sent");
    EXPECT_EQ(own.lastAt, JSONValue::parseISODate(at));

    // A message older than its row's last one, and one of a chat the list does not
    // name, are left to one load.
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("n0"), QStringLiteral("c1"), QStringLiteral("u2"), iso(60)));
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("x1"), QStringLiteral("c9"), QStringLiteral("u2"), iso()));
    settle();
    EXPECT_EQ(listCalls(), calls + 1);
}

// A row that took its messages in place is stored as shown, so that a read made on what
// the list shows holds in the database too: for a chat that had no last message and for
// one whose last message was older.
TEST_F(ChatListEventsTest, AReadOfRowsThatTookTheirMessagesInPlaceClearsThemInTheListAndTheDatabase)
{
    const auto storedRow = [&](const QString& id) {
        for (const ChatSummary& c : runTask(alice->db->chatRows().loadChats()))
            if (c.id == id)
                return c;
        return ChatSummary{};
    };
    const size_t calls = listCalls();
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("n1"), QStringLiteral("c1"), QStringLiteral("u2"), iso(9)));
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("n2"), QStringLiteral("c1"), QStringLiteral("u2"), iso(8)));
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("n3"), QStringLiteral("c2"), QStringLiteral("u2"), iso(7)));
    settle();
    ASSERT_EQ(listCalls(), calls);
    for (const QString& id : {QStringLiteral("c1"), QStringLiteral("c2")}) {
        SCOPED_TRACE(id.toStdString());
        const ChatSummary row = shown(id);
        ASSERT_GT(row.unread, 0);
        const ChatSummary kept = storedRow(id);
        EXPECT_EQ(kept.lastMessageId, row.lastMessageId);
        EXPECT_EQ(kept.lastAt, row.lastAt);
        EXPECT_EQ(kept.unread, row.unread);

        const std::optional<ChatReadTail121> tail = runTask(alice->store->beginReadIntent121(id));
        ASSERT_TRUE(tail);
        EXPECT_EQ(tail->value.lastMessageId, row.lastMessageId);
        EXPECT_TRUE(runTask(alice->store->markLocalRead(id, tail)));
        EXPECT_EQ(shown(id).unread, 0);
        EXPECT_EQ(storedRow(id).unread, 0);
        EXPECT_EQ(storedRow(id).lastMessageId, row.lastMessageId);
    }
}

// A replayed message is never counted. The row's own last message again is not taken
// at all, and no published change counts it; one the database holds already while the row
// shows an older last message (the server's list lagged) is not taken either: the write
// stored nothing, and the load the event asks for brings the row up to date.
TEST_F(ChatListEventsTest, AReplayedMessageDoesNotRaiseTheUnreadCount)
{
    const QString at = iso(30);
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("u2"), at));
    settle();
    ASSERT_EQ(shown(QStringLiteral("c1")).lastMessageId, u"r1");
    std::vector<int> counts;
    QObject context;
    QObject::connect(alice->store.get(), &ChatListStore::chatsChanged, &context, [&] {
        if (alice->store->chats())
            counts.push_back(shown(QStringLiteral("c1")).unread);
    });
    for (const bool rowLags : {false, true}) {
        SCOPED_TRACE(rowLags ? "the row shows an older last message" : "the row shows the message");
        if (rowLags) {
            // The server's list names an older last message of c1.
            lastList = encodedList(
                {JSONValue(chatJSON(QStringLiteral("c1"), 1)
                               .object()
                               ->setting(QStringLiteral("lastMessage"),
                                         messageJSON(QStringLiteral("r0"), QString(), QStringLiteral("u2"), iso(60)))),
                 chatJSON(QStringLiteral("c2"))});
            alice->store->refreshSoon();
            settle();
            ASSERT_EQ(shown(QStringLiteral("c1")).lastMessageId, u"r0");
        }
        const ChatSummary before = shown(QStringLiteral("c1"));
        counts.clear();
        send(QStringLiteral("message:new"), messageJSON(QStringLiteral("r1"), QStringLiteral("c1"), QStringLiteral("u2"), at));
        ASSERT_TRUE(waitUntil([&] { return !alice->store->isApplyingEvents(); }));
        // The write's answer is in, and the load it asks for not answered yet.
        EXPECT_EQ(shown(QStringLiteral("c1")), before)
            << shown(QStringLiteral("c1")).lastMessageId.value_or(QString()).toStdString() << " "
            << shown(QStringLiteral("c1")).unread << " " << before.unread;
        if (!rowLags) {
            for (const int count : counts)
                EXPECT_LE(count, before.unread);
        }
        settle();
        EXPECT_EQ(stored(QStringLiteral("c1")).size(), 1u);
    }
}

// The list over a router the test holds, as the application has it: a chat opened after
// the list subscribes to the same router after it.
class ChatListRoutedTest : public HeldListTest {
protected:
    ChatListRoutedTest()
    {
        alice->endStore();
        alice->makeStore(nullptr, &router);
        startWith({chatJSON(QStringLiteral("c1"))});
    }
    ~ChatListRoutedTest() override { alice->endStore(); }

    SocketEventRouter router{alice->socket};
};

// A lone new message is heard by a chat opened after the list (whose view lays out its
// bubble meanwhile) before the list tells the row it will make; both while its write is
// under way, within the delivery.
TEST_F(ChatListRoutedTest, AChatOpenedAfterTheListHearsANewMessageBeforeTheListTellsItsComingRow)
{
    QStringList heard;
    QObject context;
    router.subscribeMessagesEarly(&context, [&](const SocketEvent&, const MessageEvent& message) {
        heard << QStringLiteral("chat ") + message.chatId.value_or(QString());
    });
    QObject::connect(alice->store.get(), &ChatListStore::liveRowComing, &context,
                     [&](const ChatSummary& row) { heard << QStringLiteral("row ") + row.id; });
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    alice->socket.send(QStringLiteral("message:new"),
                       messageJSON(QStringLiteral("k1"), QStringLiteral("c1"), QStringLiteral("u2"),
                                   QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)),
                       alice->session());
    EXPECT_EQ(heard, (QStringList{QStringLiteral("chat c1"), QStringLiteral("row c1")})) << heard.join(u',').toStdString();
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    ASSERT_TRUE(waitUntil([&] { return !alice->store->isApplyingEvents(); }));
    // Told once: the write's answer does not tell it again.
    EXPECT_EQ(heard.size(), 2);
    EXPECT_EQ(runTask(alice->db->messageRows().loadMessages(QStringLiteral("c1"), 10)).size(), 1u);
}

// A new message written alone is told as its row will show it while the database still
// writes it, and the row then published is the one told; someone else's also shows in its
// row once its write is late (the user's own may answer a pending copy, which only the
// write finds). Nothing is shown or told for a message that leaves its row as it is (its
// own last message again, an older one, a chat the list does not name), nor for messages
// that reach the database together behind the first.
TEST_F(ChatListEventsTest, ANewMessageWrittenAloneIsToldAndShownLateAsItsRowWillShowItBeforeItsWriteIsAnswered)
{
    std::vector<ChatSummary> told;
    QObject context;
    QObject::connect(alice->store.get(), &ChatListStore::liveRowComing, &context,
                     [&](const ChatSummary& row) { told.push_back(row); });
    struct Case {
        const char* what;
        std::vector<std::pair<QString, QString>> messages; // id, chat
        QString sender;
        qint64 secondsAgo;
        std::optional<QString> toldChat;
        // The message the first chat's row shows while the write is held, when not its own.
        std::optional<QString> shownAhead;
    };
    const Case cases[] = {
        {"another member's message", {{"k1", "c1"}}, "u2", 20, QStringLiteral("c1"), QStringLiteral("k1")},
        {"the user's own message", {{"k2", "c2"}}, "u1", 20, QStringLiteral("c2"), std::nullopt},
        {"the row's own last message again", {{"k1", "c1"}}, "u2", 20, std::nullopt, std::nullopt},
        {"an older message", {{"k0", "c1"}}, "u2", 600, std::nullopt, std::nullopt},
        {"a chat the list does not name", {{"k9", "c9"}}, "u2", 20, std::nullopt, std::nullopt},
        // The first goes to the database alone; the two behind it wait there together.
        {"three at once", {{"k3", "c1"}, {"k4", "c1"}, {"k5", "c2"}}, "u2", 10, QStringLiteral("c1"),
         QStringLiteral("k3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        told.clear();
        const QString& chat = c.messages.front().second;
        const ChatSummary before = shown(chat);
        WorkerHold hold;
        auto holding = alice->db->queue().run(hold.hook());
        hold.waitUntilHeld();
        for (const auto& [id, chatId] : c.messages)
            send(QStringLiteral("message:new"), messageJSON(id, chatId, c.sender, iso(c.secondsAgo)));
        // Told at once, before the write is late.
        EXPECT_EQ(told.size(), c.toldChat ? 1u : 0u);
        // Well past the time a write is given before the row shows without it.
        waitUntil([&] { return c.shownAhead && shown(chat).lastMessageId == c.shownAhead; }, std::chrono::milliseconds(100));
        if (chat != u"c9") {
            if (c.shownAhead) {
                // Someone else's, one more unread, while its write is still to be answered;
                // the messages behind it are not.
                EXPECT_EQ(shown(chat).lastMessageId, c.shownAhead);
                EXPECT_EQ(shown(chat).unread, before.unread + 1);
            } else {
                EXPECT_EQ(shown(chat), before);
            }
        }
        const ChatSummary whileHeld = shown(chat);
        const size_t toldWhileHeld = told.size();
        EXPECT_TRUE(hold.release());
        runTask(std::move(holding));
        settle();
        ASSERT_EQ(toldWhileHeld, c.toldChat ? 1u : 0u);
        EXPECT_EQ(told.size(), toldWhileHeld);
        if (c.toldChat && c.messages.size() == 1) {
            EXPECT_EQ(told.front(), shown(*c.toldChat));
            EXPECT_NE(told.front(), before);
        } else if (c.toldChat) {
            EXPECT_EQ(told.front().lastMessageId, c.messages.front().first);
        }
        if (c.shownAhead && c.messages.size() == 1) {
            // Counted once: the stored write leaves the row as it showed.
            EXPECT_EQ(shown(chat), whileHeld);
        } else if (c.shownAhead) {
            EXPECT_EQ(shown(chat).lastMessageId, c.messages[1].first);
            EXPECT_EQ(shown(chat).unread, before.unread + 2);
        }
    }
}

// Someone else's new message whose coming row a view has laid out shows then, in the same
// turn, without waiting for its write to be late, and once: the write's answer only
// confirms it. A word for another message, or after the answer, shows nothing.
TEST_F(ChatListEventsTest, AComingRowLaidOutShowsItsMessageBeforeItsWriteAnswersAndOnce)
{
    std::vector<ChatLiveChanges> told;
    QObject context;
    QObject::connect(alice->store.get(), &ChatListStore::liveChangesCommitted, &context,
                     [&](const ChatLiveChanges& changes) { told.push_back(changes); });
    const QString chat = QStringLiteral("c1");
    const ChatSummary before = shown(chat);
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("r1"), chat, QStringLiteral("u2"), iso(5)));
    // No turn of the event loop from here on while the write is held: nothing but the
    // word can show it.
    alice->store->showComingAhead(QStringLiteral("another"));
    EXPECT_EQ(shown(chat), before);
    EXPECT_TRUE(told.empty());
    alice->store->showComingAhead(QStringLiteral("r1"));
    EXPECT_EQ(shown(chat).lastMessageId, std::optional<QString>(QStringLiteral("r1")));
    EXPECT_EQ(shown(chat).unread, before.unread + 1);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().stage, ChatLiveChanges::Stage::ahead);
    ASSERT_EQ(told.front().changes.size(), 1u);
    EXPECT_EQ(told.front().changes.front().messageId, u"r1");
    alice->store->showComingAhead(QStringLiteral("r1"));
    EXPECT_EQ(told.size(), 1u);
    const ChatSummary whileHeld = shown(chat);

    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    settle();
    // The late write's show did not come on top; the commit confirms what showed.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back().stage, ChatLiveChanges::Stage::committed);
    EXPECT_EQ(shown(chat), whileHeld);
    alice->store->showComingAhead(QStringLiteral("r1"));
    EXPECT_EQ(told.size(), 2u);
    EXPECT_EQ(shown(chat), whileHeld);
    const std::vector<ChatMessage> messages = stored(chat);
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const ChatMessage& m) { return m.id == u"r1"; }), 1);
}

// A row that showed someone else's message ahead of its write, the write storing nothing
// of it (the database refusing it, a wipe asked for while it waits, the message stored
// already while the row lagged): the row goes back to what it was, and the list is loaded.
TEST_F(ChatListEventsTest, ARowShownAheadOfAWriteThatStoresNothingGoesBackAndTheListIsLoaded)
{
    runTask(alice->db->queue().write([](Database& d) {
        d.execute(QStringLiteral("CREATE TEMP TRIGGER refuseBoom BEFORE INSERT ON message WHEN NEW.id = 'boom' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }));
    // Stored already, while the server's list still names an older last message of c2.
    const QString againAt = iso(30);
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("again"), QStringLiteral("c2"), QStringLiteral("u2"), againAt));
    settle();
    lastList = encodedList(
        {chatJSON(QStringLiteral("c1")),
         JSONValue(chatJSON(QStringLiteral("c2"), 1)
                       .object()
                       ->setting(QStringLiteral("lastMessage"),
                                 messageJSON(QStringLiteral("old"), QString(), QStringLiteral("u2"), iso(60))))});
    alice->store->refreshSoon();
    settle();
    ASSERT_EQ(shown(QStringLiteral("c2")).lastMessageId, std::optional<QString>(QStringLiteral("old")));
    struct Case {
        const char* what;
        QString id, chat, at;
        std::function<void()> whileHeld;
    };
    std::optional<QCoro::Task<bool>> clearing;
    const Case cases[] = {
        {"refused by the database", QStringLiteral("boom"), QStringLiteral("c1"), iso(20), [] {}},
        {"stored already", QStringLiteral("again"), QStringLiteral("c2"), againAt, [] {}},
        {"a wipe asked meanwhile", QStringLiteral("wiped"), QStringLiteral("c1"), iso(20),
         [&] { clearing.emplace(alice->db->clear()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChatSummary before = shown(c.chat);
        const size_t calls = listCalls();
        std::vector<ChatSummary> rows;
        QObject context;
        QObject::connect(alice->store.get(), &ChatListStore::chatsChanged, &context, [&] {
            if (alice->store->chats())
                rows.push_back(shown(c.chat));
        });
        WorkerHold hold;
        auto holding = alice->db->queue().run(hold.hook());
        hold.waitUntilHeld();
        send(QStringLiteral("message:new"), messageJSON(c.id, c.chat, QStringLiteral("u2"), c.at));
        // Shown once its write is late.
        EXPECT_TRUE(waitUntil([&] { return shown(c.chat).lastMessageId == c.id; }));
        c.whileHeld();
        EXPECT_TRUE(hold.release());
        runTask(std::move(holding));
        ASSERT_TRUE(waitUntil([&] { return !alice->store->isApplyingEvents(); }));
        if (clearing) {
            EXPECT_TRUE(runTask(std::move(*clearing)));
            clearing.reset();
        }
        // Back as it was before the load the event asks for is answered.
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows.back(), before);
        EXPECT_EQ(shown(c.chat), before);
        settle();
        EXPECT_GT(listCalls(), calls);
        const std::vector<ChatMessage> messages = stored(c.chat);
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [&](const ChatMessage& m) { return m.id == c.id; }),
                  c.id == u"again" ? 1 : 0);
    }
}

// A burst of events of a chat the list does not name asks for one load of the list,
// after the last of them.
TEST_F(ChatListEventsTest, ABurstOfEventsLoadsTheListOnceAfterTheLast)
{
    const size_t calls = listCalls();
    // The database is busy while the burst comes, so all of it waits in line.
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    for (int i = 0; i < 20; ++i)
        send(QStringLiteral("message:new"),
             messageJSON(QStringLiteral("b%1").arg(i), QStringLiteral("c9"), QStringLiteral("u2"), iso()));
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    settle();
    EXPECT_EQ(stored(QStringLiteral("c9")).size(), 20u);
    EXPECT_EQ(listCalls(), calls + 1);
}

// Events delivered in one turn of the event loop ask for one load, even when the first
// of them was done with before the others came (one that writes nothing needs no wait).
TEST_F(ChatListEventsTest, EventsOfOneTurnLoadTheListOnceWhenTheFirstIsDoneAtOnce)
{
    const size_t calls = listCalls();
    send(QStringLiteral("message:new"), R"({"chatId":"c1"})");
    for (int i = 0; i < 3; ++i)
        send(QStringLiteral("message:new"),
             messageJSON(QStringLiteral("t%1").arg(i), QStringLiteral("c1"), QStringLiteral("u2"), iso()));
    settle();
    EXPECT_EQ(stored(QStringLiteral("c1")).size(), 3u);
    EXPECT_EQ(listCalls(), calls + 1);
}

// The events that waited in line while the database was busy go to it together:
// still one after another, each judged on its own.
TEST_F(ChatListEventsTest, AWaitingBurstIsAppliedInOrderAndSkipsOnlyItsMalformedEvents)
{
    const QString at = iso(60);
    const JSONValue first = messageJSON(QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("u2"), at);
    const JSONValue edited(first.object()->setting(QStringLiteral("text"), JSONValue(QStringLiteral("правка"))));
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    send(QStringLiteral("message:new"), first);
    send(QStringLiteral("message:new"), R"({"chatId":"c1"})");
    send(QStringLiteral("message:edited"), edited);
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("a2"), QStringLiteral("c1"), QStringLiteral("u2"), iso(50)));
    send(QStringLiteral("message:deleted"), R"({"chatId":"c1","id":""})");
    send(QStringLiteral("message:deleted"), R"({"chatId":"c1","id":"a2"})");
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("a3"), QStringLiteral("c1"), QStringLiteral("u2"), iso(40)));
    // The same id in another chat is refused alone.
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("a3"), QStringLiteral("c2"), QStringLiteral("u2"), iso(40)));
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("a4"), QStringLiteral("c2"), QStringLiteral("u2"), iso(30)));
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    settle();
    const auto c1 = stored(QStringLiteral("c1"));
    ASSERT_EQ(c1.size(), 2u);
    EXPECT_EQ(c1[0].id, QStringLiteral("a1"));
    EXPECT_EQ(c1[0].text, QStringLiteral("правка"));
    EXPECT_EQ(c1[1].id, QStringLiteral("a3"));
    const auto c2 = stored(QStringLiteral("c2"));
    ASSERT_EQ(c2.size(), 1u);
    EXPECT_EQ(c2[0].id, QStringLiteral("a4"));
    // Every event is still heard by the push sync, malformed ones with a chat id too.
    EXPECT_EQ(alice->push->invalidated.size() + alice->push->arrived.size(), 9);
}

// One burst that changes the same rows again and again, between other chats' messages and
// an edit: each row ends as its last message and its count say, is named once in the
// change, in the order the chats first changed, and is stored as a load would store it
// (the read state followed in the list only); a load of the server's list that says the
// same changes nothing.
TEST_F(ChatListEventsTest, ABurstMixingChatsEditsAndReadsAgreesWithALoadOfTheList)
{
    const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-120);
    const auto at = [&](int second) { return base.addSecs(second).toString(Qt::ISODateWithMs); };
    const auto last = [&](const char* id, const char* sender, int second, const char* status = nullptr) {
        JSONValue message = messageJSON(QString::fromUtf8(id), QString(), QString::fromUtf8(sender), at(second));
        if (status)
            message = JSONValue(message.object()->setting(QStringLiteral("status"), JSONValue(QString::fromUtf8(status))));
        return message;
    };
    const auto chat = [&](const char* id, int unread, const JSONValue& lastMessage) {
        return JSONValue(chatJSON(QString::fromUtf8(id), unread).object()->setting(QStringLiteral("lastMessage"), lastMessage));
    };
    // c2's last message is the user's own, and the other side has read all of c2 since.
    lastList = encodedList({chat("c1", 0, last("o1", "u2", 0)), chat("c2", 0, last("o2", "u1", 0, "delivered")),
                            chat("c3", 0, last("o3", "u2", 0))});
    alice->store->refreshSoon();
    settle();
    runTask(alice->db->readStates().saveReadState(QStringLiteral("c2"), ChatReadState{Date::now(), Date::now()}));
    ASSERT_TRUE(waitUntil([&] { return shown(QStringLiteral("c2")).lastStatus == u"read"; }));

    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    // Alone in the first burst, which goes to the held database; the rest wait behind it.
    send(QStringLiteral("message:deleted"), R"({"chatId":"c1","id":"gone"})");
    const struct {
        const char* id;
        const char* chatId;
        const char* sender;
    } burst[] = {{"b1", "c3", "u2"}, {"b2", "c1", "u2"}, {"b3", "c2", "u2"}, {"b4", "c1", "u2"},
                 {"b5", "c2", "u1"}, {"b6", "c1", "u1"}};
    int second = 10;
    for (const auto& m : burst) {
        send(QStringLiteral("message:new"), messageJSON(QString::fromUtf8(m.id), QString::fromUtf8(m.chatId),
                                                        QString::fromUtf8(m.sender), at(second++)));
        if (QByteArrayView(m.id) == "b4") {
            const JSONValue edited = messageJSON(QStringLiteral("b2"), QStringLiteral("c1"), QStringLiteral("u2"), at(11));
            send(QStringLiteral("message:edited"),
                 JSONValue(edited.object()->setting(QStringLiteral("text"), JSONValue(QStringLiteral("правка")))));
        }
    }
    SignalCount published(alice->store.get(), &ChatListStore::chatsChanged);
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    // The edit asks for a load; it is answered once the rows are looked at.
    ASSERT_TRUE(waitUntil([&] { return !alice->store->isApplyingEvents(); }));

    EXPECT_EQ(published.count, 1);
    EXPECT_EQ(alice->store->chatsChange().updated, (std::vector<qsizetype>{2, 0, 1}));
    const ChatSummary c1 = shown(QStringLiteral("c1"));
    const ChatSummary c2 = shown(QStringLiteral("c2"));
    const ChatSummary c3 = shown(QStringLiteral("c3"));
    EXPECT_EQ(c1.lastMessageId, u"b6");
    EXPECT_EQ(c1.unread, 2);
    EXPECT_EQ(c1.lastStatus, u"sent");
    EXPECT_EQ(c2.lastMessageId, u"b5");
    EXPECT_EQ(c2.unread, 1);
    EXPECT_EQ(c2.lastStatus, u"read");
    EXPECT_EQ(c3.lastMessageId, u"b1");
    EXPECT_EQ(c3.unread, 1);
    std::map<QString, ChatSummary> stored;
    for (const ChatSummary& row : runTask(alice->db->chatRows().loadChats()))
        stored.emplace(row.id, row);
    ChatSummary c2Stored = c2;
    c2Stored.lastStatus = QStringLiteral("sent");
    EXPECT_EQ(stored[QStringLiteral("c1")], c1);
    EXPECT_EQ(stored[QStringLiteral("c2")], c2Stored);
    EXPECT_EQ(stored[QStringLiteral("c3")], c3);

    lastList = encodedList({chat("c1", 2, last("b6", "u1", 15, "sent")), chat("c2", 1, last("b5", "u1", 14, "sent")),
                            chat("c3", 1, last("b1", "u2", 10))});
    settle();
    EXPECT_EQ(shown(QStringLiteral("c1")), c1);
    EXPECT_EQ(shown(QStringLiteral("c2")), c2);
    EXPECT_EQ(shown(QStringLiteral("c3")), c3);
}

// Long runs of message events go to the database burst after burst while the one before
// is still there; an event of another kind between them keeps its place: the messages
// before it are applied and heard before it, the ones after it after it.
TEST_F(ChatListEventsTest, LongRunsOfMessagesAroundAnotherEventKeepTheirOrder)
{
    const int run = 600;
    const qsizetype heardBefore = alice->push->heard.size();
    const size_t enqueuedBefore = alice->inbox->enqueued.size();
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    for (int i = 0; i < run; ++i)
        send(QStringLiteral("message:new"), messageJSON(QStringLiteral("p%1").arg(i), QStringLiteral("c1"),
                                                        QStringLiteral("u2"), iso(3000 - i)));
    send(QStringLiteral("socket:connected"), JSONValue());
    for (int i = 0; i < run; ++i)
        send(QStringLiteral("message:new"), messageJSON(QStringLiteral("q%1").arg(i), QStringLiteral("c2"),
                                                        QStringLiteral("u2"), iso(2000 - i)));
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    settle();
    QStringList expected;
    for (int i = 0; i < run; ++i)
        expected << QStringLiteral("c1");
    expected << QStringLiteral("reconnect");
    for (int i = 0; i < run; ++i)
        expected << QStringLiteral("c2");
    EXPECT_EQ(alice->push->heard.mid(heardBefore), expected);
    const auto count = [&](const char* chatId) {
        return runTask(alice->db->queue().read([chatId](Database& db) {
            return db.scalarInt64(QStringLiteral("SELECT count(*) FROM message WHERE chatId = ?"), QString::fromLatin1(chatId))
                .value_or(-1);
        }));
    };
    EXPECT_EQ(count("c1"), run);
    EXPECT_EQ(count("c2"), run);
    // The inbox hears of every message in the order they came.
    ASSERT_EQ(alice->inbox->enqueued.size(), enqueuedBefore + size_t(2 * run));
    EXPECT_EQ(alice->inbox->enqueued[enqueuedBefore].target.chatId, QStringLiteral("c1"));
    EXPECT_EQ(alice->inbox->enqueued.back().target.chatId, QStringLiteral("c2"));
}

// A sign-out while a burst waits for the database: nothing of it is written, and what
// was applied before stays.
TEST_F(ChatListEventsTest, ASignOutWhileABurstWaitsWritesNothingOfIt)
{
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("k1"), QStringLiteral("c1"), QStringLiteral("u2"), iso(60)));
    settle();
    ASSERT_EQ(stored(QStringLiteral("c1")).size(), 1u);
    const size_t enqueued = alice->inbox->enqueued.size();
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    hold.waitUntilHeld();
    for (int i = 2; i <= 5; ++i)
        send(QStringLiteral("message:new"),
             messageJSON(QStringLiteral("k%1").arg(i), QStringLiteral("c1"), QStringLiteral("u2"), iso(60 - i)));
    alice->signOut();
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    EXPECT_TRUE(waitUntil([&] { return !alice->store->isApplyingEvents(); }));
    const auto c1 = stored(QStringLiteral("c1"));
    ASSERT_EQ(c1.size(), 1u);
    EXPECT_EQ(c1[0].id, QStringLiteral("k1"));
    EXPECT_EQ(alice->inbox->enqueued.size(), enqueued);
}

TEST_F(ChatListEventsTest, ANewMessageAnsweringAPendingOneOfTheSameSenderIsAnnouncedOnce)
{
    ChatMessage pending = storedMessage(QStringLiteral("local_1"), QStringLiteral("c1"), QStringLiteral("u1"),
                                        Date{Date::now().microsecondsSinceEpoch - 5'000'000});
    runTask(alice->db->messageRows().upsert(pending));
    std::vector<ChatMessage> accepted;
    QObject::connect(alice->store.get(), &ChatListStore::inboxAccepted120,
                     [&](const ChatMessage& m, const APIRequestSession&, qint64) { accepted.push_back(m); });
    struct Case {
        const char* id;
        const char* sender;
        std::optional<QString> clientId;
    };
    const Case cases[] = {{"s1", "u2", QStringLiteral("local_1")}, {"s2", "u1", std::nullopt},
                          {"s3", "u1", QStringLiteral("local_1")}};
    for (const Case& c : cases)
        send(QStringLiteral("message:new"), messageJSON(QString::fromUtf8(c.id), QStringLiteral("c1"),
                                                        QString::fromUtf8(c.sender), iso(), c.clientId));
    settle();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].id, QStringLiteral("local_1"));
}

// A send's answer goes the live messages' road: written in line with them in place of its
// pending message, under the generation the send started with, and told in the change list
// with the pending copy it answered (the outbox hears of no acceptance: the sender drops
// its files itself). An answer its echo wrote first stands; one of another generation, or
// not of the pending message's sender, writes nothing.
TEST_F(ChatListEventsTest, ASendsAnswerIsWrittenAndToldAsItsEchoWouldBe)
{
    struct Case {
        const char* name;
        bool echoFirst;
        qint64 generationMove;
        const char* sender;
        bool stands;
    };
    const Case cases[] = {
        {"its answer", false, 0, "u1", true},
        {"after its echo", true, 0, "u1", true},
        {"under another generation", false, 1, "u1", false},
        {"of another sender", false, 0, "u2", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString localId = QStringLiteral("local_%1").arg(++n);
        const QString serverId = QStringLiteral("s%1").arg(n);
        ChatMessage local = storedMessage(localId, QStringLiteral("c1"), QStringLiteral("u1"),
                                          Date{Date::now().microsecondsSinceEpoch - 5'000'000});
        local.status = ChatMessage::Status::sending;
        runTask(alice->db->messageRows().upsert(local));
        if (c.echoFirst) {
            send(QStringLiteral("message:new"),
                 messageJSON(serverId, QStringLiteral("c1"), QStringLiteral("u1"), iso(), localId));
            settle();
        }
        std::vector<ChatLiveChanges> committed;
        std::vector<ChatMessage> accepted;
        QObject context;
        QObject::connect(alice->store.get(), &ChatListStore::liveChangesCommitted, &context,
                         [&](const ChatLiveChanges& changes) { committed.push_back(changes); });
        QObject::connect(alice->store.get(), &ChatListStore::inboxAccepted120, &context,
                         [&](const ChatMessage& m, const APIRequestSession&, qint64) { accepted.push_back(m); });
        ChatMessage sent = storedMessage(serverId, QStringLiteral("c1"), QString::fromUtf8(c.sender), Date::now());
        if (QString::fromUtf8(c.sender) != local.senderId)
            local.senderId = QString::fromUtf8(c.sender);
        const bool stood = runTask(alice->store->sentConfirmation()(
            sent, local, alice->generation() + c.generationMove, alice->session()));
        settle();
        EXPECT_EQ(stood, c.stands);
        const std::vector<ChatMessage> rows = stored(QStringLiteral("c1"));
        const auto has = [&](const QString& id) {
            return std::any_of(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.id == id; });
        };
        EXPECT_EQ(has(serverId), c.stands);
        EXPECT_EQ(has(localId), !c.stands);
        EXPECT_TRUE(accepted.empty());
        if (c.stands && !c.echoFirst) {
            ASSERT_EQ(committed.size(), 1u);
            ASSERT_EQ(committed[0].changes.size(), 1u);
            const ChatLiveChange& change = committed[0].changes[0];
            EXPECT_EQ(change.kind, ChatLiveChange::Kind::created);
            ASSERT_TRUE(change.message);
            EXPECT_EQ(change.message->id, serverId);
            EXPECT_EQ(change.acceptedLocalId, localId);
            EXPECT_EQ(shown(QStringLiteral("c1")).lastMessageId, serverId);
        } else if (!c.stands) {
            EXPECT_TRUE(committed.empty());
        }
        // What stays pending goes, for the next case.
        if (!c.stands)
            runTask(alice->db->queue().write([&](Database& db) {
                db.execute(QStringLiteral("DELETE FROM message WHERE id = ?"), localId);
            }));
    }
}

// The chat's own edit, reaction change or deletion, answered, goes the same road: written
// under the generation the chat asked under and told in the change list with the row as
// stored. What its echo's reading would refuse is refused before the database (a local or
// empty id, an edit copy of another message or sender); a change of a message not stored
// brings nothing back (a deletion still leaves its tombstone); another generation writes
// nothing.
TEST_F(ChatListEventsTest, AnOwnChangesAnswerIsWrittenAndToldAsItsEchoWouldBe)
{
    enum class Kind { edit, react, remove };
    struct Case {
        const char* name;
        Kind kind;
        const char* id;
        bool isStored;
        const char* copySender;
        qint64 generationMove;
        bool stands;
        bool reachesDatabase;
    };
    const Case cases[] = {
        {"an edit", Kind::edit, "e1", true, "u1", 0, true, true},
        {"a reaction change", Kind::react, "r1", true, "u1", 0, true, true},
        {"a deletion", Kind::remove, "d1", true, "u1", 0, true, true},
        {"a deletion of a message not stored", Kind::remove, "d2", false, "u1", 0, true, true},
        {"an edit of a message not stored", Kind::edit, "e2", false, "u1", 0, false, true},
        {"a reaction change of a message not stored", Kind::react, "r2", false, "u1", 0, false, true},
        {"an edit under another generation", Kind::edit, "e3", true, "u1", 1, false, true},
        {"a deletion under another generation", Kind::remove, "d3", true, "u1", -1, false, true},
        {"an edit copy of another sender", Kind::edit, "e4", true, "u2", 0, false, false},
        {"a local message", Kind::react, "local_9", true, "u1", 0, false, false},
        {"a message without an id", Kind::remove, "", false, "u1", 0, false, false},
    };
    const ChatMessage::Reactions thumbs{{QStringLiteral("👍"), {QStringLiteral("u1")}}};
    const auto tombstoned = [&](const QString& id) {
        return runTask(alice->db->queue().read([id](Database& db) {
                   return db.scalarInt64(
                       QStringLiteral("SELECT count(*) FROM replySource122 WHERE chatId = 'c1' AND id = ? AND deleted = 1"),
                       id);
               }))
               == 1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromUtf8(c.id);
        const ChatMessage original = storedMessage(id, QStringLiteral("c1"), QStringLiteral("u1"),
                                                   Date{Date::now().microsecondsSinceEpoch - 5'000'000});
        if (c.isStored)
            runTask(alice->db->messageRows().upsert(original));
        ChatMessage edited = original;
        edited.text = QStringLiteral("правка");
        edited.senderId = QString::fromUtf8(c.copySender);
        const MessageAction084 action = c.kind == Kind::edit    ? MessageAction084::edit(edited)
                                        : c.kind == Kind::react ? MessageAction084::reactionsChanged(thumbs)
                                                                : MessageAction084::deleted();
        std::vector<ChatLiveChanges> committed;
        QObject context;
        QObject::connect(alice->store.get(), &ChatListStore::liveChangesCommitted, &context,
                         [&](const ChatLiveChanges& changes) { committed.push_back(changes); });
        settle();
        const qint64 generation = alice->generation() + c.generationMove;
        const quint64 trips = alice->db->queue().roundTrips();
        const bool stood =
            runTask(alice->store->changeConfirmation()(action, original, generation, alice->session()));
        EXPECT_EQ(alice->db->queue().roundTrips() > trips, c.reachesDatabase);
        settle();
        EXPECT_EQ(stood, c.stands);
        const std::vector<ChatMessage> rows = stored(QStringLiteral("c1"));
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.id == id; });
        if (!c.isStored || (c.stands && c.kind == Kind::remove)) {
            EXPECT_EQ(row, rows.end());
        } else {
            ASSERT_NE(row, rows.end());
            ChatMessage expected = original;
            if (c.stands && c.kind == Kind::edit)
                expected = edited;
            if (c.stands && c.kind == Kind::react)
                expected.reactions = thumbs;
            EXPECT_EQ(*row, expected);
        }
        if (c.kind == Kind::remove && !id.isEmpty()) {
            EXPECT_EQ(tombstoned(id), c.stands);
        }
        if (c.stands) {
            ASSERT_EQ(committed.size(), 1u);
            ASSERT_EQ(committed[0].changes.size(), 1u);
            const ChatLiveChange& change = committed[0].changes[0];
            EXPECT_EQ(change.kind, c.kind == Kind::edit    ? ChatLiveChange::Kind::edited
                                   : c.kind == Kind::react ? ChatLiveChange::Kind::reactions
                                                           : ChatLiveChange::Kind::deleted);
            EXPECT_EQ(change.messageId, id);
            if (c.kind != Kind::remove) {
                ASSERT_TRUE(change.message);
                EXPECT_EQ(*change.message, *row);
            }
        } else {
            EXPECT_TRUE(committed.empty());
        }
    }
}

TEST_F(ChatListEventsTest, AnEventWithoutASessionWhileSignedInIsIgnoredByTheSessionHandlers)
{
    const size_t calls = listCalls();
    send(QStringLiteral("socket:connected"), JSONValue(), false);
    send(QStringLiteral("message:new"), messageJSON(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"), iso()), false);
    send(QStringLiteral("chat:member-updated"), R"({"chatId":"c1"})", false);
    settle();
    EXPECT_EQ(alice->push->reconnects, 0);
    EXPECT_TRUE(alice->push->invalidated.isEmpty());
    EXPECT_TRUE(stored(QStringLiteral("c1")).empty());
    EXPECT_EQ(listCalls(), calls);
}

TEST_F(ChatListEventsTest, ConnectingReconnectsThePushSyncWarmsAndRefreshes)
{
    const size_t calls = listCalls();
    const size_t warmed = alice->inbox->warmed.size();
    send(QStringLiteral("socket:connected"), JSONValue());
    settle();
    EXPECT_EQ(alice->push->reconnects, 1);
    EXPECT_GT(alice->inbox->warmed.size(), warmed);
    EXPECT_EQ(listCalls(), calls + 1);
}

TEST_F(ChatListEventsTest, ADeleteForAnUnusableChatIdIsNotStoredButStillInvalidatesAndRefreshes)
{
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"), Date::now())));
    const size_t calls = listCalls();
    send(QStringLiteral("message:deleted"), R"({"chatId":"c 1","id":"m1"})");
    settle();
    EXPECT_EQ(stored(QStringLiteral("c1")).size(), 1u);
    EXPECT_EQ(alice->push->invalidated, QStringList({QStringLiteral("c 1")}));
    EXPECT_EQ(listCalls(), calls + 1);
}

TEST_F(ChatListEventsTest, AServerClearDeletesTheStoredHistoryBeforeTheRefresh)
{
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"),
                                            Date{Date::now().microsecondsSinceEpoch - 60'000'000})));
    const size_t calls = listCalls();
    send(QStringLiteral("chat:member-updated"),
         JSONValue::object({{QStringLiteral("chatId"), QStringLiteral("c1")}, {QStringLiteral("clearedAt"), iso()}}));
    settle();
    EXPECT_TRUE(stored(QStringLiteral("c1")).empty());
    EXPECT_EQ(listCalls(), calls + 1);
}

TEST_F(ChatListEventsTest, AServerClearRefusedByTheDatabaseOfAnotherAccountAsksNoRefresh)
{
    runTask(alice->db->prepareAccount(QStringLiteral("u9")));
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("u2"),
                                            Date{Date::now().microsecondsSinceEpoch - 60'000'000})));
    const size_t calls = listCalls();
    send(QStringLiteral("user:block-updated"),
         JSONValue::object({{QStringLiteral("chatId"), QStringLiteral("c1")}, {QStringLiteral("clearedAt"), iso()}}));
    settle();
    EXPECT_EQ(stored(QStringLiteral("c1")).size(), 1u);
    EXPECT_EQ(listCalls(), calls);
}

TEST_F(ChatListEventsTest, AReadEventRefreshesOnlyWhenTheLastMessageIsNotReadYet)
{
    struct Case {
        const char* json;
        bool refresh;
    };
    const Case cases[] = {{R"({"chatId":"c2"})", true}, {R"({"chatId":"c3"})", false}, {R"({"chatId":"c1"})", false},
                          {R"({"chatId":"nowhere"})", false}, {R"({})", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        lastList = encodedList({chatJSON(QStringLiteral("c1")), JSONValue::fromData(R"({"id":"c2","lastMessage":{"id":"m0","text":"т","status":"delivered"}})"),
                                JSONValue::fromData(R"({"id":"c3","lastMessage":{"id":"m9","text":"т","status":"read"}})")});
        const size_t calls = listCalls();
        send(QStringLiteral("chat:read"), c.json, false);
        settle();
        EXPECT_EQ(listCalls(), calls + (c.refresh ? 1 : 0));
    }
}

TEST_F(ChatListEventsTest, TypingShowsOthersUntilTheyStopOrTheTimerEnds)
{
    send(QStringLiteral("chat:typing"), R"({"chatId":"c1","userId":"u1","name":"Я"})", false);
    EXPECT_TRUE(alice->store->typing().isEmpty());
    send(QStringLiteral("chat:typing"), R"({"chatId":"c1","userId":"u2","name":"Борис"})", false);
    ASSERT_TRUE(alice->store->typing().contains(QStringLiteral("c1")));
    EXPECT_EQ(alice->store->typing()[QStringLiteral("c1")].name, QStringLiteral("Борис"));
    send(QStringLiteral("chat:typing"), R"({"chatId":"c1","userId":"u2","typing":false})", false);
    EXPECT_TRUE(alice->store->typing().isEmpty());
    EXPECT_EQ(alice->timers.alive(), 0);

    // Three notices in a row: only the last one's timer is left, and it clears the entry.
    for (int i = 0; i < 3; ++i)
        send(QStringLiteral("chat:typing"), R"({"chatId":"c2","userId":"u2","name":"Борис"})", false);
    EXPECT_EQ(alice->timers.alive(), 1);
    EXPECT_EQ(alice->timers.entries.back()->delay, std::chrono::milliseconds(5000));
    EXPECT_TRUE(alice->store->typing().contains(QStringLiteral("c2")));
    alice->timers.fireAlive();
    EXPECT_TRUE(alice->store->typing().isEmpty());
    EXPECT_EQ(alice->timers.alive(), 0);
}

TEST_F(ChatListEventsTest, ANewMessageFromSomeoneElseEndsTheChatsTyping)
{
    struct Case {
        const char* message;
        bool ends;
    };
    const Case cases[] = {{R"({"chatId":"c1","senderId":"u2"})", true},
                          {R"({"chatId":"c1","senderId":"u1"})", false},
                          {R"({"chatId":"c1"})", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        send(QStringLiteral("chat:typing"), R"({"chatId":"c1","userId":"u2","name":"Борис"})", false);
        send(QStringLiteral("message:new"), c.message, false);
        EXPECT_EQ(alice->store->typing().contains(QStringLiteral("c1")), !c.ends);
        alice->store->applyTyping(ListTyping{QStringLiteral("c1"), {}, {}, false});
    }
}

// Malformed payloads change nothing and break nothing.
TEST_F(ChatListEventsTest, MalformedPayloadsAreIgnored)
{
    const std::vector<ChatSummary> before = *alice->store->chats();
    const QString huge(200000, u'x');
    const std::vector<std::pair<QString, JSONValue>> events = {
        {QStringLiteral("message:new"), JSONValue()},
        {QStringLiteral("message:new"), JSONValue::fromData(R"({"chatId":"c1"})")},
        {QStringLiteral("message:new"), JSONValue::fromData(R"({"chatId":5,"id":"m1","senderId":"u2"})")},
        {QStringLiteral("message:new"), JSONValue::object({{QStringLiteral("chatId"), huge}, {QStringLiteral("id"), huge}})},
        {QStringLiteral("message:edited"), JSONValue::fromData(R"({"chatId":"c1","id":"local_1","senderId":"u2","createdAt":"x"})")},
        {QStringLiteral("message:deleted"), JSONValue::fromData(R"({"chatId":"c1","id":""})")},
        {QStringLiteral("message:deleted"), JSONValue::fromData(R"([1,2])")},
        {QStringLiteral("chat:typing"), JSONValue::fromData(R"({"chatId":""})")},
        {QStringLiteral("chat:typing"), JSONValue::fromData(R"("c1")")},
        {QStringLiteral("chat:read"), JSONValue::fromData(R"({"chatId":null})")},
        {QStringLiteral("chat:member-updated"), JSONValue::fromData(R"({"chatId":"c1","clearedAt":"yesterday"})")},
        {QStringLiteral("chat:updated"), JSONValue::fromData(R"({"chatId":"c1","avatarUrl":7})")},
    };
    lastList = encodedList({chatJSON(QStringLiteral("c1")),
                            JSONValue::fromData(R"({"id":"c2","lastMessage":{"id":"m0","senderId":"u1","text":"т","status":"delivered"}})"),
                            JSONValue::fromData(R"({"id":"c3","lastMessage":{"id":"m9","senderId":"u1","text":"т","status":"read"}})")});
    for (const auto& [name, data] : events)
        send(name, data);
    settle();
    EXPECT_EQ(*alice->store->chats(), before);
    EXPECT_TRUE(stored(QStringLiteral("c1")).empty());
    EXPECT_TRUE(alice->store->typing().isEmpty());
    EXPECT_TRUE(alice->store->avatarUpdates().value(QStringLiteral("c1")).avatarURL != QStringLiteral("7"));
}

// Only a chat id sent as text names a chat to write into: the router reads a number as
// its digits too, and the list does not take that for the chat of the same name.
TEST_F(ChatListEventsTest, ANewMessageIsWrittenOnlyUnderAChatIdSentAsText)
{
    struct Case {
        const char* chatId;
        bool written;
    };
    const Case cases[] = {{"5", false}, {"\"5\"", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chatId);
        const QString id = QStringLiteral("n%1").arg(++n);
        send(QStringLiteral("message:new"),
             JSONValue::fromData(QStringLiteral(R"({"id":"%1","chatId":%2,"senderId":"u2","createdAt":"%3",)"
                                                R"("type":"text","text":"т","attachments":[]})")
                                     .arg(id, QLatin1String(c.chatId), iso())
                                     .toUtf8()));
        settle();
        const std::vector<ChatMessage> rows = stored(QStringLiteral("5"));
        EXPECT_EQ(std::any_of(rows.begin(), rows.end(), [&](const ChatMessage& m) { return m.id == id; }), c.written);
    }
}

TEST_F(ChatListEventsTest, AChatUpdateWithAnAvatarFollowsIt)
{
    const size_t calls = listCalls();
    send(QStringLiteral("chat:updated"), R"({"chatId":"c1","avatarUrl":"/new.png"})");
    // Shown at once; the list load it asks for comes after it.
    ASSERT_TRUE(waitUntil([&] { return listCalls() > calls; }));
    EXPECT_EQ(alice->store->avatarUpdates().value(QStringLiteral("c1")).avatarURL, QStringLiteral("/new.png"));
    EXPECT_EQ(alice->chats->members.rememberedAvatar(QStringLiteral("c1"))->avatarURL, QStringLiteral("/new.png"));
    settle();
}

} // namespace
} // namespace qelt::test

namespace qelt::test {
namespace {

// Among many chats, each new message reaches the row of its own chat without a load, and
// no other row changes; one of a chat not listed is left to a load.
TEST_F(HeldListTest, NewMessagesAmongManyChatsReachTheRowOfTheirOwnChat)
{
    std::vector<JSONValue> chats;
    for (int i = 0; i < 300; ++i)
        chats.push_back(chatJSON(QStringLiteral("c%1").arg(i), i % 3));
    startWith(chats);
    ASSERT_TRUE(alice->store->chats());
    ASSERT_EQ(alice->store->chats()->size(), chats.size());
    const size_t calls = listCalls();
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const auto send = [&](const QString& id, const QString& chatId) {
        alice->socket.send(QStringLiteral("message:new"), messageJSON(id, chatId, QStringLiteral("u2"), at),
                           alice->session());
    };
    for (int i = 0; i < 300; i += 7)
        send(QStringLiteral("n%1").arg(i), QStringLiteral("c%1").arg(i));
    ASSERT_TRUE(waitUntil([&] { return !alice->store->isApplyingEvents(); }));
    EXPECT_EQ(listCalls(), calls);
    const std::vector<ChatSummary>& rows = *alice->store->chats();
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k].id.toStdString());
        ASSERT_EQ(rows[k].id, QStringLiteral("c%1").arg(k));
        const bool took = k % 7 == 0;
        EXPECT_EQ(rows[k].lastMessageId, took ? std::optional(QStringLiteral("n%1").arg(k)) : std::nullopt);
        EXPECT_EQ(rows[k].unread, qint64(k % 3) + (took ? 1 : 0));
    }

    send(QStringLiteral("x1"), QStringLiteral("c999"));
    EXPECT_TRUE(waitUntil([&] { return listCalls() > calls; }));
}

// The store's own timers: the entry clears itself in a later turn of the event loop,
// and a timer cut short by a newer notice never clears the newer entry.
TEST_F(HeldListTest, TheStoresOwnTypingTimersClearTheEntryOnce)
{
    ChatListStore store(*alice->chats, *alice->db, alice->socket);
    store.setTypingClear(0);
    store.applyTyping(ListTyping{QStringLiteral("c1"), QStringLiteral("Борис"), QStringLiteral("u2"), true});
    ASSERT_TRUE(store.typing().contains(QStringLiteral("c1")));
    EXPECT_TRUE(waitUntil([&] { return store.typing().isEmpty(); }));

    store.setTypingClear(3600);
    store.applyTyping(ListTyping{QStringLiteral("c2"), QStringLiteral("Борис"), QStringLiteral("u2"), true});
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(store.typing().contains(QStringLiteral("c2")));
    store.setTypingClear(-1); // refused: stays an hour
    EXPECT_EQ(store.typingClear(), 3600);
}

} // namespace
} // namespace qelt::test
