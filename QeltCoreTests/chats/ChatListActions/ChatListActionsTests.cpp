/*
 * Runs the actions against the three fakes and checks, for success, refusal, timeout, overtaking
 * and sign-out, what is sent, what the list shows and which text the user gets. Most tests add
 * rows, script the network, run an action to its end with runTask and then look at the calls and
 * the commits. Where order matters, a gate holds the request: the action is started, spin lets it
 * reach the gate, the state is changed, and release lets it finish. A missing text means there is
 * nothing to tell the user, which covers success as well as an action with nothing to do.
 */
#include "ActionFakes.h"
#include "ChatListActions/ChatListActions.h"
#include "Harness/TestTask.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace {

// The clock of all actions made here, so that dates they set can be compared exactly.
const Date now = Date::fromMilliseconds(1'700'000'000'000);

// A direct chat without a peer; a test that blocks has to set peerId itself.
ChatSummary chat(const QString& id)
{
    ChatSummary c;
    c.id = id;
    c.title = QStringLiteral("Чат ") + id;
    c.type = QStringLiteral("direct");
    return c;
}

// Runs the event loop a bounded number of rounds, enough for a started action to get to its gate.
// It cannot wait for the action's end, which would not come while the gate is held.
void spin()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// All actions made in one test share these fakes, so two of them can compete for the same chat.
struct ChatListActionsTest : ::testing::Test {
    FakeListStore store;
    FakeListNetwork network;
    FakeBlockList blocks;

    // Without an argument the actions have no block list at all, which is a case of its own for
    // blocking.
    std::unique_ptr<ChatListActions> actions(ChatBlockList084* withBlocks = nullptr)
    {
        return runTask(ChatListActions::make(network, store, withBlocks, [] { return now; }));
    }
    void add(ChatSummary c) { store.rows.push_back(std::move(c)); }
    // The chat must have been added: an unknown id would dereference null. The reference follows
    // later commits, but adding another row may end it.
    const ChatSummary& row(const QString& id) { return *store.row(id); }
    // Leaves out the value sent, so a pin and an unpin look alike; tests that care read
    // network.calls.
    std::vector<QString> ops() const
    {
        std::vector<QString> out;
        for (const auto& c : network.calls)
            out.push_back(c.op + QLatin1Char(':') + c.chatId);
        return out;
    }
};

} // namespace

// An empty list gives no text, no request and no commit for each of the four list actions.
TEST_F(ChatListActionsTest, EmptyListsSendNothingAndSayNothing)
{
    auto a = actions();
    EXPECT_EQ(runTask(a->pin({})), std::nullopt);
    EXPECT_EQ(runTask(a->mute({})), std::nullopt);
    EXPECT_EQ(runTask(a->favorite({})), std::nullopt);
    EXPECT_EQ(runTask(a->markRead({})), std::nullopt);
    EXPECT_TRUE(network.calls.empty());
    EXPECT_TRUE(store.commits.empty());
}

// A mixed list is brought to one state first: with p pinned, and a and b not, only a and b are
// sent. The same call again finds all three pinned and unpins them.
TEST_F(ChatListActionsTest, PinningAListPinsTheUnpinnedOnesOrUnpinsAllWhenAllArePinned)
{
    ChatSummary pinned = chat(QStringLiteral("p"));
    pinned.pinnedAt = now;
    add(pinned);
    add(chat(QStringLiteral("a")));
    add(chat(QStringLiteral("b")));
    auto a = actions();
    EXPECT_EQ(runTask(a->pin({row(QStringLiteral("p")), row(QStringLiteral("a")), row(QStringLiteral("b"))})),
              std::nullopt);
    // The chat already pinned is left out of the requests.
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("pin:a"), QStringLiteral("pin:b")}));
    EXPECT_TRUE(row(QStringLiteral("a")).pinned());
    EXPECT_TRUE(row(QStringLiteral("b")).pinned());

    network.calls.clear();
    EXPECT_EQ(runTask(a->pin({row(QStringLiteral("p")), row(QStringLiteral("a")), row(QStringLiteral("b"))})),
              std::nullopt);
    // The rows are read afresh for this call, so they carry the pins just made, and now p is sent
    // as well.
    EXPECT_EQ(network.calls.size(), 3u);
    for (const auto& c : network.calls)
        EXPECT_EQ(c.value, false);
    EXPECT_FALSE(row(QStringLiteral("p")).pinned());

    // A pin swipe on a pinned chat unpins it.
    store.row(QStringLiteral("a"))->pinnedAt = now;
    // Emptied so that front is the swipe's own request.
    network.calls.clear();
    EXPECT_EQ(runTask(a->swipe(SwipeKind::pin, row(QStringLiteral("a")))), std::nullopt);
    EXPECT_EQ(network.calls.front().value, false);
    EXPECT_FALSE(row(QStringLiteral("a")).pinned());
}

// The pin of the first chat stands although the second is refused, and the user still gets the
// limit text.
TEST_F(ChatListActionsTest, EachPinOfAListChangesOnlyItsOwnChatSoARefusedSixthPinLeavesThatChatUnpinned)
{
    add(chat(QStringLiteral("a")));
    add(chat(QStringLiteral("b")));
    // Keyed by chat, so the pin of a goes through.
    network.refusals[QStringLiteral("pin:b")] = {400, QStringLiteral("limit")};
    auto a = actions();
    EXPECT_EQ(runTask(a->pin({row(QStringLiteral("a")), row(QStringLiteral("b"))})), ChatListActions::pinLimitText);
    EXPECT_TRUE(row(QStringLiteral("a")).pinned());
    EXPECT_FALSE(row(QStringLiteral("b")).pinned());
    // A single commit for a alone: the pin of b was never shown, so there was nothing to take
    // back.
    EXPECT_EQ(store.commits, std::vector<QStringList>{QStringList{QStringLiteral("a")}});
}

// The same rule as for pins: a mixed list mutes the rest, and a list in which all are muted is
// unmuted.
TEST_F(ChatListActionsTest, MutingAListMutesTheUnmutedOnesOrUnmutesAllWhenAllAreMuted)
{
    ChatSummary muted = chat(QStringLiteral("m"));
    muted.muted = true;
    add(muted);
    add(chat(QStringLiteral("a")));
    auto a = actions();
    EXPECT_EQ(runTask(a->mute({row(QStringLiteral("m")), row(QStringLiteral("a"))})), std::nullopt);
    // The muted chat m gets no request.
    EXPECT_EQ(network.calls, (std::vector<FakeListNetwork::Call>{{QStringLiteral("mute"), QStringLiteral("a"), true}}));
    EXPECT_TRUE(row(QStringLiteral("a")).muted);
    network.calls.clear();
    EXPECT_EQ(runTask(a->mute({row(QStringLiteral("m")), row(QStringLiteral("a"))})), std::nullopt);
    EXPECT_EQ(network.calls.size(), 2u);
    EXPECT_FALSE(row(QStringLiteral("m")).muted);
    EXPECT_FALSE(row(QStringLiteral("a")).muted);

    // The menu's mute always mutes, whatever the row it was given says.
    ChatSummary stale = row(QStringLiteral("a"));
    // The store's row is unmuted but the copy says muted, so a toggle going by the copy would send
    // an unmute.
    stale.muted = true;
    EXPECT_EQ(runTask(a->more(MoreItem::mute, stale)), std::nullopt);
    EXPECT_TRUE(row(QStringLiteral("a")).muted);
}

// With only a as a favourite, the first call adds b and keeps a; the second finds both and removes
// both. No request is made, as favourites live in the store alone.
TEST_F(ChatListActionsTest, FavouritesAreRemovedOnlyWhenAllGivenChatsAreFavouritesAndNeverSent)
{
    add(chat(QStringLiteral("a")));
    add(chat(QStringLiteral("b")));
    store.favs = {QStringLiteral("a")};
    auto a = actions();
    EXPECT_EQ(runTask(a->favorite({row(QStringLiteral("a")), row(QStringLiteral("b"))})), std::nullopt);
    EXPECT_EQ(store.favs, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(runTask(a->favorite({row(QStringLiteral("a")), row(QStringLiteral("b"))})), std::nullopt);
    EXPECT_TRUE(store.favs.isEmpty());
    EXPECT_TRUE(network.calls.empty());
}

// A chat counts as unread by its number or by its mark alone. Of the five given, r is skipped as
// read, n and m go through, f is refused, and z is not tried any more.
TEST_F(ChatListActionsTest, MarkReadSendsOnlyChatsThatCountAsUnreadAndStopsAtTheFirstFailure)
{
    ChatSummary counted = chat(QStringLiteral("n"));
    counted.unread = 3;
    ChatSummary marked = chat(QStringLiteral("m"));
    marked.markedUnread = true;
    ChatSummary failing = chat(QStringLiteral("f"));
    failing.unread = 1;
    ChatSummary after = chat(QStringLiteral("z"));
    after.unread = 1;
    // Refuses f only, so the chats before it show that earlier reads stand.
    network.refusals[QStringLiteral("read:f")] = {500, QStringLiteral("сбой")};
    auto a = actions();
    EXPECT_EQ(runTask(a->markRead({counted, chat(QStringLiteral("r")), marked, failing, after})),
              QStringLiteral("Ошибка: сбой"));
    EXPECT_EQ(ops(), (std::vector<QString>{QStringLiteral("read:n"), QStringLiteral("read:m"), QStringLiteral("read:f")}));
    // A chat is marked read locally after its request succeeded, so f is missing here.
    EXPECT_EQ(store.locallyRead, (QStringList{QStringLiteral("n"), QStringLiteral("m")}));
}

// The read has to reach the store even when beginReadIntent121 gives no tail, both for one chat
// and for a list.
TEST_F(ChatListActionsTest, AReadOfAChatWhoseMessagesAreNotStoredHereIsShownOnceTheServerHasIt)
{
    // Without a stored message there is no read tail; the badge must still go.
    store.storedMessages = false;
    ChatSummary counted = chat(QStringLiteral("n"));
    counted.unread = 4;
    add(counted);
    auto a = actions();
    EXPECT_EQ(runTask(a->setMarkedUnread(counted, false)), std::nullopt);
    EXPECT_EQ(runTask(a->markRead({counted})), std::nullopt);
    // One entry from each of the two calls, both made with the same unread copy.
    EXPECT_EQ(store.locallyRead, (QStringList{QStringLiteral("n"), QStringLiteral("n")}));

    // The user marks it unread while the read is on its way: the later wish stands.
    store.locallyRead.clear();
    auto gate = makeGate();
    // Keyed by the op alone, so it holds the read of any chat.
    network.held[QStringLiteral("read")] = gate;
    auto reading = a->setMarkedUnread(counted, false);
    spin();
    // Raises the chat's read intent while the request is held, as a user's new mark would.
    store.noteManualUnread122(QStringLiteral("n"));
    release(gate);
    // The server took the read, so there is no error to show; only the local marking is left out,
    // to keep the newer mark.
    EXPECT_EQ(runTask(std::move(reading)), std::nullopt);
    EXPECT_TRUE(store.locallyRead.isEmpty());
}

// The archive is shown before the server answers, so a refusal has to bring back all it touched:
// the flag, its date and the pin.
TEST_F(ChatListActionsTest, ArchivingUnpinsAtOnceAndAFailedRequestRestoresArchiveDateAndPin)
{
    ChatSummary pinned = chat(QStringLiteral("a"));
    pinned.pinnedAt = Date::fromMilliseconds(5);
    add(pinned);
    auto gate = makeGate();
    network.held[QStringLiteral("archive")] = gate;
    // Gate and refusal may share a key: the call waits first and is refused once released.
    network.refusals[QStringLiteral("archive")] = {500, QStringLiteral("нельзя")};
    auto a = actions();
    auto archiving = a->setArchived(row(QStringLiteral("a")), true);
    spin();
    // Looked at while the request is still held, so these values can only come from the optimistic
    // commit.
    EXPECT_TRUE(row(QStringLiteral("a")).archived);
    EXPECT_EQ(row(QStringLiteral("a")).archivedAt, now);
    EXPECT_FALSE(row(QStringLiteral("a")).pinned());
    release(gate);
    EXPECT_EQ(runTask(std::move(archiving)), QStringLiteral("Ошибка: нельзя"));
    EXPECT_FALSE(row(QStringLiteral("a")).archived);
    EXPECT_EQ(row(QStringLiteral("a")).archivedAt, std::nullopt);
    // The old date itself comes back, not a new pin made now, so the chat keeps its pin date.
    EXPECT_EQ(row(QStringLiteral("a")).pinnedAt, Date::fromMilliseconds(5));

    // The gate stays in held but is finished, so the next archive requests pass straight through
    // it.
    network.refusals.clear();
    EXPECT_EQ(runTask(a->swipe(SwipeKind::archive, row(QStringLiteral("a")))), ChatSwipeRules::archivedDone);
    EXPECT_EQ(runTask(a->swipe(SwipeKind::unarchive, row(QStringLiteral("a")))), ChatSwipeRules::unarchivedDone);
    // One refresh for each of the two successes; the failed archive asked for none.
    EXPECT_EQ(store.refreshes, 2);
}

// A timeout leaves no answer from the server, so the user gets the network text, and the row ends
// as it was for all three actions.
TEST_F(ChatListActionsTest, ATimedOutRequestPutsTheRowBackAndSaysItIsTheNetwork)
{
    ChatSummary c = chat(QStringLiteral("a"));
    c.pinnedAt = Date::fromMilliseconds(9);
    add(c);
    // Status 0 makes the fake throw a transport timeout instead of an HTTP error.
    network.refusals[QStringLiteral("archive")] = {0, QString()};
    network.refusals[QStringLiteral("unread")] = {0, QString()};
    network.refusals[QStringLiteral("pin")] = {0, QString()};
    auto a = actions();
    EXPECT_EQ(runTask(a->setArchived(row(QStringLiteral("a")), true)), ChatsErrorText::network);
    EXPECT_EQ(runTask(a->setMarkedUnread(row(QStringLiteral("a")), true)), ChatsErrorText::network);
    EXPECT_EQ(runTask(a->togglePin(row(QStringLiteral("a")))), ChatsErrorText::network);
    EXPECT_FALSE(row(QStringLiteral("a")).archived);
    EXPECT_FALSE(row(QStringLiteral("a")).markedUnread);
    // Holds for two reasons: the failed archive gave the pin back, and the failed toggle, an unpin
    // here, did not take it away.
    EXPECT_EQ(row(QStringLiteral("a")).pinnedAt, Date::fromMilliseconds(9));
}

// A roll-back is allowed only while its ticket is the newest for the chat; otherwise it would
// write old values over a later action.
TEST_F(ChatListActionsTest, AFailedArchiveOfAnOvertakenActionLeavesTheNewerChangeAlone)
{
    add(chat(QStringLiteral("a")));
    auto gate = makeGate();
    network.held[QStringLiteral("archive")] = gate;
    network.refusals[QStringLiteral("archive")] = {500, QStringLiteral("нельзя")};
    auto first = actions();
    auto archiving = first->setArchived(row(QStringLiteral("a")), true);
    // The first action must have committed and sent its request before the second begins, or the
    // second would not overtake it.
    spin();
    // A newer action on the same chat while the first waits.
    auto second = actions();
    // Its ticket replaces the first one's revision for chat a. The unread request has no gate, so
    // it finishes while the archive waits.
    EXPECT_EQ(runTask(second->setMarkedUnread(row(QStringLiteral("a")), true)), std::nullopt);
    release(gate);
    // The user still learns of the refusal, although the row is not put back.
    EXPECT_EQ(runTask(std::move(archiving)), QStringLiteral("Ошибка: нельзя"));
    EXPECT_TRUE(row(QStringLiteral("a")).archived); // not rolled back over the newer ticket
    EXPECT_TRUE(row(QStringLiteral("a")).markedUnread);
}

// A 404 is taken as a server that does not know the request, not as a failure of the network; a
// refusal without a message would otherwise get the network text.
TEST_F(ChatListActionsTest, AFailedMarkUnreadRestoresTheMarkAndA404SaysTheServerCannotYet)
{
    add(chat(QStringLiteral("a")));
    network.refusals[QStringLiteral("unread")] = {404, QString()};
    auto a = actions();
    EXPECT_EQ(runTask(a->swipe(SwipeKind::unread, row(QStringLiteral("a")))), ChatSwipeRules::notSupported);
    EXPECT_FALSE(row(QStringLiteral("a")).markedUnread);
    // The failed mark is settled with the store too, besides being taken off the row.
    EXPECT_EQ(store.settledUnread, std::vector<QString>{QStringLiteral("a")});

    network.refusals.clear();
    EXPECT_EQ(runTask(a->swipe(SwipeKind::unread, row(QStringLiteral("a")))), std::nullopt);
    EXPECT_TRUE(row(QStringLiteral("a")).markedUnread);
    // Reading treats a 404 the same way as marking unread.
    network.refusals[QStringLiteral("read")] = {404, QString()};
    EXPECT_EQ(runTask(a->swipe(SwipeKind::read, row(QStringLiteral("a")))), ChatSwipeRules::notSupported);
}

// Clearing and deleting both end in clearLocally084; a date clears up to that moment, no date
// removes the chat.
TEST_F(ChatListActionsTest, ClearingWithoutAServerDateClearsUpToNowAndDeletingRemovesTheChat)
{
    add(chat(QStringLiteral("a")));
    auto a = actions();
    EXPECT_EQ(runTask(a->more(MoreItem::clear, row(QStringLiteral("a")))), ChatSwipeRules::clearedDone);
    // From here on the fake server names a date, which goes before the local clock.
    network.clearedAt = Date::fromMilliseconds(77);
    EXPECT_EQ(runTask(a->clear(row(QStringLiteral("a")))), ChatSwipeRules::clearedDone);
    EXPECT_EQ(runTask(a->more(MoreItem::delete_, row(QStringLiteral("a")))), ChatSwipeRules::deletedDone);
    using Cleared = std::vector<std::pair<QString, std::optional<Date>>>;
    // In order: the clear without a server date, which took now, the clear with the server's 77,
    // and the deletion.
    EXPECT_EQ(store.cleared, (Cleared{{QStringLiteral("a"), now},
                                      {QStringLiteral("a"), Date::fromMilliseconds(77)},
                                      {QStringLiteral("a"), std::nullopt}}));
    network.refusals[QStringLiteral("hide")] = {403, QStringLiteral("запрещено")};
    EXPECT_EQ(runTask(a->delete_(row(QStringLiteral("a")))), QStringLiteral("Ошибка: запрещено"));
    // Still the three from above: a refused deletion leaves the stored chat alone.
    EXPECT_EQ(store.cleared.size(), 3u);
}

// The block belongs to the peer, not to one chat, so both rows with the same peerId get the mark
// and the row without a peer does not.
TEST_F(ChatListActionsTest, BlockingMarksEveryListedChatOfThePeerAndARefusalNamesTheReason)
{
    ChatSummary direct = chat(QStringLiteral("d"));
    direct.peerId = QStringLiteral("u1");
    direct.title = QStringLiteral("Анна");
    ChatSummary other = chat(QStringLiteral("g"));
    other.peerId = QStringLiteral("u1");
    add(direct);
    add(other);
    add(chat(QStringLiteral("x")));

    auto without = actions();
    // Without a block list there is nobody to ask, so the action does nothing and says nothing.
    EXPECT_EQ(runTask(without->setBlocked(row(QStringLiteral("d")), true)), std::nullopt);
    auto a = actions(&blocks);
    // This chat has no peerId, so the block list is not asked either.
    EXPECT_EQ(runTask(a->setBlocked(row(QStringLiteral("x")), true)), std::nullopt);
    EXPECT_TRUE(blocks.requests.empty());

    // The name in the text comes from the chat's title.
    EXPECT_EQ(runTask(a->more(MoreItem::block, row(QStringLiteral("d")))), QStringLiteral("Анна заблокирован(а)"));
    EXPECT_TRUE(row(QStringLiteral("d")).peerBlocked);
    EXPECT_TRUE(row(QStringLiteral("g")).peerBlocked);
    EXPECT_FALSE(row(QStringLiteral("x")).peerBlocked);

    // From now on the block list fails with this reason, which is put into the text after the
    // words for a failed unblocking.
    blocks.reason = QStringLiteral("нет связи");
    EXPECT_EQ(runTask(a->setBlocked(row(QStringLiteral("d")), false)), QStringLiteral("Не удалось разблокировать: нет связи"));
    // The mark from the earlier block stays, since the peer is still blocked.
    EXPECT_TRUE(row(QStringLiteral("d")).peerBlocked);
}

// Once the server has done the work, a local step that can no longer be taken is dropped quietly:
// the user gets the text of success, or none where the action has none.
TEST_F(ChatListActionsTest, AnActionTheServerCarriedOutIsNeverReportedAsANetworkFailure)
{
    ChatSummary direct = chat(QStringLiteral("d"));
    direct.peerId = QStringLiteral("u1");
    direct.title = QStringLiteral("Анна");
    add(direct);

    // Blocked by the server, then overtaken by a newer action on the chat.
    blocks.held = makeGate();
    auto a = actions(&blocks);
    auto blocking = a->setBlocked(row(QStringLiteral("d")), true);
    spin();
    auto newer = actions();
    // A newer ticket on the same chat, begun while the block is held, so the block's own commit
    // can no longer go through.
    auto muting = newer->toggleMute(row(QStringLiteral("d")));
    release(blocks.held);
    EXPECT_EQ(runTask(std::move(blocking)), QStringLiteral("Анна заблокирован(а)"));
    EXPECT_EQ(runTask(std::move(muting)), std::nullopt);

    // Cleared, archived and pinned by the server while the user signed out.
    struct Case {
        const char* name;
        std::function<QCoro::Task<std::optional<QString>>(ChatListActions&)> run;
        QString op;
        std::optional<QString> text;
    };
    // Each action gets a fresh chat with the id alone, so its flags do not depend on what the
    // earlier cases did to the row.
    const std::vector<Case> cases{
        {"clear", [](ChatListActions& x) { return x.clear(chat(QStringLiteral("d"))); }, QStringLiteral("clear"),
         ChatSwipeRules::clearedDone},
        {"delete", [](ChatListActions& x) { return x.delete_(chat(QStringLiteral("d"))); }, QStringLiteral("hide"),
         ChatSwipeRules::deletedDone},
        {"archive", [](ChatListActions& x) { return x.setArchived(chat(QStringLiteral("d")), true); },
         QStringLiteral("archive"), ChatSwipeRules::archivedDone},
        {"pin", [](ChatListActions& x) { return x.togglePin(chat(QStringLiteral("d"))); }, QStringLiteral("pin"),
         std::nullopt},
        {"unread", [](ChatListActions& x) { return x.setMarkedUnread(chat(QStringLiteral("d")), true); },
         QStringLiteral("unread"), std::nullopt},
        {"read", [](ChatListActions& x) { return x.setMarkedUnread(chat(QStringLiteral("d")), false); },
         QStringLiteral("read"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The epoch stays raised from the last sign-out; the actions are made afterwards and so
        // take the current one.
        store.signedIn = true;
        store.cleared.clear();
        store.locallyRead.clear();
        auto gate = makeGate();
        network.held[c.op] = gate;
        auto x = actions();
        auto running = c.run(*x);
        // The request must be at its gate before the sign-out. Signed out earlier, the action
        // would send nothing and give the network text.
        spin();
        store.signOut();
        release(gate);
        EXPECT_EQ(runTask(std::move(running)), c.text) << c.name;
        // The server's success is reported, but nothing is stored for a user who has left.
        EXPECT_TRUE(store.cleared.empty()) << c.name;
        EXPECT_TRUE(store.locallyRead.isEmpty()) << c.name;
        network.held.erase(c.op);
        // Changes the session as well as the epoch, so a source from this round differs from the
        // next in both.
        store.session.authenticationRevision += 1; // the next sign-in
    }
}

// The actions are made while signed in and used after the sign-out, so the stale source has to be
// noticed before any request or commit.
TEST_F(ChatListActionsTest, ASignOutBeforeTheRequestSendsNothingAndSaysTheNetworkText)
{
    add(chat(QStringLiteral("a")));
    auto a = actions(&blocks);
    store.signOut();
    const ChatSummary c = row(QStringLiteral("a"));
    EXPECT_EQ(runTask(a->togglePin(c)), ChatsErrorText::network);
    EXPECT_EQ(runTask(a->setArchived(c, true)), ChatsErrorText::network);
    EXPECT_EQ(runTask(a->clear(c)), ChatsErrorText::network);
    // Favourites need no request, yet the store refuses the commit just the same, and the text is
    // the same too.
    EXPECT_EQ(runTask(a->more(MoreItem::favoriteAdd, c)), ChatsErrorText::network);
    // Making a subgroup gives no result at all here, where the others give a text.
    EXPECT_EQ(runTask(a->createSubgroup(QStringLiteral("f"), QStringLiteral("Дети"), std::nullopt)), std::nullopt);
    EXPECT_TRUE(network.calls.empty());
    // The optimistic archive must not show either, as its commit comes after the check of the
    // source.
    EXPECT_FALSE(row(QStringLiteral("a")).archived);
}

// Covers the title, the route that is opened, and the ways it can fail. A title of white space
// alone is no error: nothing is sent and no result comes back.
TEST_F(ChatListActionsTest, ASubgroupIsMadeFromATrimmedTitleAndOpenedAfterTheListReloads)
{
    auto a = actions();
    EXPECT_EQ(runTask(a->createSubgroup(QStringLiteral("f1"), QStringLiteral("  \n "), std::nullopt)), std::nullopt);
    // The byte order mark is white space too: nothing is left to name the group.
    EXPECT_EQ(runTask(a->createSubgroup(QStringLiteral("f1"), QStringLiteral(" \uFEFF\u3000"), std::nullopt)),
              std::nullopt);
    EXPECT_TRUE(network.calls.empty());

    const std::optional<ChatActionResult> made =
        runTask(a->createSubgroup(QStringLiteral("f1"), QStringLiteral("  Дети "), std::nullopt));
    ASSERT_TRUE(made);
    const auto* opened = std::get_if<ChatActionResult::Opened>(&made->value);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->route.chatId, QStringLiteral("sub1"));
    // The route carries the trimmed title, the one sent to the server, and not the text as typed.
    EXPECT_EQ(opened->route.title, QStringLiteral("Дети"));
    EXPECT_EQ(opened->route.type, QStringLiteral("group"));
    EXPECT_EQ(opened->route.familyId, QStringLiteral("f1"));
    EXPECT_FALSE(opened->route.readOnly);
    // The fake joins family and title, so this also checks that the title was trimmed before
    // sending.
    EXPECT_EQ(network.calls.back().chatId, QStringLiteral("f1/Дети"));
    // Neither of the empty titles above reloaded the list.
    EXPECT_EQ(store.reloads, 1);

    // An answer without an id leaves nothing to open, so it counts as a failure although the
    // server accepted the request.
    network.subgroupAnswer = JSONValue::object({{"title", "x"}});
    EXPECT_EQ(runTask(a->createSubgroup(QStringLiteral("f1"), QStringLiteral("Дети"), std::nullopt)),
              ChatActionResult::failed(ChatsErrorText::network));
    network.refusals[QStringLiteral("subgroup")] = {400, QStringLiteral("Такая группа уже есть")};
    EXPECT_EQ(runTask(a->createSubgroup(QStringLiteral("f1"), QStringLiteral("Дети"), std::nullopt)),
              ChatActionResult::failed(QStringLiteral("Ошибка: Такая группа уже есть")));
    // A session that differs from the store's by its revision alone. The refusal above is still
    // scripted, so getting no result, instead of its text, shows that another sign-in's request is
    // dropped.
    APIRequestSession other = store.session;
    other.authenticationRevision += 1;
    EXPECT_EQ(runTask(a->createSubgroup(QStringLiteral("f1"), QStringLiteral("Дети"), other)), std::nullopt);
}

// The row given only names the chat: the numbers come from the list, and whether the peer is
// blocked from the block list.
TEST_F(ChatListActionsTest, TheCurrentChatIsTheListsRowOfTheSameChatWithTheBlockListsWord)
{
    ChatSummary direct = chat(QStringLiteral("d"));
    direct.peerId = QStringLiteral("u1");
    direct.unread = 4;
    add(direct);
    // Set in the block list only; the row in the store still says the peer is not blocked.
    blocks.blocked = {QStringLiteral("u1")};
    auto a = actions(&blocks);
    ChatSummary given = chat(QStringLiteral("d"));
    given.peerId = QStringLiteral("u1");
    const std::optional<ChatSummary> current = runTask(a->currentChat110(given));
    ASSERT_TRUE(current);
    // The copy given has no unread messages, so the 4 must come from the list's row.
    EXPECT_EQ(current->unread, 4);
    EXPECT_TRUE(current->peerBlocked);
    EXPECT_EQ(runTask(a->currentChat110(chat(QStringLiteral("missing")))), std::nullopt);
    store.favs = {QStringLiteral("d")};
    EXPECT_TRUE(runTask(a->isFavorite110(QStringLiteral("d"))));
    store.signOut();
    // The row and the favourite are still in the store, but after the sign-out neither is given
    // out.
    EXPECT_EQ(runTask(a->currentChat110(given)), std::nullopt);
    EXPECT_FALSE(runTask(a->isFavorite110(QStringLiteral("d"))));
}
