// What the call screen's controller derives from the call, its route and its people book:
// the one-to-one layout and its video, the title, the people's rows and the one-to-one
// picture, over a call whose values the test sets.

#include "CallScreenController/CallScreenController.h"

#include "CallEngine/FakeCallClock.h"
#include "CallHistory/CallPeopleSource.h"
#include "CallScreen/CallScreenControls.h"
#include "CallWindows/FixedCallState.h"
#include "Harness/ContactNamesRig.h"
#include "Contacts/MacContacts.h"
#include "Runtime/MacPhoneBook.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <map>

using namespace qelt;
using namespace qelt::test;

namespace {

// Knows some people at once, and the room's picture.
class KnownPeople final : public CallPeopleSource {
public:
    std::map<QString, CallUI::Person> known;
    // Given for whatever room is asked about, as room() does not look at the id.
    std::optional<CallUI::RoomInfo> roomInfo;

    std::optional<QString> myAvatarUrl() override { return std::nullopt; }
    std::optional<CallUI::RoomInfo> room(const QString&) override { return roomInfo; }
    std::optional<CallUI::Person> cached(const QString& userId) override
    {
        const auto found = known.find(userId);
        return found == known.end() ? std::nullopt : std::optional<CallUI::Person>(found->second);
    }
    // Answers from the same map as cached(), so a fetch finishes without waiting and an unknown
    // person stays unknown.
    QCoro::Task<std::optional<CallUI::Person>> fetch(QString userId) override { co_return cached(userId); }
};

CallUI::Peer peer(const char* id, std::optional<QString> name = std::nullopt)
{
    CallUI::Peer p;
    p.id = QString::fromLatin1(id);
    p.name = std::move(name);
    return p;
}

InvitedPeer invitee(const char* id)
{
    InvitedPeer person;
    person.id = QString::fromLatin1(id);
    person.name = QStringLiteral("Гость");
    return person;
}

struct People {
    FixedCallState call;
    std::shared_ptr<FakeCallClock> clock = std::make_shared<FakeCallClock>();
    std::shared_ptr<KnownPeople> source = std::make_shared<KnownPeople>();
    std::unique_ptr<CallScreenController> controller;

    // The argument goes into the route only. The call has its own direct value, so a test about a
    // group passes false here and sets call.values.direct to false as well.
    explicit People(std::optional<bool> routeDirect = true)
    {
        source->roomInfo = CallUI::RoomInfo{QStringLiteral("https://cdn.example/room.jpg"), QStringLiteral("u2")};
        // Only u2 and u5 have a picture of their own. The tests lean on u3 and u4 having none, to
        // see the fallback and the plain rows.
        source->known[QStringLiteral("u2")] = CallUI::Person{QStringLiteral("https://cdn.example/u2.jpg"), true};
        source->known[QStringLiteral("u5")] = CallUI::Person{QStringLiteral("https://cdn.example/u5.jpg"), false};
        CallScreenHost host;
        host.people = source;
        controller = std::make_unique<CallScreenController>(
            call, CallUI::Route{QStringLiteral("dm-1"), QStringLiteral("Мама"), false, false, routeDirect}, host,
            clock);
        controller->start();
    }
    // Needed where the people book must learn who is in the call. Getters that read the call's
    // values directly see a new value without it.
    void changed()
    {
        call.changed();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(CallScreenControllerPeople, TheOneToOneLayoutAndItsVideo)
{
    struct Case {
        const char* name;
        std::function<void(FixedCallState::Values&)> set;
        bool oneToOne, video, connected;
    };
    const Case cases[] = {
        {"one joined, nobody invited", [](FixedCallState::Values& v) { v.peers = {peer("u2")}; }, true, false, true},
        {"one joined and one invited",
         [](FixedCallState::Values& v) {
             // The call is direct and has one peer, yet the pending invitation already makes it
             // more than two people, so all three answers turn to no.
             v.peers = {peer("u2")};
             v.orderedInvited = {invitee("u3")};
         },
         false, false, false},
        {"the route's direct before the call is active, nobody there",
         [](FixedCallState::Values& v) {
             // Before the call is active its own direct value says nothing yet, so the route's
             // true wins over the false set here.
             v.active = false;
             v.direct = false;
         },
         true, false, false},
        {"answered with nobody there", [](FixedCallState::Values& v) { v.talkStartedAt = Date::fromMilliseconds(1); },
         true, false, true},
        {"the own camera on", [](FixedCallState::Values& v) { v.hasLocalVideo = true; }, true, true, false},
        {"the own camera off and the other's picture there",
         [](FixedCallState::Values& v) {
             v.hasLocalVideo = true;
             // The own picture no longer counts with the camera off, but the other's does, and one
             // visible picture is enough for the video layout.
             v.cameraOff = true;
             v.peers = {peer("u2")};
             v.remoteVideo = {QStringLiteral("u2")};
         },
         true, true, true},
        {"both cameras off",
         [](FixedCallState::Values& v) {
             v.hasLocalVideo = true;
             v.cameraOff = true;
             CallUI::Peer other = peer("u2");
             // A track listed in remoteVideo is not enough: the peer's own sign that the camera is
             // off overrules it.
             other.remoteCameraOff = true;
             v.peers = {other};
             v.remoteVideo = {QStringLiteral("u2")};
         },
         true, false, true},
        {"the other on hold with a picture",
         [](FixedCallState::Values& v) {
             CallUI::Peer other = peer("u2");
             // Hold works like a camera turned off, as the picture is left out although
             // remoteVideo still lists it. The call stays connected.
             other.remoteHold = true;
             v.peers = {other};
             v.remoteVideo = {QStringLiteral("u2")};
         },
         true, false, true},
        {"a group with the camera on",
         [](FixedCallState::Values& v) {
             // In a group the questions about the one-to-one call are all answered with no, even
             // with a camera on and people present.
             v.direct = false;
             v.hasLocalVideo = true;
             v.peers = {peer("u2"), peer("u3")};
         },
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        People s;
        // The values are changed after start() and without a signal, so the answers below have to
        // be worked out from the call at the moment they are asked for.
        c.set(s.call.values);
        EXPECT_EQ(s.controller->isDirectOneToOne(), c.oneToOne);
        EXPECT_EQ(s.controller->directHasVideo(), c.video);
        EXPECT_EQ(s.controller->directConnected(), c.connected);
        EXPECT_EQ(s.controller->screenControls().directShowsVideo(), c.video);
        // The chat can be opened exactly when the one-to-one call counts as connected, which is
        // why no separate column is needed for it.
        EXPECT_EQ(s.controller->screenControls().canOpenChat(), c.connected);
    }
}

TEST(CallScreenControllerPeople, TheTitleIsTheRoutesUntilTheCallMovesToAnotherRoom)
{
    People s;
    s.call.values.roomTitle = QStringLiteral("Имя, которое дал звонок");
    EXPECT_EQ(s.controller->callTitle(), QStringLiteral("Мама")) << "the chat title the call was opened with";
    // The route was made for dm-1, so another room id means the title it carries is out of date,
    // and the call's own title takes over.
    s.call.values.roomId = QStringLiteral("grp-2");
    s.call.values.roomTitle = QStringLiteral("Семья");
    EXPECT_EQ(s.controller->callTitle(), QStringLiteral("Семья")) << "merged into another room";
    // A moved call that has no title yet falls back to the route's and does not show an empty one.
    s.call.values.roomTitle.reset();
    EXPECT_EQ(s.controller->callTitle(), QStringLiteral("Мама"));
    // Once the call is inactive its room and title no longer count, even though both are set and
    // differ from the route's.
    s.call.values.active = false;
    s.call.values.roomTitle = QStringLiteral("Семья");
    EXPECT_EQ(s.controller->screenControls().screenTitle(), QStringLiteral("Мама"));
}

TEST(CallScreenControllerPeople, RowsAreNamedAndTakeThePeopleBooksPictures)
{
    People s(false);
    s.call.values.direct = false;
    // Three kinds of name: a real one, which is kept, none at all, and one of spaces only. The
    // last two both become "Участник".
    s.call.values.peers = {peer("u2", QStringLiteral("Мама")), peer("u3"), peer("u4", QStringLiteral("  "))};
    s.call.values.orderedInvited = {invitee("u5")};
    s.changed();
    const std::vector<CallUI::Peer> rows = s.controller->peopleRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, std::optional<QString>(QStringLiteral("Мама")));
    EXPECT_EQ(rows[0].avatarUrl, std::optional<QString>(QStringLiteral("https://cdn.example/u2.jpg")));
    EXPECT_EQ(rows[1].name, std::optional<QString>(QStringLiteral("Участник")));
    EXPECT_EQ(rows[2].name, std::optional<QString>(QStringLiteral("Участник"))) << "spaces are no name";
    const std::vector<InvitedPeer> invited = s.controller->invitedRows();
    ASSERT_EQ(invited.size(), 1u);
    EXPECT_EQ(invited[0].avatarUrl, std::optional<QString>(QStringLiteral("https://cdn.example/u5.jpg")));
    const auto tiles = s.controller->screenControls().tiles();
    // The own tile, the three peers and the one invited person make five. The own tile comes
    // first, so the peer in row 0 is tile 1 and the invited u5 is the last, tile 4.
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(tiles[1].avatarUrl, std::optional<QString>(QStringLiteral("https://cdn.example/u2.jpg")));
    EXPECT_EQ(tiles[4].avatarUrl, std::optional<QString>(QStringLiteral("https://cdn.example/u5.jpg")));
}

TEST(CallScreenControllerPeople, TheOneToOnePictureFallsBackToTheRoomsWhileNobodyHasOne)
{
    People s;
    s.changed();
    EXPECT_EQ(s.controller->directAvatarURL(), s.controller->people().directAvatarUrl()) << "nobody joined yet";
    EXPECT_TRUE(s.controller->directAvatarURL());
    // u3 has joined but is not in the people book, so there is a participant and still no picture,
    // and the room's is used as before.
    s.call.values.peers = {peer("u3")};
    s.changed();
    EXPECT_EQ(s.controller->directAvatarURL(), s.controller->people().directAvatarUrl()) << "the first has none";
    // u2 has a picture of its own, which goes before the room's. The addresses of the two differ,
    // so the check tells them apart.
    s.call.values.peers = {peer("u2")};
    s.changed();
    EXPECT_EQ(s.controller->screenControls().directAvatarURL(),
              std::optional<QString>(QStringLiteral("https://cdn.example/u2.jpg")))
        << "the first participant's, from the people book";
}

TEST(CallScreenControllerPeople, TheUsersOwnNamesTitleAOneToOneCallAndNameItsRows)
{
    // Declared before the contacts and the screens, since the contacts use its store and must not
    // outlive it.
    test::ContactNamesRig known(std::make_shared<MacPhoneBook>());
    MacContacts contacts(known.book);
    contacts.setStore(&known.store);
    ASSERT_TRUE(known.alias({{"u2", "Мамуля"}, {"u3", "Тётя Света"}}));

    struct Case {
        const char* name;
        // The peer that the chat list gives for the call's chat; empty means that the list has no
        // such chat and the first joined peer is asked instead.
        std::optional<QString> listPeer;
        std::function<void(FixedCallState::Values&)> set;
        QString title;
    };
    const Case cases[] = {
        {"the list's peer, nobody joined yet", QStringLiteral("u2"), [](FixedCallState::Values&) {}, "Мамуля"},
        {"the list's peer over the first joined", QStringLiteral("u2"),
         [](FixedCallState::Values& v) { v.peers = {peer("u3")}; }, "Мамуля"},
        {"no list chat: the first joined", std::nullopt, [](FixedCallState::Values& v) { v.peers = {peer("u3")}; },
         "Тётя Света"},
        {"no list chat, nobody joined", std::nullopt, [](FixedCallState::Values&) {}, "Мама"},
        {"a peer without a name of the user's", QStringLiteral("u9"), [](FixedCallState::Values&) {}, "Мама"},
        {"a group keeps its title",
         QStringLiteral("u2"),
         [](FixedCallState::Values& v) {
             // The list still names u2 for this chat, but a group is not called after one of its
             // people, so the route's title stays.
             v.direct = false;
             v.peers = {peer("u2"), peer("u3")};
         },
         "Мама"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        People s;
        c.set(s.call.values);
        const std::optional<QString> listPeer = c.listPeer;
        s.controller->setContacts(&contacts, [listPeer](const QString& chatId) {
            // Answers for the route's chat only, so a title taken from it also shows that the
            // controller asked about the right chat.
            return chatId == QStringLiteral("dm-1") ? listPeer : std::nullopt;
        });
        EXPECT_EQ(s.controller->callTitle(), c.title);
    }

    People s(false);
    s.call.values.direct = false;
    // u2 and u3 bring names from the call and have one from the user too, and the user's wins. u4
    // has neither, so it starts as "Участник".
    s.call.values.peers = {peer("u2", QStringLiteral("Мама")), peer("u4"), peer("u3", QStringLiteral("Света"))};
    s.changed();
    s.controller->setContacts(&contacts);
    auto names = [&s] {
        QStringList out;
        for (const CallUI::Peer& row : s.controller->peopleRows())
            out << row.name.value_or(QString());
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"Мамуля", "Участник", "Тётя Света"}));
    // A name that becomes known redraws the screen.
    QSignalSpy changed(s.controller.get(), &CallScreenController::changed);
    ASSERT_TRUE(known.alias({{"u4", "Дядя Миша"}}));
    EXPECT_GE(changed.count(), 1);
    // The new list names u4 only and takes the place of the old one. So u2 and u3 return to the
    // names the call gave them while u4 gains one.
    EXPECT_EQ(names(), (QStringList{"Мама", "Дядя Миша", "Света"}));
    // Without a store the user's names are gone at once, and u4, whom the call does not name, is
    // "Участник" again.
    contacts.setStore(nullptr);
    EXPECT_EQ(names(), (QStringList{"Мама", "Участник", "Света"}));
}
