// The info store's server and chat list sources over a fake transport, which can sign out
// between a request and its answer.

#include "ChatInfoStoreSourcesFixture.h"

using namespace qelt;
using namespace qelt::test;

// The member count is followed through its sources: the row's 7 first, then the loaded list's 2.
// The second store is a separate object, so the list it starts with has to be remembered outside
// the first one.
TEST_F(ChatInfoStoreSources, LoadsTheListAndANewStoreStartsFromTheRememberedOne)
{
    ChatInfoStore store(group(), deps());
    EXPECT_FALSE(store.members());
    // Unavailable already holds before anything was asked, not only after a failure.
    EXPECT_TRUE(store.membersUnavailable());
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}, {"membersCount", 7}}});
    EXPECT_EQ(store.membersCount(), 7);

    QSignalSpy changed(&store, &ChatInfoStore::membersChanged);
    auto loading = store.loadMembers();
    runTask(std::move(loading));
    ASSERT_TRUE(store.members());
    EXPECT_EQ(store.members()->myRole, u"owner"_qs);
    // The list wins over the chat list row's count.
    EXPECT_EQ(store.membersCount(), 2);
    EXPECT_FALSE(store.membersLoading());
    EXPECT_EQ(paths, QStringList {u"/chats/c1/members"_qs});
    EXPECT_GE(changed.count(), 1);

    // Nothing asked: the session's answer is shown at once.
    ChatInfoStore next(group(), deps());
    ASSERT_TRUE(next.members());
    EXPECT_EQ(next.members()->members.size(), 2u);
    EXPECT_EQ(paths.size(), 1);
}

// The same failure is met twice: with nothing loaded it leaves no members and the unavailable
// state, and after a good load it must leave the two members in place.
TEST_F(ChatInfoStoreSources, AFailedRequestKeepsTheListShownAndClearsTheLoadingFlag)
{
    ChatInfoStore store(group(), deps());
    status = 500;
    body = R"({"message": "сбой"})";
    // The load is awaited with no handler around it: the store keeps the failure to itself and
    // shows it through its state.
    runTask(store.loadMembers());
    EXPECT_FALSE(store.members());
    EXPECT_FALSE(store.membersLoading());
    EXPECT_TRUE(store.membersUnavailable());

    status = 200;
    body = twoMembers;
    runTask(store.loadMembers());
    status = 500;
    body = R"({"message": "сбой"})";
    runTask(store.loadMembers());
    ASSERT_TRUE(store.members());
    EXPECT_EQ(store.members()->members.size(), 2u);
}

TEST_F(ChatInfoStoreSources, AnAnswerAfterTheSignInEndedIsNotShown)
{
    ChatInfoStore store(group(), deps());
    // The transport still answers 200 with a full list after this, so the session check is all
    // that keeps the members from being shown. The loading flag has to drop all the same, or the
    // screen would go on waiting.
    onRequest = [this] { signOut(); };
    runTask(store.loadMembers());
    EXPECT_FALSE(store.members());
    EXPECT_FALSE(store.membersLoading());

    // Signed in again, the old store stays bound to the sign-in it was made in.
    onRequest = nullptr;
    // The user and tokens are those of before, so comparing them would wrongly revive the store;
    // the session differs.
    signIn();
    runTask(store.loadMembers());
    EXPECT_FALSE(store.members());
}

TEST_F(ChatInfoStoreSources, OnlyGroupsAndFamilyHubsAskForMembers)
{
    ChatInfoStore direct(ChatRoute::make(u"d1"_qs, u"Анна"_qs, u"u2"_qs, u"direct"_qs), deps());
    runTask(direct.loadMembers());
    EXPECT_FALSE(direct.members());
    // Checked besides the missing members, because an answer that was asked for and dropped would
    // look the same from the store.
    EXPECT_TRUE(paths.isEmpty());
}

// The picture passes through four states: /route.png from the route while there is no row,
// /row.png from the row, /new.png from an update, and none after a removal.
TEST_F(ChatInfoStoreSources, FollowsTheChatsRowWhileTheScreenIsOpen)
{
    ChatRoute route = ChatRoute::make(u"c1"_qs, u"Семья"_qs, std::nullopt, u"group"_qs, std::nullopt, u"/route.png"_qs);
    ChatInfoStore store(route, deps());
    EXPECT_FALSE(store.inChatList());
    EXPECT_EQ(store.avatarURL(), u"/route.png"_qs);
    QSignalSpy rows(&store, &ChatInfoStore::summaryChanged);

    publishList({{{"id", "c1"},
                  {"type", "group"},
                  {"title", "Семья"},
                  {"muted", true},
                  {"pinnedAt", "2024-01-01T00:00:00.000Z"},
                  {"avatarUrl", "/row.png"}},
                 {{"id", "c2"}, {"type", "group"}, {"title", "Другой"}}});
    ASSERT_TRUE(store.inChatList());
    EXPECT_TRUE(store.muted());
    EXPECT_TRUE(store.pinned());
    EXPECT_EQ(store.avatarURL(), u"/row.png"_qs);
    // One publish gives one signal, although the list that arrived also carries a row for another
    // chat.
    EXPECT_EQ(rows.count(), 1);

    // Another member changed the photo: it shows at once, and a removal shows none.
    runTask(list->updateAvatar(u"c1"_qs, u"/new.png"_qs));
    EXPECT_EQ(store.avatarURL(), u"/new.png"_qs);
    runTask(list->updateAvatar(u"c1"_qs, std::nullopt));
    // A removal is a known value, not a missing one: falling back to /route.png here would bring
    // back an old photo.
    EXPECT_EQ(store.avatarURL(), std::nullopt);

    // The chat left the list: no row, so no chat settings and no mute or pin.
    publishList({{{"id", "c2"}, {"type", "group"}, {"title", "Другой"}}});
    EXPECT_FALSE(store.inChatList());
    EXPECT_FALSE(store.muted());
    EXPECT_FALSE(store.pinned());
    // Neither a row nor a loaded member list is left to count from, so the count is zero.
    EXPECT_EQ(store.membersCount(), 0);
}

// One store is open when the mark is set and the other is made afterwards, which covers both ways
// to learn of it: following the list's change and reading its state at the start.
TEST_F(ChatInfoStoreSources, TheFavouriteMarkFollowsTheList)
{
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}}});
    ChatInfoStore store(group(), deps());
    EXPECT_FALSE(store.favorite());
    runTask(list->setFavorite({u"c1"_qs}, true));
    EXPECT_TRUE(store.favorite());
    ChatInfoStore later(group(), deps());
    EXPECT_TRUE(later.favorite());
    runTask(list->setFavorite({u"c1"_qs}, false));
    EXPECT_FALSE(store.favorite());
}

// Two other pictures compete here, the row's /other.png and the later /later.png, and neither may
// replace the built-in path.
TEST_F(ChatInfoStoreSources, TheSystemAccountAlwaysWearsItsOwnPicture)
{
    publishList({{{"id", "s1"}, {"type", "direct"}, {"title", "VAMO"}, {"avatarUrl", "/other.png"}}});
    ChatInfoStore store(ChatRoute::make(u"s1"_qs, u"VAMO"_qs, SystemAccount066::peerID, u"direct"_qs), deps());
    runTask(list->updateAvatar(u"s1"_qs, u"/later.png"_qs));
    EXPECT_EQ(store.avatarURL(), SystemAccount066::avatarPath);
}

namespace {

ChatRoute directWith(const QString& peerId, const QString& title = u"Анна"_qs)
{
    // The chat is d1 throughout. Tests that must tell the route's title from the card's first name
    // pass another title, since the default equals the name in annaCard.
    return ChatRoute::make(u"d1"_qs, title, peerId, u"direct"_qs);
}

const QByteArray onlinePresence = R"({"online": true, "hidden": false, "lastSeenAt": null})";
const QByteArray annaCard = R"({"id": "u2", "firstName": "Анна", "lastName": "Иванова"})";
const QByteArray oneCommon = R"([{"id": "g1", "type": "group", "title": "Семья", "membersCount": 3}])";

} // namespace

TEST_F(ChatInfoStoreSources, LoadBringsThePeersPresenceCardAndCommonGroups)
{
    // Each path needs its own entry: without one the transport would answer with the member list,
    // which is no presence, card or list of chats.
    answers = {{u"/users/u2/presence"_qs, onlinePresence},
               {u"/users/u2"_qs, annaCard},
               {u"/chats/common/u2"_qs, oneCommon}};
    ChatInfoStore store(directWith(u"u2"_qs, u"Контакт"_qs), deps());
    EXPECT_FALSE(store.card());
    EXPECT_FALSE(store.presence());
    // With no card yet the name comes from the route's title; after the load it changes to the
    // card's first name.
    EXPECT_EQ(store.avatarFirstName(), u"Контакт"_qs);
    // Nothing is settled before the load: no empty list shows as "no common groups".
    EXPECT_FALSE(store.common());

    bool cardLoadingWhileAsked = false;
    // Sampled at each request and joined with "or", because the test does not fix the order of the
    // requests: one sighting of the flag is enough.
    onRequest = [&] { cardLoadingWhileAsked = cardLoadingWhileAsked || store.cardLoading(); };
    runTask(store.load());
    EXPECT_TRUE(cardLoadingWhileAsked);
    EXPECT_FALSE(store.cardLoading());
    ASSERT_TRUE(store.card());
    EXPECT_EQ(store.avatarFirstName(), u"Анна"_qs);
    EXPECT_EQ(store.presenceText(), u"в сети"_qs);
    ASSERT_TRUE(store.common());
    // The answer is a plain array of chat rows, and its one group must come through with its id.
    ASSERT_EQ(store.common()->size(), 1u);
    EXPECT_EQ(store.common()->front().id, u"g1"_qs);
    // A direct chat has no member list to ask for.
    EXPECT_FALSE(paths.contains(u"/chats/d1/members"_qs));

    // The next opening shows the session's card and presence before asking anything.
    paths.clear();
    ChatInfoStore next(directWith(u"u2"_qs), deps());
    EXPECT_TRUE(next.card());
    EXPECT_EQ(next.presenceText(), u"в сети"_qs);
    EXPECT_TRUE(paths.isEmpty());

    // A presence the open chat passes in wins over the remembered one.
    PeerPresence away;
    // Hidden differs from the remembered online state, so the comparison shows which of the two
    // was taken.
    away.hidden = true;
    ChatInfoStore passed(directWith(u"u2"_qs), deps(), away);
    EXPECT_EQ(passed.presence(), away);
}

TEST_F(ChatInfoStoreSources, FailedRequestsKeepWhatIsShownAndCommonGroupsComeFromLocalChats)
{
    // The person wrote in a group of the user's list; the server then fails everything.
    publishList({{{"id", "g2"}, {"type", "group"}, {"title", "Соседи"}},
                 {{"id", "g3"}, {"type", "group"}, {"title", "Работа"}}});
    // Only g2 has a message from u2; the one in g3 is from u9. Of the two listed groups the local
    // search must therefore answer g2 alone, which shows that it goes by the sender and not just
    // by the list.
    storeMessageFrom(u"u2"_qs, u"g2"_qs);
    storeMessageFrom(u"u9"_qs, u"g3"_qs);
    PeerPresence seen;
    // Passed in by the caller, so there is a presence to lose when the request for a new one
    // fails.
    seen.online = true;
    ChatInfoStore store(directWith(u"u2"_qs), deps(), seen);
    status = 500;
    body = R"({"message": "сбой"})";
    QSignalSpy cards(&store, &ChatInfoStore::cardChanged);
    runTask(store.load());
    EXPECT_EQ(store.presence(), seen);
    EXPECT_FALSE(store.card());
    EXPECT_FALSE(store.cardLoading());
    EXPECT_GE(cards.count(), 2); // loading on, loading off
    // No card arrived, so this name is the route's default title.
    EXPECT_EQ(store.avatarFirstName(), u"Анна"_qs);
    ASSERT_TRUE(store.common());
    // The failed request does not leave the groups unsettled: the local answer takes its place.
    ASSERT_EQ(store.common()->size(), 1u);
    EXPECT_EQ(store.common()->front().id, u"g2"_qs);
}

TEST_F(ChatInfoStoreSources, TheSystemAccountsPresenceIsNeverAsked)
{
    ChatInfoStore store(directWith(SystemAccount066::peerID, u"VAMO"_qs), deps());
    runTask(store.load());
    // Just the presence path is ruled out; the load may ask for other things about this peer.
    EXPECT_FALSE(paths.contains(u"/users/vamo-system/presence"_qs));
}

TEST_F(ChatInfoStoreSources, WithoutAProfileServiceNoCardIsAsked)
{
    ChatInfoDependencies d = deps();
    // The chats API stays, so the rest of the load still runs. The card step has to be passed over
    // without leaving its loading flag on.
    d.profile = nullptr;
    ChatInfoStore store(directWith(u"u2"_qs, u"Контакт"_qs), d);
    runTask(store.load());
    EXPECT_FALSE(store.card());
    EXPECT_FALSE(store.cardLoading());
    EXPECT_FALSE(paths.contains(u"/users/u2"_qs));
    EXPECT_EQ(store.avatarFirstName(), u"Контакт"_qs);
}

TEST_F(ChatInfoStoreSources, AnswersAfterTheSignInEndedShowNothing)
{
    answers = {{u"/users/u2/presence"_qs, onlinePresence},
               {u"/users/u2"_qs, annaCard},
               {u"/chats/common/u2"_qs, oneCommon}};
    ChatInfoStore store(directWith(u"u2"_qs), deps());
    // Whichever request goes out first ends the sign-in, so no answer of this load arrives while
    // the store is still current.
    onRequest = [this] { signOut(); };
    runTask(store.load());
    EXPECT_FALSE(store.presence());
    EXPECT_FALSE(store.card());
    EXPECT_FALSE(store.cardLoading());
    // Two outcomes are allowed: common groups never settled, or settled as empty. A group from the
    // late answer is not.
    if (store.common()) {
        EXPECT_TRUE(store.common()->empty());
    }
}

// The guard asks for two things at once: the session must be the one the store was made in, and it
// must still be the client's current one. The checks below break first one, then the other.
TEST_F(ChatInfoStoreSources, TheCreationGuardHoldsOnlyForTheSignInTheStoreWasMadeIn)
{
    ChatInfoStore store(group(), deps());
    const APIRequestSession made = client->requestSession();
    EXPECT_TRUE(store.isCreationCurrent084(made));
    APIRequestSession other = made;
    // One step in the revision is enough to make it a different session.
    other.authenticationRevision += 1;
    EXPECT_FALSE(store.isCreationCurrent084(other));
    signOut();
    EXPECT_FALSE(store.isCreationCurrent084(made));
    signIn();
    // This session is current but is not the store's; on the next line it is the store's but has
    // ended.
    EXPECT_FALSE(store.isCreationCurrent084(client->requestSession()));
    EXPECT_FALSE(store.isCreationCurrent084(made));
}

TEST_F(ChatInfoStoreSources, DerivedValuesFollowTheRowTheRoleAndTheUser)
{
    // Matches the u1 of the member list and of the sign-in, and is the peer of the own-contact
    // route at the end.
    me = User {};
    me->id = u"u1"_qs;
    ChatInfoStore store(group(), deps());
    EXPECT_EQ(store.kind(), InfoKind::group);
    // There is no chat list row yet, and the chat settings depend on one.
    EXPECT_FALSE(store.menu().chatSettings);
    // The role is not known yet: no photo change.
    EXPECT_FALSE(store.canChangeGroupAvatar());
    runTask(store.loadMembers());
    // The loaded role is owner, and that is enough even before a row exists.
    EXPECT_TRUE(store.canChangeGroupAvatar());
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}}});
    EXPECT_TRUE(store.menu().chatSettings);
    EXPECT_TRUE(store.canChangeGroupAvatar());
    // The row says it is a family's chat now: the route's word is overruled.
    publishList({{{"id", "c1"}, {"type", "group"}, {"title", "Семья"}, {"familyId", "f1"}}});
    // The role is still owner and the row's type still "group"; the familyId alone takes the right
    // away.
    EXPECT_FALSE(store.canChangeGroupAvatar());

    // Own contact route: no common groups, no group with oneself.
    ChatInfoStore own(directWith(u"u1"_qs), deps());
    // The peer equals me, so the menu entry goes, and the load must also send no request for it.
    EXPECT_FALSE(own.menu().commonGroups);
    runTask(own.load());
    EXPECT_FALSE(paths.contains(u"/chats/common/u1"_qs));
}
