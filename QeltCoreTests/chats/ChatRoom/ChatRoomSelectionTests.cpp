// Selection, whole days of it, bulk deletion and forwarding, against the test server.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatRows.h"

#include "ChatRoom/RecipientBatch.h"
#include "ChatStore/ChatStoreTestSupport.h"

namespace qelt::test {
namespace {

// Tests seed messages on the server, build a room with loaded(), act on its selection and then
// compare the toasts, the window, the database and the server's own records. Time values given to
// seed() are in seconds.
class RoomSelectionTest : public SignedInRoomTest {
protected:
    // Static because it serves as the default argument of loaded(), where no object's members can
    // be used.
    static ChatRoute defaultRoute()
    {
        return ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"), QStringLiteral("u2"), QStringLiteral("direct"));
    }
    // With sync the window is filled from the server; without it the room is only prepared, and
    // the test fills it with publish(). Each call adds a room to models, and references to earlier
    // ones stay good.
    test::TestRoom& loaded(ChatRoute route = defaultRoute(), bool sync = true)
    {
        ChatRoomDependencies d = deps();
        // Fixed to UTC so that the borders between days do not depend on the machine's time zone.
        d.timeZone = QTimeZone::utc();
        auto model = std::make_unique<test::TestRoom>(std::move(route), d, persist);
        model->setSleep(clock.sleep());
        runTask(model->prepare());
        if (sync) {
            runTask(model->window().syncFromServer(true));
            runTask(model->settle());
        }
        models.push_back(std::move(model));
        return *models.back();
    }
    // This toggles, so it selects everything only when nothing is selected yet; messages already
    // chosen would be dropped from the selection.
    void selectAll(test::TestRoom& room)
    {
        for (const ChatMessage& m : room.messages())
            room.toggleSelect(m);
    }
    // Makes the server refuse a method on one path with the given status. The refusal is used up
    // after the given number of times, and later requests succeed again.
    void refuse(const QString& path, const QString& method, int status, int times = 1)
    {
        server->control("POST", QStringLiteral("/api/__chats/refuse"),
                        QJsonObject{{"path", path}, {"method", method}, {"status", status}, {"times", times},
                                    {"body", QJsonObject{{"message", "нельзя"}}}});
    }
    // Picks the toast texts out of the recorded effects in the order they came; other effects are
    // skipped, so an empty result means no toast and not a silent room.
    static std::vector<QString> toasts(const RoomSignals& seen)
    {
        std::vector<QString> out;
        for (const ChatRoomEffect& e : seen.effects)
            if (const auto* t = e.as<ChatRoomEffect::Toast>())
                out.push_back(t->text);
        return out;
    }
    // A group that can receive messages unless a test sets more on it. Without a title the
    // forwarding toast falls back to a general word for a chat.
    ChatSummary summary(const QString& id, std::optional<QString> title = std::nullopt)
    {
        ChatSummary c;
        c.id = id;
        c.type = QStringLiteral("group");
        c.title = std::move(title);
        return c;
    }
    void addGroup(const QString& id)
    {
        server->control("POST", QStringLiteral("/api/__chats/chat"),
                        QJsonObject{{"id", id}, {"type", "group"}, {"title", id}, {"members", QJsonArray{"u1", "u2"}}});
    }
    QJsonArray chatsLog()
    {
        return server->control("GET", QStringLiteral("/api/__chats/log"))[QStringLiteral("log")].toArray();
    }
};

TEST_F(RoomSelectionTest, TheDeletePlanFollowsWhoMayDelete)
{
    seed(3, t0, QStringLiteral("u1"));
    // Two messages of the peer, ten seconds after the user's own three, so the back of the window
    // is foreign and the front is the user's.
    seed(2, t0 + 10, QStringLiteral("u2"));
    test::TestRoom& room = loaded();
    ASSERT_EQ(room.messages().size(), 5u);
    EXPECT_EQ(room.deletePlan(), ChatDeletePlan::nothing());
    selectAll(room);
    EXPECT_TRUE(room.selectionMode());
    // Of the five selected, three are the user's own and may be deleted, and two are foreign.
    EXPECT_EQ(room.deletePlan(), ChatDeletePlan::confirm(3, 2));
    // Only the flag changes, not the selection. The plan is worked out on each call, so the same
    // five messages now give five and none.
    admin = true;
    EXPECT_EQ(room.deletePlan(), ChatDeletePlan::confirm(5, 0));
    admin = false;

    ChatRoute readOnly = room.config();
    readOnly.readOnly = true;
    test::TestRoom& closedToMe = loaded(readOnly);
    selectAll(closedToMe);
    // In a read-only chat even the user's own three count as not deletable, so the plan is the
    // same as for a selection of foreign messages.
    EXPECT_EQ(closedToMe.deletePlan(), ChatDeletePlan::onlyForeign());

    // The newest message is u2's, so it is the call type that makes it deletable here; the
    // read-only room still refuses it.
    ChatMessage call = room.messages().back();
    call.type = QStringLiteral("call");
    EXPECT_TRUE(room.canDelete(call));
    EXPECT_FALSE(closedToMe.canDelete(call));
    signOutNow();
    // The front message is the user's own, so the refusal comes from being signed out.
    EXPECT_FALSE(room.canDelete(room.messages().front()));
}

TEST_F(RoomSelectionTest, OnlyForeignMessagesAreRefusedWithoutTouchingTheSelection)
{
    seed(2, t0, QStringLiteral("u2"));
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    selectAll(room);
    EXPECT_EQ(room.deletePlan(), ChatDeletePlan::onlyForeign());
    runTask(room.deleteSelected());
    EXPECT_EQ(toasts(seen), std::vector<QString>{ChatRoomModel::onlyOwnDeletableText});
    // The refusal ends the run before it starts: both messages stay selected and the room does not
    // count as deleting.
    EXPECT_EQ(room.selected().size(), 2);
    EXPECT_FALSE(room.deleting());
}

TEST_F(RoomSelectionTest, LocalMessagesAreNeverSelectedAndAnEmptyExitNotifiesNobody)
{
    test::TestRoom& room = makeModel();
    int changes = 0;
    QObject::connect(&room, &ChatPaneRoom::selectedChanged, &room, [&] { ++changes; });
    const ChatMessage local = localMessage(QStringLiteral("local_1_1"), 5);
    EXPECT_FALSE(ChatRoomModel::canSelect(local));
    // Neither toggling a local message nor leaving an empty selection changes anything, so the
    // counter must still be at 0 after both.
    room.toggleSelect(local);
    room.exitSelection();
    EXPECT_TRUE(room.selected().isEmpty());
    EXPECT_EQ(changes, 0);
    room.toggleSelect(serverMessage(QStringLiteral("m1"), 5));
    room.toggleSelect(serverMessage(QStringLiteral("m1"), 5));
    // Toggling the same id twice selects and then clears it, which makes two changes.
    EXPECT_EQ(changes, 2);
}

TEST_F(RoomSelectionTest, TheClosingToastCountsWhatTheServerDeleted)
{
    struct Case {
        const char* name;
        int own;
        int refused;
        std::vector<QString> toasts;
    };
    // Own is how many messages are selected, refused how many of those the server turns down. With
    // 5 and 2, three are deleted and the toast names the two left; a single successful deletion
    // shows no toast.
    const std::vector<Case> cases{
        {"one", 1, 0, {}},
        {"two", 2, 0, {QStringLiteral("Удалено сообщений: 2")}},
        {"two of five fail", 5, 2,
         {QStringLiteral("Удалилось не всё: осталось 2. Проверьте интернет и попробуйте ещё раз")}},
        {"all fail", 3, 3,
         {QStringLiteral("Удалить не получилось. Проверьте, пожалуйста, интернет и попробуйте ещё раз")}},
    };
    qint64 start = t0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's messages are the newest; what an earlier case left is not counted.
        start += 1000;
        seed(c.own, start, QStringLiteral("u1"));
        test::TestRoom& room = loaded();
        RoomSignals seen(room);
        // Copied, because the run removes messages from the room while their ids are still needed
        // for the checks after it.
        std::vector<ChatMessage> own(room.messages().begin(), room.messages().end());
        // start is in seconds and message times are in microseconds, hence the factor of a
        // million. Anything older than this case's first message is dropped.
        std::erase_if(own, [&](const ChatMessage& m) { return m.createdAt.microsecondsSinceEpoch < start * 1'000'000; });
        ASSERT_EQ(int(own.size()), c.own);
        // Refusals go to the first messages of the case, so which ones survive is known in
        // advance.
        for (int i = 0; i < c.refused; ++i)
            refuse(QStringLiteral("/api/chats/c1/messages/") + own[size_t(i)].id, QStringLiteral("DELETE"), 500);
        for (const ChatMessage& m : own)
            room.toggleSelect(m);
        runTask(room.deleteSelected());
        runTask(room.settle());
        EXPECT_EQ(toasts(seen), c.toasts);
        EXPECT_FALSE(room.deleting());
        // The selection is emptied whether or not every deletion succeeded.
        EXPECT_TRUE(room.selected().isEmpty());
        // For five with two refused, messages 0 and 1 must still be in the window and 2 to 4 must
        // be gone.
        for (int i = 0; i < c.own; ++i)
            EXPECT_EQ(room.window().hasMessage(own[size_t(i)].id), i < c.refused) << i;
        room.close();
    }
}

TEST_F(RoomSelectionTest, NineMessagesGoInBatchesOfFourAndTheWindowShrinksAfterEach)
{
    // Nine own messages and one foreign are selected together; the foreign one must be passed over
    // without failing the run.
    seed(9, t0, QStringLiteral("u1"));
    seed(1, t0 + 100, QStringLiteral("u2"));
    test::TestRoom& room = loaded();
    selectAll(room);
    std::vector<size_t> sizes;
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &room, [&] { sizes.push_back(room.messages().size()); });
    runTask(room.deleteSelected());
    runTask(room.settle());
    // The window goes from 10 to 6 and then 2 as two batches of four leave it, and the last batch
    // of one brings it to 1.
    EXPECT_EQ(sizes, (std::vector<size_t>{6, 2, 1}));
    const std::vector<ChatMessage> rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].senderId, QStringLiteral("u2"));
}

// The server deleted them; only the database failed to follow.
TEST_F(RoomSelectionTest, MessagesTheServerDeletedCountAsDeletedWhenTheDatabaseFails)
{
    seed(3, t0, QStringLiteral("u1"));
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    selectAll(room);
    // Dropped only after the room has loaded and the messages are selected, so what fails is the
    // write that follows the server's deletions.
    exec(*store, QStringLiteral("DROP TABLE message"));
    runTask(room.deleteSelected());
    runTask(room.settle());
    EXPECT_EQ(toasts(seen), std::vector<QString>{QStringLiteral("Удалено сообщений: 3")});
    EXPECT_TRUE(room.messages().empty());
}

// The account changes while the last batch is written: the deletions stand, the toast is not told.
TEST_F(RoomSelectionTest, AnAccountThatEndedDuringTheLastWriteIsToldNothing)
{
    seed(2, t0, QStringLiteral("u1"));
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    selectAll(room);
    // Two messages fit in one batch, so this fires once, after the server has deleted them and
    // before the closing toast would be shown.
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &room, [&] { signedIn.reset(); });
    runTask(room.deleteSelected());
    runTask(room.settle());
    EXPECT_TRUE(room.messages().empty());
    EXPECT_TRUE(toasts(seen).empty());
}

TEST_F(RoomSelectionTest, ASecondRunWaitsAndAStoppedRunDoesNotBlockLaterOnes)
{
    seed(2, t0, QStringLiteral("u1"));
    test::TestRoom& room = loaded();
    // The 200 ms keep the first run busy while the test tries to start a second one.
    server->control("POST", QStringLiteral("/api/__roommedia/latency"), QJsonObject{{"method", "DELETE"}, {"ms", 200}});
    selectAll(room);
    const std::vector<ChatMessage> chosen(room.messages().begin(), room.messages().end());
    // Started but not awaited: the run goes as far as its first wait, so deleting() is already
    // true on return.
    auto first = room.deleteSelected();
    EXPECT_TRUE(room.deleting());
    // The running deletion has already taken its messages out of the selection, so toggling
    // selects them again. Had they still been selected, this would clear them and the size below
    // would be 0.
    for (const ChatMessage& m : chosen)
        room.toggleSelect(m);
    runTask(room.deleteSelected()); // returns at once
    EXPECT_EQ(room.selected().size(), 2);
    // Closing during the run must not leave deleting() set, or a later run would be turned away as
    // the second one was.
    room.close();
    runTask(std::move(first));
    EXPECT_FALSE(room.deleting());
    // Two deletions for two messages: the second call sent nothing, and closing did not cut off
    // the batch in flight.
    EXPECT_EQ(server->control("GET", QStringLiteral("/api/__roommedia/stats"))[QStringLiteral("deletes")].toInt(), 2);
}

// Two hundred messages with 50 ms on every deletion.
TEST_F(RoomSelectionTest, TwoHundredDeletionsRunAtMostFourAtATimeWithOneRebuildPerBatch)
{
    seed(200, t0, QStringLiteral("u1"));
    server->control("POST", QStringLiteral("/api/__roommedia/latency"), QJsonObject{{"method", "DELETE"}, {"ms", 50}});
    test::TestRoom& room = loaded(defaultRoute(), false);
    // The whole history, page by page from the server, shown and stored.
    std::vector<ChatMessage> all;
    std::optional<QString> before;
    for (;;) {
        // The first pass has no id and gets the newest page; each later one asks for what lies
        // before the oldest id seen. Pages go in at the front, which keeps the list oldest first,
        // and an empty page ends the loop.
        const std::vector<ChatMessage> page = runTask(api->messages.messages(QStringLiteral("c1"), before));
        if (page.empty())
            break;
        all.insert(all.begin(), page.begin(), page.end());
        before = page.front().id;
    }
    room.publish(all);
    // Saved as well as shown, so that the final check for an empty table tests the run's own
    // database deletions.
    persist.save(*store, QStringLiteral("c1"), all, {}, false);
    ASSERT_EQ(room.messages().size(), 200u);
    RoomSignals seen(room);
    selectAll(room);
    int rebuilds = 0;
    // Connected after publish(), so that filling the window is not counted as a rebuild.
    QObject::connect(&room, &ChatPaneRoom::messagesChanged, &room, [&] { ++rebuilds; });
    // With 200 deletions in groups of four and 50 ms each, the run takes at least 2.5 seconds, so
    // it gets a generous limit.
    runTask(room.deleteSelected(), std::chrono::seconds(60));
    runTask(room.settle());
    const QJsonObject s = server->control("GET", QStringLiteral("/api/__roommedia/stats"));
    EXPECT_EQ(s[QStringLiteral("deletes")].toInt(), 200);
    EXPECT_LE(s[QStringLiteral("maxDeletesInFlight")].toInt(), 4);
    // Exactly four, so the deletions really run side by side and not one after another.
    EXPECT_EQ(s[QStringLiteral("maxDeletesInFlight")].toInt(), 4);
    // 200 messages in batches of four make 50 batches, with one change of the window for each.
    EXPECT_EQ(rebuilds, 50);
    EXPECT_EQ(toasts(seen), std::vector<QString>{QStringLiteral("Удалено сообщений: 200")});
    EXPECT_TRUE(room.messages().empty());
    EXPECT_TRUE(stored().empty());
}

// --- day selection ---

TEST_F(RoomSelectionTest, DaysAreSelectedAndCountedAsWholes)
{
    test::TestRoom& room = loaded(defaultRoute(), false);
    RoomSignals seen(room);
    const Date day1{1'700'000'000'000'000};
    // Times are in microseconds, and 86,400,000,000 of them are 24 hours, so this is the same time
    // on the next UTC day.
    const Date day2{day1.microsecondsSinceEpoch + 86'400'000'000};
    EXPECT_TRUE(room.daySelectionStats().empty());
    EXPECT_EQ(room.dayCheck(day1), ChatDayCheck::none);
    // The window is still empty, so there is nothing to select and the room says so.
    room.selectWholeDay(day1);
    EXPECT_EQ(toasts(seen), std::vector<QString>{ChatRoomModel::nothingToMarkText});
    EXPECT_TRUE(room.selected().isEmpty());

    std::vector<ChatMessage> window;
    // Five messages one second apart, all within the first day.
    for (int i = 0; i < 5; ++i)
        window.push_back(serverMessage(QStringLiteral("a%1").arg(i), day1.microsecondsSinceEpoch / 1'000'000 + i));
    window.push_back(serverMessage(QStringLiteral("b0"), day2.microsecondsSinceEpoch / 1'000'000));
    // A further 86,400 seconds on, which puts the local message alone on a third day.
    ChatMessage local = localMessage(QStringLiteral("local_9_9"), day2.microsecondsSinceEpoch / 1'000'000 + 86'400);
    window.push_back(local);
    room.publish(window);
    room.toggleSelect(window[0]);
    room.toggleSelect(window[1]);
    // Index 5 is b0, the only message of the second day, so that day is now fully selected while
    // the first has two of five.
    room.toggleSelect(window[5]);
    const auto stats = room.daySelectionStats();
    // Two entries, not three: the day that holds only the local message is not counted.
    ASSERT_EQ(stats.size(), 2u);
    const qint64 key1 = ChatDays::dayKey(day1, QTimeZone::utc());
    EXPECT_EQ(stats.at(key1), (ChatRoomModel::ChatDayTally{5, 2}));
    EXPECT_EQ(room.dayCheck(day1), ChatDayCheck::some);
    EXPECT_EQ(room.dayCheck(day2), ChatDayCheck::all);
    // A day with only a local message is empty.
    seen.effects.clear();
    room.selectWholeDay(local.createdAt);
    EXPECT_EQ(toasts(seen), std::vector<QString>{ChatRoomModel::nothingToMarkText});

    seen.effects.clear();
    room.toggleDay(day1);
    // A partly selected day is completed, not cleared: the three missing messages join the three
    // already chosen.
    EXPECT_EQ(room.selected().size(), 6);
    // The oldest loaded day while older history exists.
    EXPECT_TRUE(room.hasMoreOlder());
    EXPECT_EQ(toasts(seen), std::vector<QString>{ChatRoomModel::onlyLoadedMarkedText});
    room.toggleDay(day1);
    // Toggling a fully selected day clears that day alone and leaves b0 of the other one.
    EXPECT_EQ(room.selected(), QSet<QString>{QStringLiteral("b0")});
    room.toggleDay(day2);
    room.toggleDay(day2);
    // Still the one toast from before. Clearing a day tells nothing, and neither does selecting
    // the second day, which is not the oldest loaded one.
    EXPECT_EQ(toasts(seen), std::vector<QString>{ChatRoomModel::onlyLoadedMarkedText});
    EXPECT_TRUE(room.dayPartlyLoaded(day1));
    EXPECT_FALSE(room.dayPartlyLoaded(day2));

    // Another account's screen is not told about this one's days.
    room.exitSelection();
    signOutNow();
    seen.effects.clear();
    // With somebody signed in, this empty day would bring one toast and the partly loaded day
    // below another; both must stay silent now.
    room.selectWholeDay(Date{day2.microsecondsSinceEpoch + 10 * 86'400'000'000});
    room.toggleDay(day1);
    EXPECT_TRUE(toasts(seen).empty());
}

// --- forwarding ---

TEST_F(RoomSelectionTest, ForwardTargetsLeaveOutChatsThatCannotReceive)
{
    test::TestRoom& room = loaded();
    // There are no targets until the chat list has been given its chats.
    EXPECT_TRUE(room.forwardTargets().empty());
    ChatSummary open = summary(QStringLiteral("c1"), QStringLiteral("Чат"));
    ChatSummary readOnly = summary(QStringLiteral("r"));
    readOnly.readOnly = true;
    ChatSummary section = summary(QStringLiteral("s"));
    section.systemKey = QStringLiteral("events");
    ChatSummary system = summary(QStringLiteral("v"));
    system.peerId = QStringLiteral("vamo-system");
    ChatSummary muted = summary(QStringLiteral("m"));
    chatList.list = std::vector<ChatSummary>{open, readOnly, section, system, muted};
    std::vector<QString> ids;
    for (const ChatSummary& c : room.forwardTargets())
        ids.push_back(c.id);
    // The room's own chat c1 stays a valid target. The other three drop out for being read-only,
    // having a system key, or having the system peer.
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("c1"), QStringLiteral("m")}));

    // Either copy of a chat that is read-only refuses it.
    ChatSummary storedReadOnly = summary(QStringLiteral("m"));
    storedReadOnly.readOnly = true;
    runTask(store->chatRows().saveChats({storedReadOnly}));
    // The list's copy of m is writable and the stored one is read-only; for r the refusal comes
    // from the list's copy.
    EXPECT_FALSE(runTask(room.sending().mayReceive(QStringLiteral("m"))));
    EXPECT_FALSE(runTask(room.sending().mayReceive(QStringLiteral("r"))));
    EXPECT_TRUE(runTask(room.sending().mayReceive(QStringLiteral("c1"))));
    // A chat that neither place knows is not refused.
    EXPECT_TRUE(runTask(room.sending().mayReceive(QStringLiteral("unknown"))));
}

TEST_F(RoomSelectionTest, ForwardingTheSelectionSendsInOrderAndClosesWithOneToast)
{
    addGroup(QStringLiteral("g1"));
    seed(3, t0, QStringLiteral("u2"));
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    // Nothing is selected yet, so the call ends without a toast.
    runTask(room.sending().forwardSelected(summary(QStringLiteral("g1"))));
    EXPECT_TRUE(toasts(seen).empty());

    std::vector<ChatMessage> chosen(room.messages().begin(), room.messages().end());
    // This message was itself forwarded before. Its first author must be kept, while the next one,
    // which has none, gets its sender's name.
    chosen[0].forwardedFrom = QStringLiteral("Первый автор");
    room.publish(chosen);
    selectAll(room);
    runTask(room.sending().forwardSelected(summary(QStringLiteral("g1"))));
    EXPECT_EQ(toasts(seen), std::vector<QString>{QStringLiteral("Переслано (3): чат")});
    EXPECT_FALSE(room.selectionMode());
    const std::vector<ChatMessage> page = runTask(api->messages.messages(QStringLiteral("g1")));
    ASSERT_EQ(page.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(page[i].text, chosen[i].text);
    EXPECT_EQ(page[0].forwardedFrom, QStringLiteral("Первый автор"));
    EXPECT_EQ(page[1].forwardedFrom, chosen[1].senderName);
    for (const QJsonValue& r : chatsLog()) {
        if (r[QStringLiteral("path")].toString() == u"/api/chats/g1/messages" && r[QStringLiteral("method")].toString() == u"POST") {
            // For plain text messages the key must be missing altogether, not sent as an empty
            // list.
            EXPECT_FALSE(r[QStringLiteral("body")].toString().contains(u"attachments"));
        }
    }

    seen.effects.clear();
    selectAll(room);
    // One of the three sends is refused. The others still go, the toast counts the one lost, and
    // the selection closes all the same.
    refuse(QStringLiteral("/api/chats/g1/messages"), QStringLiteral("POST"), 500);
    runTask(room.sending().forwardSelected(summary(QStringLiteral("g1"), QStringLiteral("Группа"))));
    EXPECT_EQ(toasts(seen), std::vector<QString>{QStringLiteral("Переслано частично, не ушло: 1")});
    EXPECT_FALSE(room.selectionMode());

    seen.effects.clear();
    runTask(room.sending().forward(room.messages().front(), summary(QStringLiteral("g1"), QStringLiteral("Группа"))));
    EXPECT_EQ(toasts(seen), std::vector<QString>{QStringLiteral("Переслано: Группа")});
    ChatSummary readOnly = summary(QStringLiteral("g1"));
    readOnly.readOnly = true;
    // Earlier forwards are already in the log, so the read-only target is checked against this
    // count: it must cause no further request.
    const int posts = int(server->requests(QStringLiteral("/api/chats/g1/messages")).size());
    runTask(room.sending().forward(room.messages().front(), readOnly));
    EXPECT_EQ(int(server->requests(QStringLiteral("/api/chats/g1/messages")).size()), posts);
}

TEST_F(RoomSelectionTest, ClosingWhileTheSelectionIsForwardedStopsAfterTheMessageInFlight)
{
    addGroup(QStringLiteral("g1"));
    seed(3, t0, QStringLiteral("u2"));
    test::TestRoom& room = loaded();
    RoomSignals seen(room);
    selectAll(room);
    // The long answer time keeps the first message in flight while the room is closed.
    server->control("POST", QStringLiteral("/api/__room/delay"),
                    QJsonObject{{"path", "/api/chats/g1/messages"}, {"method", "POST"}, {"ms", 1500}});
    auto forwarding = room.sending().forwardSelected(summary(QStringLiteral("g1")));
    // Closing before the first request has reached the server would prove nothing about the
    // message in flight.
    ASSERT_TRUE(waitUntil([&] { return server->requests(QStringLiteral("/api/chats/g1/messages")).size() == 1; }));
    room.close();
    runTask(std::move(forwarding));
    EXPECT_TRUE(toasts(seen).empty());
    EXPECT_EQ(server->requests(QStringLiteral("/api/chats/g1/messages")).size(), 1);
    // The selection is kept and no toast appears, although one message was sent.
    EXPECT_EQ(room.selected().size(), 3);
}

TEST_F(RoomSelectionTest, ABatchSendsEachPairOnceEvenWhenRunAgain)
{
    addGroup(QStringLiteral("g1"));
    addGroup(QStringLiteral("g2"));
    seed(2, t0, QStringLiteral("u2"));
    test::TestRoom& room = loaded();
    // Without items there is no batch at all, and the caller gets null.
    EXPECT_FALSE(room.forwardBatch({}));
    std::vector<ChatMessage> items(room.messages().begin(), room.messages().end());
    items.push_back(items.front()); // a repeat is dropped
    std::unique_ptr<RecipientBatch> batch = room.forwardBatch(items);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->items().size(), 2u);
    // The second pair to g2 is lost on the way once: the server took it.
    server->control("POST", QStringLiteral("/api/__pending/lose-answer"),
                    QJsonObject{{"path", "/api/chats/g2/messages"}, {"method", "POST"}, {"status", 504}});
    // The answer to one send to g2 is lost, so the first run reports failure although the server
    // has that message.
    EXPECT_FALSE(runTask(batch->run({QStringLiteral("g1"), QStringLiteral("g2")})));
    // The same recipients again: this run has to finish what was left open without sending the
    // confirmed pairs anew. Had the repeat been taken as a new message, g2 would hold three below.
    EXPECT_TRUE(runTask(batch->run({QStringLiteral("g1"), QStringLiteral("g2")})));
    EXPECT_EQ(runTask(api->messages.messages(QStringLiteral("g1"))).size(), 2u);
    EXPECT_EQ(runTask(api->messages.messages(QStringLiteral("g2"))).size(), 2u);
    for (const ChatMessage& m : runTask(api->messages.messages(QStringLiteral("g2"))))
        EXPECT_TRUE(m.clientId && m.clientId->startsWith(u"recipient-"));

    room.close();
    // The test still owns the batch after the room has closed. Running it then fails with its own
    // error text, and the closed room makes no new batch.
    EXPECT_FALSE(runTask(batch->run({QStringLiteral("g1")})));
    EXPECT_EQ(batch->error(), RecipientBatch::unavailableText);
    EXPECT_FALSE(room.forwardBatch({room.messages().begin(), room.messages().end()}));
}

} // namespace
} // namespace qelt::test
