// Action tickets, guarded local commits and clears, and the plain local edits.

#include "ChatListFixture.h"
#include "ChatStore/ChatMessageRows.h"
#include "ChatStore/ChatRows.h"

#include "Harness/WorkerHold.h"

namespace qelt::test {
namespace {

class ChatListActionsTest : public HeldListTest {
protected:
    ChatListActionsTest() { startWith({chatJSON(QStringLiteral("c1"), 2), chatJSON(QStringLiteral("c2"))}); }

    // Takes out a ticket for these chats; it holds until a newer action touches one of them.
    ChatListStore::ActionTicket084 begin(QStringList ids) { return runTask(alice->store->beginAction084(ids)); }
    bool current(const ChatListStore::ActionTicket084& t) { return runTask(alice->store->isTicketCurrent084(t)); }
    static std::function<void(ChatSummary&)> mute()
    {
        // The probe for most commits here: a row that is still unmuted shows that the change was
        // not applied.
        return [](ChatSummary& c) { c.muted = true; };
    }
    std::optional<ChatSummary> storedRow(const QString& id)
    {
        // Read from the database at each call, so it can disagree with shownRow() if a commit
        // reached just one of the two.
        for (const ChatSummary& c : runTask(alice->db->chatRows().loadChats()))
            if (c.id == id)
                return c;
        return std::nullopt;
    }
    // Needs a loaded list. The pointer reaches into what chats() gives, so ask again after each
    // change instead of keeping it.
    const ChatSummary* shownRow(const QString& id)
    {
        for (const ChatSummary& c : *alice->store->chats())
            if (c.id == id)
                return &c;
        return nullptr;
    }
};

TEST_F(ChatListActionsTest, ACommitChangesTheStoredAndThePublishedRowAndAnswersTheRowsBefore)
{
    const auto ticket = begin({QStringLiteral("c1")});
    // No ids means the chats the ticket holds, and no favourite value leaves the marks alone. The
    // answer is the row as it was, which a caller needs to put it back.
    const auto before = runTask(alice->store->commitLocally084(ticket, std::nullopt, std::nullopt, mute()));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_FALSE(before[0].muted);
    EXPECT_TRUE(storedRow(QStringLiteral("c1"))->muted);
    EXPECT_TRUE(shownRow(QStringLiteral("c1"))->muted);
}

TEST_F(ChatListActionsTest, ANewerActionOnTheChatMakesTheOlderTicketFailWithoutWriting)
{
    const auto first = begin({QStringLiteral("c1")});
    // The two tickets share just c1, and that is enough to end the first one.
    const auto second = begin({QStringLiteral("c1"), QStringLiteral("c2")});
    EXPECT_FALSE(current(first));
    EXPECT_TRUE(current(second));
    // The refusal comes as a cancellation, not as an ordinary error, so a caller can tell an
    // overtaken action from a failed one.
    EXPECT_TRUE(isCancellation(failureOf(alice->store->commitLocally084(first, std::nullopt, std::nullopt, mute()))));
    EXPECT_FALSE(storedRow(QStringLiteral("c1"))->muted);
    EXPECT_FALSE(shownRow(QStringLiteral("c1"))->muted);
}

TEST_F(ChatListActionsTest, ATicketFromBeforeASignOutNeverCommitsEvenForTheSameUserAgain)
{
    const auto ticket = begin({QStringLiteral("c1")});
    // The user does not change here, so a check by user id alone would let the old ticket through.
    alice->store->reset();
    EXPECT_FALSE(current(ticket));
    EXPECT_TRUE(isCancellation(failureOf(alice->store->commitLocally084(ticket, std::nullopt, std::nullopt, mute()))));
    EXPECT_FALSE(storedRow(QStringLiteral("c1"))->muted);
}

TEST_F(ChatListActionsTest, ATicketWhoseSourceWasNotCurrentLeavesTheNewestTicketAlone)
{
    const auto ticket = begin({QStringLiteral("c1")});
    auto stale = runTask(alice->store->actionSource084());
    // One step away from the store's own epoch, so the source no longer matches.
    stale.epoch += 1;
    // A ticket is still returned, but it is dead from the start. It must not count as the newest
    // action on c1, or it would end a valid one.
    const auto refused = runTask(alice->store->beginAction084({QStringLiteral("c1")}, stale));
    EXPECT_FALSE(current(refused));
    EXPECT_TRUE(current(ticket));
}

TEST_F(ChatListActionsTest, ACommitForAChatTheTicketDoesNotHoldFailsBeforeWriting)
{
    const auto ticket = begin({QStringLiteral("c1")});
    const QStringList ids = {QStringLiteral("c1"), QStringLiteral("c2")};
    // The ticket covers c1 but the commit names c2 as well. It is refused as a whole: c1 is not
    // written either.
    EXPECT_TRUE(isCancellation(failureOf(alice->store->commitLocally084(ticket, ids, std::nullopt, mute()))));
    EXPECT_FALSE(storedRow(QStringLiteral("c1"))->muted);
    EXPECT_FALSE(storedRow(QStringLiteral("c2"))->muted);
}

TEST_F(ChatListActionsTest, AFavouriteCommitPublishesOnlyTheFavouritesAndAChangeOnlyTheList)
{
    SignalCount chats(alice->store.get(), &ChatListStore::chatsChanged);
    SignalCount favorites(alice->store.get(), &ChatListStore::favoritesChanged);
    // An empty change with a favourite value touches the marks alone, so views of the list are not
    // told. The second commit is the reverse, and each takes its own ticket.
    runTask(alice->store->commitLocally084(begin({QStringLiteral("c2")}), std::nullopt, true, {}));
    EXPECT_EQ(alice->store->favorites(), QSet<QString>({QStringLiteral("c2")}));
    EXPECT_EQ(favorites.count, 1);
    EXPECT_EQ(chats.count, 0);
    runTask(alice->store->commitLocally084(begin({QStringLiteral("c2")}), std::nullopt, std::nullopt, mute()));
    EXPECT_EQ(favorites.count, 1);
    EXPECT_EQ(chats.count, 1);
}

// The database is held while the commit waits for it, and the sign-out comes meanwhile.
TEST_F(ChatListActionsTest, ASignOutWhileTheCommitWaitsForTheDatabaseCommitsNothing)
{
    const auto ticket = begin({QStringLiteral("c1")});
    WorkerHold hold;
    auto holding = alice->db->queue().run(hold.hook());
    // The commit may start only once the worker is really held, or it could finish before the
    // sign-out.
    hold.waitUntilHeld();
    auto committing = alice->store->commitLocally084(ticket, std::nullopt, std::nullopt, mute());
    // Counting starts before the sign-out, so a publish caused by the late commit could not slip
    // by.
    SignalCount chats(alice->store.get(), &ChatListStore::chatsChanged);
    alice->signOut();
    EXPECT_TRUE(hold.release());
    runTask(std::move(holding));
    // The ticket was valid when the commit was asked for, so it has to be checked again once the
    // database is free.
    EXPECT_TRUE(isCancellation(failureOf(std::move(committing))));
    EXPECT_FALSE(storedRow(QStringLiteral("c1"))->muted);
    EXPECT_EQ(chats.count, 0);
}

TEST_F(ChatListActionsTest, ClearingWithoutADateRemovesTheRowAndWithOneShowsTheClearedRow)
{
    const Date at = Date::now();
    // One second, or 1,000,000 microseconds, before the clearing date, so the message falls within
    // what is cleared.
    runTask(alice->db->messageRows().upsert(storedMessage(QStringLiteral("m1"), QStringLiteral("c2"), QStringLiteral("u2"),
                                            Date{at.microsecondsSinceEpoch - 1000000})));
    runTask(alice->store->clearLocally084(QStringLiteral("c2"), at, alice->session(), alice->generation(),
                                          QStringLiteral("u1")));
    ASSERT_TRUE(shownRow(QStringLiteral("c2")));
    // The whole rows are compared: what is shown must be the row as stored after the clear, not
    // one still holding the old message.
    EXPECT_EQ(*shownRow(QStringLiteral("c2")), *storedRow(QStringLiteral("c2")));
    EXPECT_TRUE(runTask(alice->db->messageRows().loadMessages(QStringLiteral("c2"), 10)).empty());

    runTask(alice->store->clearLocally084(QStringLiteral("c1"), std::nullopt, alice->session(), alice->generation(),
                                          QStringLiteral("u1")));
    EXPECT_FALSE(shownRow(QStringLiteral("c1")));
    EXPECT_FALSE(storedRow(QStringLiteral("c1")));
}

TEST_F(ChatListActionsTest, ARefusedClearPublishesNothingAndKeepsThePins)
{
    const JSONValue pins = JSONValue::fromData(R"([{"id":"m1"}])");
    alice->chats->pins.rememberPins(QStringLiteral("c1"), pins);
    // Makes sure the pins were there, or finding them after the refusal would prove nothing.
    ASSERT_TRUE(alice->chats->pins.rememberedPins(QStringLiteral("c1")));
    SignalCount chats(alice->store.get(), &ChatListStore::chatsChanged);
    // The session is right and the generation is one too high, so the generation alone causes the
    // refusal.
    const auto failure = failureOf(alice->store->clearLocally084(QStringLiteral("c1"), std::nullopt, alice->session(),
                                                                 alice->generation() + 1, QStringLiteral("u1")));
    EXPECT_TRUE(isCancellation(failure));
    EXPECT_EQ(chats.count, 0);
    EXPECT_TRUE(alice->chats->pins.rememberedPins(QStringLiteral("c1")));
    EXPECT_TRUE(storedRow(QStringLiteral("c1")));
}

TEST_F(ChatListActionsTest, SettingNoFavouritesWritesAndPublishesNothing)
{
    SignalCount favorites(alice->store.get(), &ChatListStore::favoritesChanged);
    runTask(alice->store->setFavorite({}, true));
    EXPECT_EQ(favorites.count, 0);
    // The id c9 has no row in the list and is marked all the same; two ids in one call give one
    // signal.
    runTask(alice->store->setFavorite({QStringLiteral("c1"), QStringLiteral("c9")}, true));
    EXPECT_EQ(favorites.count, 1);
    EXPECT_EQ(alice->store->favorites(), QSet<QString>({QStringLiteral("c1"), QStringLiteral("c9")}));
}

TEST_F(ChatListActionsTest, AnAvatarOfAChatNotInTheListIsStillRememberedAndPublished)
{
    SignalCount avatars(alice->store.get(), &ChatListStore::avatarUpdatesChanged);
    runTask(alice->store->updateAvatar(QStringLiteral("elsewhere"), QStringLiteral("/new.png")));
    EXPECT_EQ(avatars.count, 1);
    // The new picture is kept in two places, the store's own updates and the chats API's memory,
    // and neither depends on a row.
    EXPECT_EQ(alice->store->avatarUpdates().value(QStringLiteral("elsewhere")).avatarURL, QStringLiteral("/new.png"));
    const auto remembered = alice->chats->members.rememberedAvatar(QStringLiteral("elsewhere"));
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->avatarURL, QStringLiteral("/new.png"));
}

TEST_F(ChatListActionsTest, LocalEditsChangeTheListAndStoreIt)
{
    // These edits take no ticket; they still have to reach the shown list and the database
    // together.
    runTask(alice->store->updateLocally(QStringLiteral("c2"), [](ChatSummary& c) { c.archived = true; }));
    EXPECT_TRUE(shownRow(QStringLiteral("c2"))->archived);
    EXPECT_TRUE(storedRow(QStringLiteral("c2"))->archived);
    runTask(alice->store->removeLocally(QStringLiteral("c2")));
    EXPECT_FALSE(shownRow(QStringLiteral("c2")));
    EXPECT_FALSE(storedRow(QStringLiteral("c2")));
    // The row is gone from both places by now, so this count is kept apart from it.
    EXPECT_EQ(alice->store->readIntent121(QStringLiteral("c2")), 1u);
}

} // namespace
} // namespace qelt::test
