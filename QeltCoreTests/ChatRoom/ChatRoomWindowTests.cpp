// The window's publication rules, the one-off effect channels and the model's
// lifetime.

#include "ChatRoom/RoomFixture.h"

namespace qelt::test {
namespace {

using RoomWindowTest = SignedInRoomTest;

// The second publication brings m2, which is not the user's, so the newest own message stays m1,
// and two publications make revision 2. The third shows that a publication replaces the window and
// does not add to it: only the two rows given then are left.
TEST_F(RoomWindowTest, AChangedWindowWithoutAnIntentCountsARevisionAndScrollsNowhere)
{
    test::TestRoom& room = makeModel();
    RoomSignals seen(room);
    int lastMine = 0;
    // Connected before the first publication, so the one signal counted is the step from no own
    // message to m1; the second publication finds m1 again and stays silent.
    QObject::connect(&room, &ChatRoomModel::lastMineIdChanged, &room, [&] { ++lastMine; });
    room.publish({serverMessage(QStringLiteral("m1"), 1, QStringLiteral("u1"))});
    room.publish({serverMessage(QStringLiteral("m1"), 1, QStringLiteral("u1")), serverMessage(QStringLiteral("m2"), 2)});
    EXPECT_EQ(room.revision(), 2u);
    EXPECT_TRUE(seen.scrolls.empty());
    EXPECT_EQ(room.lastMineId(), QStringLiteral("m1"));
    EXPECT_EQ(lastMine, 1) << "an unchanged newest own message is not written again";

    // A server message at 10:00 precedes a local one at 09:00.
    room.publish({localMessage(QStringLiteral("local_1"), 9 * 3600), serverMessage(QStringLiteral("m3"), 10 * 3600)});
    ASSERT_EQ(room.messages().size(), 2u);
    EXPECT_EQ(room.messages()[0].id, QStringLiteral("m3"));

    // With nobody signed in nobody's message is the user's.
    signedIn.reset();
    // The sender is u1, whose message counted as the user's above: whether a message is own
    // depends on who is signed in at the time, not on the sender alone.
    room.publish({serverMessage(QStringLiteral("m4"), 1, QStringLiteral("u1"))});
    EXPECT_EQ(room.lastMineId(), std::nullopt);
}

TEST_F(RoomWindowTest, PruningKeepsTheSelectionUntouchedWhileItsMessagesStay)
{
    test::TestRoom& room = makeModel();
    room.publish({serverMessage(QStringLiteral("m1"), 1), serverMessage(QStringLiteral("m2"), 2)});
    int selection = 0;
    QObject::connect(&room, &ChatPaneRoom::selectedChanged, &room, [&] { ++selection; });
    // Nothing is selected yet, so there is nothing to drop and no signal may go out.
    room.pruneSelection();
    EXPECT_EQ(selection, 0);
    room.toggleSelected(QStringLiteral("m1"));
    room.toggleSelected(QStringLiteral("m2"));
    // Each toggle signals once; this 2 is the baseline that the next pruning must leave as it is,
    // since m1 and m2 are both still in the window.
    ASSERT_EQ(selection, 2);
    room.pruneSelection();
    EXPECT_EQ(selection, 2);
    // m1 leaves the window here, and the publication itself drops it from the selection: the test
    // makes no pruning call of its own after it.
    room.publish({serverMessage(QStringLiteral("m2"), 2)});
    EXPECT_EQ(room.selected(), (QSet<QString>{QStringLiteral("m2")}));
}

TEST(ChatRoomWindowRules, IndexingABatchKeepsTheLastCopyOfEachId)
{
    ChatMessage first = serverMessage(QStringLiteral("m1"), 1);
    ChatMessage second = first;
    second.text = QStringLiteral("edited");
    // Three messages go in and two keys come out: the edited m1 stands last in the batch and
    // overwrites the first copy.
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
    // The text is the same in both toasts, so the second argument alone must be enough to tell
    // them apart.
    EXPECT_NE(ChatRoomEffect::toast(QStringLiteral("a")), ChatRoomEffect::toast(QStringLiteral("a"), true));
    EXPECT_NE(ChatRoomEffect::sound(ChatSound::sent), ChatRoomEffect::sound(ChatSound::received));
    // Effects of different cases are unequal whatever they carry.
    EXPECT_NE(ChatRoomEffect{ChatRoomEffect::FileTooLarge{1}}, ChatRoomEffect::toast(QString()));
    EXPECT_NE(ChatScrollIntent::bottom(), ChatScrollIntent::followBottom());
}

TEST_F(RoomWindowTest, AnEffectNobodyListensToIsLost)
{
    test::TestRoom& room = makeModel();
    room.sendText(QStringLiteral("раз"));
    // The listener connects after the send has already played its sound, and nothing is kept back
    // to be replayed to it.
    RoomSignals late(room);
    EXPECT_TRUE(late.effects.empty());
    // Settling the first message adds no effect that the listener hears, so the single one counted
    // below belongs to the second message.
    runTask(room.settle());
    room.sendText(QStringLiteral("два"));
    // Checked with no turn of the event loop after the send: the sound is emitted inside sendText,
    // before the message has settled.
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
    // Two instances have c1 open and one has closed. If the repeated close were counted too, it
    // would take away the other instance's opening and c1 would read as closed.
    room.close();
    EXPECT_TRUE(registry.isOpen(QStringLiteral("c1"))) << "the other instance still has it open";
    // The models are destroyed here, so neither room nor other may be used below. The registry
    // hears of a closing from close() alone, which is why c1 still counts as open.
    models.clear(); // released, never closed
    EXPECT_TRUE(registry.isOpen(QStringLiteral("c1")));
}

TEST_F(RoomWindowTest, TheStoredNewestPageGoesOutWithItsSession)
{
    server->control("POST", QStringLiteral("/api/__room/seed"),
                    QJsonObject{{"chatId", "c1"}, {"senderId", "u2"}, {"count", 3}, {"startMs", 1.7e12}});
    test::TestRoom& room = makeModel();
    std::vector<std::pair<std::vector<ChatMessage>, APIRequestSession>> committed;
    // The page comes by reference, so the handler stores copies that can be examined after the
    // load has ended.
    QObject::connect(&room, &ChatRoomModel::committedMedia090, &room,
                     [&](const std::vector<ChatMessage>& page, const APIRequestSession& session) {
                         committed.push_back({page, session});
                     });
    runTask(room.load());
    runTask(room.settle());
    // The three seeded messages are announced as one page in one signal, not one by one.
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].first.size(), 3u);
    EXPECT_EQ(committed[0].second, room.requestSession());
}

} // namespace
} // namespace qelt::test
