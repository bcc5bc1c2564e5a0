// The context menu of a message, the jump to a direct chat and the facts the views
// ask about a message.

#include "ChatRoom/RoomFixture.h"

namespace qelt::test {
namespace {

using Kind = ChatMessageAction::Kind;

// Gives the tests a chat c1 to open and messages to ask about. The signed-in user is u1, as the
// facts test below confirms, so a message from u1 counts as own and one from u2 as another
// member's.
class RoomMenuTest : public SignedInRoomTest {
protected:
    // The peer u2 is filled in for a direct chat alone; a group or a section gets no peer. The
    // read-only flag is not an argument of make, so it is written onto the finished route.
    ChatRoute route(const QString& type = QStringLiteral("group"), std::optional<QString> systemKey = std::nullopt,
                    bool readOnly = false)
    {
        ChatRoute r = ChatRoute::make(QStringLiteral("c1"), QStringLiteral("Чат"),
                                      type == QLatin1String("direct") ? std::optional<QString>(QStringLiteral("u2"))
                                                                      : std::nullopt,
                                      type, systemKey);
        r.readOnly = readOnly;
        return r;
    }
    // Reduces a menu to its kinds in menu order. Comparing the result with a list therefore checks
    // the order and the absence of extra entries, but not the titles.
    static std::vector<Kind> kinds(const ChatMessageMenu& menu)
    {
        std::vector<Kind> out;
        for (const ChatMessageAction& a : menu.actions)
            out.push_back(a.kind);
        return out;
    }
    // Passing nullopt gives a message with no text at all, which is how the photo and call cases
    // are built. The sender's name follows from the id, and it matters later: it appears in the
    // profile entry's title and becomes the title of a direct chat opened from the message.
    static ChatMessage message(const QString& id, const QString& sender, std::optional<QString> text = QStringLiteral("текст"))
    {
        ChatMessage m = serverMessage(id, 1, sender);
        m.text = std::move(text);
        m.senderName = sender == QLatin1String("u1") ? QStringLiteral("Алиса") : QStringLiteral("Борис");
        return m;
    }
};

// Each row names a room, a message and the complete menu expected for that pair, so a new menu
// entry has to be added to the rows it affects.
TEST_F(RoomMenuTest, EntriesByKindOfMessageAndChat)
{
    // All three rooms are used together below, so the reference returned by makeModel has to stay
    // valid while further rooms are made.
    test::TestRoom& group = makeModel(route());
    test::TestRoom& direct = makeModel(route(QStringLiteral("direct")));
    test::TestRoom& readOnly = makeModel(route(QStringLiteral("group"), std::nullopt, true));

    ChatMessage failed = localMessage(QStringLiteral("local_1"), 1);
    failed.status = ChatMessage::Status::failed;
    // Copied after the status was set, so this one is failed too and differs only in having no
    // text. The pair shows that copy depends on there being text while retry does not.
    ChatMessage failedNoText = failed;
    failedNoText.text.reset();
    ChatMessage sending = localMessage(QStringLiteral("local_2"), 1);
    ChatMessage ownPhoto = message(QStringLiteral("m2"), QStringLiteral("u1"), std::nullopt);
    // The text is two spaces, not missing. The expected menu still has no copy entry, so blank
    // text counts as nothing to copy.
    ChatMessage theirCall = message(QStringLiteral("m3"), QStringLiteral("u2"), QStringLiteral("  "));
    theirCall.type = QStringLiteral("call");
    ChatMessage ownCall = message(QStringLiteral("m4"), QStringLiteral("u1"), std::nullopt);
    ownCall.type = QStringLiteral("call");

    struct Case {
        const char* name;
        test::TestRoom* room;
        // The message is held by value, so one prepared message, such as the failed one, can serve
        // several rows with different rooms.
        ChatMessage message;
        bool reactions;
        std::vector<Kind> actions;
    };
    // Some rules to read out of the rows: a local message never gets reactions, reply or forward;
    // retry needs both a failed status and a chat that can be written in; a read-only chat loses
    // reactions, reply, edit, pin and remove but keeps dropPending for local messages. A call
    // record has neither pin nor info, and unlike a text it can be removed even when the peer sent
    // it.
    const std::vector<Case> cases{
        {"failed local", &group, failed, false, {Kind::retry, Kind::copy, Kind::dropPending}},
        {"failed local without text", &group, failedNoText, false, {Kind::retry, Kind::dropPending}},
        {"local still sending", &group, sending, false, {Kind::copy, Kind::dropPending}},
        {"failed local, read-only", &readOnly, failed, false, {Kind::copy, Kind::dropPending}},
        {"own text in a group", &group, message(QStringLiteral("m1"), QStringLiteral("u1")), true,
         {Kind::reply, Kind::edit, Kind::copy, Kind::forward, Kind::pin, Kind::info, Kind::selectMany, Kind::remove}},
        {"own photo without caption", &group, ownPhoto, true,
         {Kind::reply, Kind::forward, Kind::pin, Kind::info, Kind::selectMany, Kind::remove}},
        {"another member's text in a group", &group, message(QStringLiteral("m5"), QStringLiteral("u2")), true,
         {Kind::reply, Kind::openDirectChat, Kind::copy, Kind::forward, Kind::pin, Kind::selectMany, Kind::profile,
          Kind::report}},
        {"the same in a direct chat", &direct, message(QStringLiteral("m5"), QStringLiteral("u2")), true,
         {Kind::reply, Kind::copy, Kind::forward, Kind::pin, Kind::selectMany, Kind::profile, Kind::report}},
        {"the peer's call record", &direct, theirCall, true,
         {Kind::reply, Kind::forward, Kind::selectMany, Kind::profile, Kind::remove}},
        {"an own call record", &direct, ownCall, true, {Kind::reply, Kind::forward, Kind::selectMany, Kind::remove}},
        {"another member's text, read-only", &readOnly, message(QStringLiteral("m5"), QStringLiteral("u2")), false,
         {Kind::openDirectChat, Kind::copy, Kind::forward, Kind::selectMany, Kind::profile, Kind::report}},
        {"own text, read-only", &readOnly, message(QStringLiteral("m1"), QStringLiteral("u1")), false,
         {Kind::copy, Kind::forward, Kind::info, Kind::selectMany}},
    };
    for (const Case& c : cases) {
        const ChatMessageMenu menu = c.room->menu(c.message);
        // The row's name is streamed into both checks because a failed EXPECT lets the loop go on,
        // and the name then tells which row it was.
        EXPECT_EQ(menu.reactions, c.reactions) << c.name;
        EXPECT_EQ(kinds(menu), c.actions) << c.name;
    }
    // Index 6 is the profile entry in the menu of another member's text in a group: reply 0,
    // openDirectChat 1, copy 2, forward 3, pin 4, selectMany 5, profile 6. An entry added before
    // it shifts this index.
    const ChatMessageMenu foreign = group.menu(message(QStringLiteral("m5"), QStringLiteral("u2")));
    EXPECT_EQ(foreign.actions[6].title(), QStringLiteral("Профиль: Борис"));
}

// The same room is asked for its menu under changing values of admin and signedIn, so the menu
// must be worked out from the values at the time of the call and not from those at construction.
TEST_F(RoomMenuTest, ModeratedSectionsOfferAdministratorsTheirOwnEntries)
{
    admin = true;
    // The two rooms differ in the system key alone, and that key decides whether the first entry
    // is putToVote or placeInCalendar.
    test::TestRoom& voting = makeModel(route(QStringLiteral("group"), QStringLiteral("voting")));
    test::TestRoom& events = makeModel(route(QStringLiteral("group"), QStringLiteral("events")));
    const ChatMessage proposal = message(QStringLiteral("m1"), QStringLiteral("u2"));
    const ChatMessageMenu menu = voting.menu(proposal);
    EXPECT_FALSE(menu.reactions);
    // The parentheses around the vector are needed: without them the preprocessor would take the
    // commas inside the braces as separators between macro arguments.
    EXPECT_EQ(kinds(menu), (std::vector<Kind>{Kind::putToVote, Kind::pin, Kind::authorProfile}));
    EXPECT_EQ(kinds(events.menu(proposal)), (std::vector<Kind>{Kind::placeInCalendar, Kind::pin, Kind::authorProfile}));

    // Not an administrator: the ordinary entries, without the direct chat.
    admin = false;
    // Pin is missing here as well, though an ordinary group offers it for the same kind of
    // message.
    EXPECT_EQ(kinds(voting.menu(proposal)), (std::vector<Kind>{Kind::reply, Kind::copy, Kind::forward, Kind::selectMany,
                                                                Kind::profile, Kind::report}));
    // Nobody signed in: nothing is own and the section's entries never show.
    admin = true;
    // The administrator flag is back on at this point, so the missing section entries below can be
    // due only to there being no user.
    signedIn.reset();
    // The sender is u1, who would have been the owner a moment ago. One report entry in the result
    // shows that the message is now treated as somebody else's.
    const ChatMessageMenu anonymous = voting.menu(message(QStringLiteral("m1"), QStringLiteral("u1")));
    EXPECT_EQ(std::count(anonymous.actions.begin(), anonymous.actions.end(), ChatMessageAction::of(Kind::putToVote)), 0);
    EXPECT_EQ(std::count(anonymous.actions.begin(), anonymous.actions.end(), ChatMessageAction::of(Kind::report)), 1);
}

TEST_F(RoomMenuTest, FactsAboutMessagesAndTheUser)
{
    test::TestRoom& room = makeModel(route(QStringLiteral("direct")));
    const ChatMessage own = message(QStringLiteral("m1"), QStringLiteral("u1"));
    EXPECT_EQ(room.myId(), QStringLiteral("u1"));
    EXPECT_TRUE(room.isMine(own));
    // The expected value comes from chatDelivery with both optional arguments empty, so this pins
    // down what a fresh room passes on and not which delivery state results.
    EXPECT_EQ(room.delivery(own), chatDelivery(own, std::nullopt, std::nullopt));
    // Neither the room nor the message changes here, only the user. Ownership is therefore decided
    // when it is asked for and must not be remembered from an earlier answer.
    signedIn.reset();
    EXPECT_EQ(room.myId(), std::nullopt);
    EXPECT_FALSE(room.isMine(own));
}

// Admission compares the card with the room's published copy, so a matching id is not enough: the
// attachments and the chat have to match too.
TEST_F(RoomMenuTest, AContactCardIsAdmittedOnlyForTheCopyLoadedHere)
{
    test::TestRoom& room = makeModel(route(QStringLiteral("direct")));
    ChatMessage card = message(QStringLiteral("m1"), QStringLiteral("u2"));
    Attachment vcf;
    vcf.url = QStringLiteral("/uploads/chat/card.vcf");
    vcf.kind = QStringLiteral("file");
    vcf.name = QStringLiteral("card.vcf");
    card.attachments = {vcf};
    // The card has to be published first, since a message the room does not hold is refused, as m9
    // shows below.
    room.publish({card});
    EXPECT_TRUE(room.mediaAdmission().contactCardsCurrent110());
    EXPECT_TRUE(room.mediaAdmission().admitsContactCard110(card));
    // Same id and same chat, but another file name in the attachment. This is refused, so a card
    // that was changed after it was drawn cannot be acted on through the old admission.
    ChatMessage edited = card;
    edited.attachments[0].name = QStringLiteral("other.vcf");
    EXPECT_FALSE(room.mediaAdmission().admitsContactCard110(edited));
    // The id and the attachment are those of the published card; only the chat differs.
    ChatMessage elsewhere = card;
    elsewhere.chatId = QStringLiteral("c2");
    EXPECT_FALSE(room.mediaAdmission().admitsContactCard110(elsewhere));
    EXPECT_FALSE(room.mediaAdmission().admitsContactCard110(message(QStringLiteral("m9"), QStringLiteral("u2"))));
    // Another account's screen may not act on this one's cards.
    signOutNow();
    EXPECT_FALSE(room.mediaAdmission().contactCardsCurrent110());
    EXPECT_FALSE(room.mediaAdmission().animatedMediaCurrent116());
    EXPECT_FALSE(room.mediaAdmission().admitsContactCard110(card));
    // Closing comes after the sign-out and must not bring any admission back. The questions can
    // still be asked of a closed room and are answered with false.
    room.close();
    EXPECT_FALSE(room.mediaAdmission().contactCardsCurrent110());
    EXPECT_FALSE(room.mediaAdmission().animatedMediaCurrent116());
    EXPECT_FALSE(room.mediaAdmission().admitsContactCard110(card));
}

// The signal counts as much as the value here: an ordinary chat announces the flag even when it
// was already false, while a section and a read-only chat stay silent.
TEST_F(RoomMenuTest, StartingAGroupCallClearsTheOngoingFlagOnlyInAnOrdinaryChat)
{
    test::TestRoom& room = makeModel(route());
    int changes = 0;
    QObject::connect(&room, &ChatRoomModel::callOngoingChanged, &room, [&] { ++changes; });
    room.willStartGroupCall();
    EXPECT_FALSE(room.callOngoing());
    EXPECT_EQ(changes, 1) << "written even when already false";
    test::TestRoom& section = makeModel(route(QStringLiteral("group"), QStringLiteral("events")));
    test::TestRoom& readOnly = makeModel(route(QStringLiteral("group"), std::nullopt, true));
    // One counter serves both rooms, so a zero at the end covers the section and the read-only
    // chat together.
    int others = 0;
    QObject::connect(&section, &ChatRoomModel::callOngoingChanged, &section, [&] { ++others; });
    QObject::connect(&readOnly, &ChatRoomModel::callOngoingChanged, &readOnly, [&] { ++others; });
    section.willStartGroupCall();
    readOnly.willStartGroupCall();
    EXPECT_EQ(others, 0);
}

// The new route takes its chat id from the server's answer, and its title and peer from the sender
// of the message the menu was opened on.
TEST_F(RoomMenuTest, OpeningADirectChatAsksThePaneToOpenTheServersChat)
{
    test::TestRoom& room = makeModel(route());
    RoomSignals seen(room);
    const ChatMessage theirs = message(QStringLiteral("m1"), QStringLiteral("u2"));
    runTask(room.openDirectChat(theirs));
    EXPECT_EQ(chatList.refreshes, 1);
    ASSERT_EQ(seen.effects.size(), 1u);
    // The result is a pointer that is null when the effect is of another kind, hence the ASSERT
    // before its fields are read.
    const auto* open = seen.effects[0].as<ChatRoomEffect::OpenChat>();
    ASSERT_TRUE(open);
    // The id is chosen by the test server, so the test asks only that there is one.
    EXPECT_FALSE(open->route.chatId.isEmpty());
    EXPECT_EQ(open->route.title, QStringLiteral("Борис"));
    EXPECT_EQ(open->route.peerId, QStringLiteral("u2"));
    EXPECT_EQ(open->route.type, QStringLiteral("direct"));
    EXPECT_FALSE(open->route.readOnly);

    // An answer without an id refreshes the list and opens nothing.
    server->force(QStringLiteral("/api/chats/direct"), TestServer::Answer(200, R"({"type": "direct"})"));
    runTask(room.openDirectChat(theirs));
    EXPECT_EQ(chatList.refreshes, 2);
    // Still the one effect from the first call, while the refresh count has gone from 1 to 2.
    EXPECT_EQ(seen.effects.size(), 1u);

    // A numeric id is read as its digits.
    server->force(QStringLiteral("/api/chats/direct"), TestServer::Answer(200, R"({"id": 42})"));
    runTask(room.openDirectChat(theirs));
    ASSERT_EQ(seen.effects.size(), 2u);
    // The JSON number 42 becomes the string "42", so an answer with a numeric id is not mistaken
    // for one without an id.
    EXPECT_EQ(seen.effects[1].as<ChatRoomEffect::OpenChat>()->route.chatId, QStringLiteral("42"));
}

// The same refusal is sent twice: once while signed in, which gives one toast with the server's
// own message behind the prefix, and once with a sign-out before the answer, which must give none.
TEST_F(RoomMenuTest, AFailedDirectChatIsToldOnceAndNotAfterASignOut)
{
    test::TestRoom& room = makeModel(route());
    RoomSignals seen(room);
    const ChatMessage theirs = message(QStringLiteral("m1"), QStringLiteral("u2"));
    server->force(QStringLiteral("/api/chats/direct"), TestServer::Answer(404, R"({"message": "Пользователь не найден"})"));
    runTask(room.openDirectChat(theirs));
    ASSERT_EQ(seen.effects.size(), 1u);
    EXPECT_EQ(seen.effects[0], ChatRoomEffect::toast(QStringLiteral("Ошибка: Пользователь не найден")));

    server->force(QStringLiteral("/api/chats/direct"),
                  TestServer::Answer(404, R"({"message": "Пользователь не найден"})", {}, 300));
    auto opening = room.openDirectChat(theirs);
    // The count is 2 because the first attempt already made one request. Waiting for it places the
    // sign-out after the request has left and before the task is finished; signing out earlier
    // would test something else.
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/chats/direct")) == 2; }));
    signOutNow();
    runTask(std::move(opening));
    EXPECT_EQ(seen.effects.size(), 1u);
    // Neither failure refreshes the chat list; that belongs to a successful answer.
    EXPECT_EQ(chatList.refreshes, 0);
}

// The sign-in's user changes before the client's tokens go: the answer still comes.
TEST_F(RoomMenuTest, ADirectChatAnsweredAfterTheAccountChangedOpensNothing)
{
    test::TestRoom& room = makeModel(route());
    RoomSignals seen(room);
    server->force(QStringLiteral("/api/chats/direct"), TestServer::Answer(200, R"({"id": "c9"})", {}, 300));
    auto opening = room.openDirectChat(message(QStringLiteral("m1"), QStringLiteral("u2")));
    ASSERT_TRUE(waitUntil([&] { return requestCount(QStringLiteral("/api/chats/direct")) == 1; }));
    // Only the user is changed, without signOutNow, so the request is not cut off and a good
    // answer with id c9 arrives. The room has to notice by itself that the answer belongs to the
    // earlier account, and it then skips the list refresh as well as the effect.
    signedIn = QStringLiteral("u3");
    runTask(std::move(opening));
    EXPECT_TRUE(seen.effects.empty());
    EXPECT_EQ(chatList.refreshes, 0);
}

} // namespace
} // namespace qelt::test
