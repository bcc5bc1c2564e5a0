// The window's publication rules, the one-off effect channels and the model's
// lifetime.

#include "ChatRoom/RoomFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "Harness/WorkerHold.h"

#include <algorithm>
#include <random>

namespace qelt::test {
namespace {

using RoomWindowTest = SignedInRoomTest;

TEST_F(RoomWindowTest, AChangedWindowWithoutAnIntentCountsARevisionAndScrollsNowhere)
{
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    int lastMine = 0;
    QObject::connect(&room.window(), &ChatRoomWindow::lastMineIdChanged, &room, [&] { ++lastMine; });
    room.publish({serverMessage(QStringLiteral("m1"), 1, QStringLiteral("u1"))});
    room.publish({serverMessage(QStringLiteral("m1"), 1, QStringLiteral("u1")), serverMessage(QStringLiteral("m2"), 2)});
    EXPECT_EQ(room.revision(), 2u);
    EXPECT_TRUE(seen.scrolls.empty());
    EXPECT_EQ(room.window().lastMineId(), QStringLiteral("m1"));
    EXPECT_EQ(lastMine, 1) << "an unchanged newest own message is not written again";

    // A server message at 10:00 precedes a local one at 09:00.
    room.publish({localMessage(QStringLiteral("local_1"), 9 * 3600), serverMessage(QStringLiteral("m3"), 10 * 3600)});
    ASSERT_EQ(room.messages().size(), 2u);
    EXPECT_EQ(room.messages()[0].id, QStringLiteral("m3"));

    // With nobody signed in nobody's message is the user's.
    signedIn.reset();
    room.publish({serverMessage(QStringLiteral("m4"), 1, QStringLiteral("u1"))});
    EXPECT_EQ(room.window().lastMineId(), std::nullopt);
}

TEST_F(RoomWindowTest, PruningKeepsTheSelectionUntouchedWhileItsMessagesStay)
{
    test::TestRoom& room = makeModel();
    room.publish({serverMessage(QStringLiteral("m1"), 1), serverMessage(QStringLiteral("m2"), 2)});
    int selection = 0;
    QObject::connect(&room, &ChatPaneRoom::selectedChanged, &room, [&] { ++selection; });
    room.pruneSelection();
    EXPECT_EQ(selection, 0);
    room.toggleSelected(QStringLiteral("m1"));
    room.toggleSelected(QStringLiteral("m2"));
    ASSERT_EQ(selection, 2);
    room.pruneSelection();
    EXPECT_EQ(selection, 2);
    room.publish({serverMessage(QStringLiteral("m2"), 2)});
    EXPECT_EQ(room.selected(), (QSet<QString>{QStringLiteral("m2")}));
}

// A long window under a gap, changed a little at a time: live rows come at the new end
// (marked live or not, some shown before the window holds them, which a change between
// takes away again) while the oldest leave, rows anywhere are edited, old rows are marked live, and changes come one at a
// time or several as one. After every change one chat takes it (in place where it can)
// and another reloads the same window whole: both show the same rows.
TEST_F(RoomWindowTest, ChangesToALongWindowUnderAGapShowWhatAReloadOfTheWindowShows)
{
    test::TestRoom& taking = makeModel();
    test::TestRoom& reloading = makeModel();
    const std::optional<CachedWindow120> read =
        runTask(store->inbox().cachedWindow120(QStringLiteral("c1"), ChatStore::keepPerChat));
    ASSERT_TRUE(read);
    // 300 stored rows a second apart, the newest 100 of them in the visible range, the gap above.
    constexpr qint64 start = t0;
    CachedWindow120 window = *read;
    for (int i = 0; i < 300; ++i)
        window.messages.push_back(serverMessage(QStringLiteral("s%1").arg(i), start + i));
    window.floor = Date{(start + 200) * 1'000'000};
    window.ceiling = Date{(start + 299) * 1'000'000};
    window.boundary = Date{(start + 300) * 1'000'000};
    runTask(taking.window().applyStoredWindow(window));
    runTask(reloading.window().applyStoredWindow(window));
    // All of them while none is newer than the gap; the first live row leaves the range.
    ASSERT_EQ(taking.messages().size(), 300u);

    std::mt19937 random(120);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const auto shown = [](const test::TestRoom& room) {
        QStringList out;
        for (const ChatMessage& m : room.messages())
            out << m.id + u':' + m.text.value_or(QString());
        return out.join(u' ').toStdString();
    };
    const auto markLive = [&](const QString& id) {
        taking.markLive(id);
        reloading.markLive(id);
    };
    WindowChange120 change;
    std::vector<ChatMessage> written; // shown live, not in the window yet
    int live = 0, edits = 0, takenInPlace = 0, delivered = 0;
    for (int step = 0; step < 400; ++step) {
        const int what = pick(10);
        if (what < 5) {
            ChatMessage row = serverMessage(QStringLiteral("live%1").arg(live), start + 301 + live);
            ++live;
            const int how = pick(5);
            if (how < 3)
                markLive(row.id);
            // Shown by its live event before the window's change brings it, which may come
            // a few changes later; or shown unmarked, as by any other change of the list.
            if (how == 0 || how == 4) {
                ASSERT_TRUE(taking.window().insertShown(row));
                written.push_back(row);
            } else {
                window.messages.push_back(row);
                change.inserted << row.id;
            }
        } else if (what < 8) {
            ChatMessage& row = window.messages[size_t(pick(int(window.messages.size())))];
            row.text = QStringLiteral("edit %1").arg(++edits);
            change.changed << row.id;
        } else {
            markLive(window.messages[size_t(pick(int(window.messages.size())))].id);
        }
        if (!written.empty() && pick(3) == 0) {
            for (const ChatMessage& row : written) {
                const auto at = std::upper_bound(window.messages.begin(), window.messages.end(), row,
                                                 [](const ChatMessage& a, const ChatMessage& b) {
                                                     return a.createdAt < b.createdAt;
                                                 });
                window.messages.insert(at, row);
                change.inserted << row.id;
            }
            written.clear();
        }
        while (window.messages.size() > 330) {
            change.removed << window.messages.front().id;
            window.messages.erase(window.messages.begin());
        }
        // A change names rows; one marked live alone waits for the next, as a live event's
        // mark comes with its row.
        if (pick(3) == 0 || (change.inserted.isEmpty() && change.changed.isEmpty() && change.removed.isEmpty()))
            continue;
        change.setWindow(window);
        change.bookkeeping = false;
        ++delivered;
        if (taking.window().takeWindowChange(change))
            ++takenInPlace;
        else
            runTask(taking.window().applyStoredWindow(window));
        runTask(reloading.window().applyStoredWindow(window));
        change = WindowChange120{};
        ASSERT_EQ(shown(taking), shown(reloading)) << "step " << step;
    }
    // Most were taken in place: what this checks is that path.
    EXPECT_GT(takenInPlace, delivered / 2) << takenInPlace << " of " << delivered;
}

TEST(ChatRoomWindowRules, IndexingABatchKeepsTheLastCopyOfEachId)
{
    ChatMessage first = serverMessage(QStringLiteral("m1"), 1);
    ChatMessage second = first;
    second.text = QStringLiteral("edited");
    const QHash<QString, ChatMessage> byId =
        test::TestRoom::indexById({first, serverMessage(QStringLiteral("m2"), 2), second});
    EXPECT_EQ(byId.size(), 2);
    EXPECT_EQ(byId.value(QStringLiteral("m1")).text, QStringLiteral("edited"));
}

TEST(ChatRoomEffects, EqualityComparesCaseAndEveryField)
{
    const auto incoming = [](qint64 us) {
        return ChatRoomEffect{ChatRoomEffect::IncomingSound{QStringLiteral("m1"), QStringLiteral("c1"), Date{us}}};
    };
    EXPECT_EQ(incoming(5), incoming(5));
    EXPECT_NE(incoming(5), incoming(6));
    EXPECT_NE(ChatRoomEffect::toast(QStringLiteral("a")), ChatRoomEffect::toast(QStringLiteral("a"), true));
    EXPECT_NE(ChatRoomEffect::sound(ChatSound::sent), ChatRoomEffect::sound(ChatSound::received));
    EXPECT_NE(ChatRoomEffect{ChatRoomEffect::FileTooLarge{1}}, ChatRoomEffect::toast(QString()));
    EXPECT_NE(ChatScrollIntent::bottom(), ChatScrollIntent::followBottom());
}

TEST_F(RoomWindowTest, AnEffectNobodyListensToIsLost)
{
    test::TestRoom& room = makeModel();
    room.sendText(QStringLiteral("раз"));
    RoomSignals late(room);
    EXPECT_TRUE(late.effects.empty());
    runTask(room.settle());
    room.sendText(QStringLiteral("два"));
    ASSERT_EQ(late.effects.size(), 1u);
    EXPECT_EQ(late.effects[0], ChatRoomEffect::sound(ChatSound::sent));
    runTask(room.settle());
}

TEST_F(RoomWindowTest, ClosingTwiceDoesNothingAndReleasingWithoutClosingTellsNobody)
{
    test::TestRoom& room = makeModel();
    room.open();
    test::TestRoom& other = makeModel();
    other.open();
    room.close();
    room.close();
    EXPECT_TRUE(registry.isOpen(QStringLiteral("c1"))) << "the other instance still has it open";
    models.clear(); // released, never closed
    EXPECT_TRUE(registry.isOpen(QStringLiteral("c1")));
}

TEST_F(RoomWindowTest, TheStoredNewestPageGoesOutWithItsSession)
{
    server->control("POST", QStringLiteral("/api/__room/seed"),
                    QJsonObject{{"chatId", "c1"}, {"senderId", "u2"}, {"count", 3}, {"startMs", 1.7e12}});
    test::TestRoom& room = makeModel();
    std::vector<std::pair<std::vector<ChatMessage>, APIRequestSession>> committed;
    QObject::connect(&room, &ChatRoomModel::committedMedia090, &room,
                     [&](const std::vector<ChatMessage>& page, const APIRequestSession& session) {
                         committed.push_back({page, session});
                     });
    runTask(room.load());
    runTask(room.settle());
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].first.size(), 3u);
    EXPECT_EQ(committed[0].second, room.requestSession());
}

// A window read before a save of the chat's own has landed holds the user's pending
// messages as they were saved: a failure shown meanwhile stays shown (it went back to
// "sending" until the save's change came). With no save of the chat waiting, a copy
// stored by another writer is the newer one and shows.
TEST_F(RoomWindowTest, AWindowReadBeforeTheChatsOwnSaveLandsKeepsTheShownStateOfPendingMessages)
{
    test::TestRoom& room = makeModel();
    const QString chat = QStringLiteral("c1");
    const ChatMessage server = serverMessage(QStringLiteral("m1"), 1);
    const ChatMessage sending = localMessage(QStringLiteral("local_1"), 2);
    ChatMessage failed = sending;
    failed.status = ChatMessage::Status::failed;
    const auto read = [&] {
        const std::optional<CachedWindow120> window = runTask(store->inbox().cachedWindow120(chat, ChatStore::keepPerChat));
        EXPECT_TRUE(window);
        return window.value_or(CachedWindow120{});
    };
    const auto statusOf = [&](const auto& messages) -> std::optional<ChatMessage::Status> {
        for (const ChatMessage& m : messages)
            if (m.id == sending.id)
                return m.status;
        return std::nullopt;
    };

    room.publish({server, sending});
    room.persistWindow();
    runTask(persist.flush());
    const CachedWindow120 older = read();
    ASSERT_EQ(statusOf(older.messages), ChatMessage::Status::sending);

    WorkerHold lane;
    persist.run(lane.hook());
    room.publish({server, failed});
    room.persistWindow();
    // The save is on the lane, held there, before the older window comes: a loaded machine
    // may reach the lane only later.
    lane.waitUntilHeld();
    runTask(room.window().applyStoredWindow(older));
    EXPECT_EQ(statusOf(room.messages()), ChatMessage::Status::failed);
    EXPECT_TRUE(lane.release()) << "the save waited on the lane while the window was applied";
    runTask(room.settle());
    EXPECT_EQ(statusOf(stored(chat)), ChatMessage::Status::failed);
    EXPECT_EQ(statusOf(room.messages()), ChatMessage::Status::failed);

    // Shown as sending, stored as failed outside the lane: the stored copy shows.
    room.publish({server, sending});
    runTask(store->messageRows().saveMessages(chat, {failed}, {}, false, runTask(store->sessionGeneration())));
    runTask(room.window().applyStoredWindow(read()));
    EXPECT_EQ(statusOf(room.messages()), ChatMessage::Status::failed);
}

} // namespace
} // namespace qelt::test
