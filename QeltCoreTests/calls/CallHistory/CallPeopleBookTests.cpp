/*
 * Tests how the people in a call are looked up, kept in a map and used to fill in missing avatars.
 * The first tests cover the plain functions on texts and lists; the rest drive a CallPeopleBook
 * over FakePeople. Each fetch there stops at a gate until the test calls answer(), so the state
 * between question and answer can be checked. Time moves only through the fake clock, so a timeout
 * is reached without real waiting.
 */
#include "CallHistory/CallPeopleBook.h"
#include "CallHistory/CallPeopleSource.h"

#include "Account/PublicProfile.h"
#include "CallEngine/FakeCallClock.h"
#include "Chats/ChatSummary.h"
#include "Harness/TestTask.h"
#include "Support/SharedTask.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::CallUI;
using qelt::test::FakeCallClock;
using qelt::test::runTask;

namespace {

Peer peer(const QString& id, std::optional<QString> avatar = std::nullopt)
{
    Peer p;
    p.id = id;
    p.avatarUrl = std::move(avatar);
    return p;
}

InvitedPeer invitee(const QString& id, std::optional<QString> avatar = std::nullopt)
{
    InvitedPeer person;
    person.id = id;
    person.name = id;
    person.avatarUrl = std::move(avatar);
    return person;
}

// Answers the test releases; every fetch is counted.
class FakePeople final : public CallPeopleSource {
public:
    // Shared by the pending map and the suspended fetch, so the slot stays alive for the coroutine
    // even if the map entry is replaced.
    struct Pending {
        SharedTask gate;
        std::optional<Person> answer;
    };
    std::optional<QString> myAvatarUrl() override { return me; }
    std::optional<RoomInfo> room(const QString& roomId) override
    {
        const auto found = rooms.find(roomId);
        return found == rooms.end() ? std::nullopt : std::optional<RoomInfo>(found->second);
    }
    std::optional<Person> cached(const QString& userId) override
    {
        const auto found = remembered.find(userId);
        return found == remembered.end() ? std::nullopt : std::optional<Person>(found->second);
    }
    // The id is taken by value because the coroutine outlives the call that started it. It is
    // recorded before the await, so a test sees the question as soon as the book has asked. A
    // second fetch for the same id would put a new slot in the map, and answer() could then reach
    // only the newer one.
    QCoro::Task<std::optional<Person>> fetch(QString userId) override
    {
        asked.push_back(userId);
        auto slot = std::make_shared<Pending>();
        pending[userId] = slot;
        co_await slot->gate;
        co_return slot->answer;
    }
    std::optional<QString> callerAvatar(const QString&) override { return caller; }

    // The answer has to be in the slot before the gate opens, because the waiting fetch reads it
    // as soon as it resumes. An empty answer stands for a failed lookup, and an id that was never
    // fetched makes at() throw.
    void answer(const QString& userId, std::optional<Person> person)
    {
        auto slot = pending.at(userId);
        slot->answer = std::move(person);
        slot->gate.finish();
    }

    std::optional<QString> me;
    std::optional<QString> caller;
    std::map<QString, RoomInfo> rooms;
    std::map<QString, Person> remembered;
    std::map<QString, std::shared_ptr<Pending>> pending;
    std::vector<QString> asked;
};

Person woman(const QString& avatar)
{
    return Person{avatar, true};
}

} // namespace

TEST(CallPeople, TextAndGenderReadings)
{
    EXPECT_EQ(People::nonBlank(QStringLiteral("  \n ")), std::nullopt);
    // Text that is not blank comes back as it was, with its outer spaces.
    EXPECT_EQ(People::nonBlank(QStringLiteral(" a ")), QStringLiteral(" a "));
    EXPECT_EQ(People::nonBlank(std::nullopt), std::nullopt);
    EXPECT_EQ(People::femaleOf(QStringLiteral("female")), true);
    // The match is exact. A value that is not recognised gives no answer, which is different from
    // false.
    EXPECT_EQ(People::femaleOf(QStringLiteral("Female")), std::nullopt);
    EXPECT_EQ(People::femaleOf(QStringLiteral("male")), false);
    EXPECT_EQ(People::femaleOf(std::nullopt), std::nullopt);

    PublicProfile card;
    card.avatarUrl = QStringLiteral(" ");
    card.gender = QStringLiteral("female");
    EXPECT_EQ(Person::fromCard(card), (Person{std::nullopt, true}));

    ChatSummary direct;
    direct.type = QStringLiteral("direct");
    direct.avatarURL = QStringLiteral("/uploads/a.png");
    direct.peerId = QStringLiteral("u2");
    EXPECT_EQ(RoomInfo::fromChat(direct), (RoomInfo{QStringLiteral("/uploads/a.png"), QStringLiteral("u2")}));
    // The copy still has an avatar and a peer id, but for a group neither is taken over.
    ChatSummary group = direct;
    group.type = QStringLiteral("group");
    EXPECT_EQ(RoomInfo::fromChat(group), RoomInfo{});
}

TEST(CallPeople, ListsTakeAvatarsFromThePeopleMap)
{
    const std::vector<Peer> peers{peer("a", QStringLiteral(" ")), peer("b", QStringLiteral("/own.png")), peer("c")};
    EXPECT_EQ(People::withPeople(peers, {}), peers); // untouched, blank avatars included

    // The blank avatar of "a" counts as missing and is filled in, "b" keeps its own although the
    // map has another, and "c" is not in the map and stays without one.
    const PeopleMap people{{"a", woman("/a.png")}, {"b", woman("/other.png")}};
    const auto filled = People::withPeople(peers, people);
    EXPECT_EQ(filled[0].avatarUrl, QStringLiteral("/a.png"));
    EXPECT_EQ(filled[1].avatarUrl, QStringLiteral("/own.png"));
    EXPECT_EQ(filled[2].avatarUrl, std::nullopt);

    InvitedPeer blank = invitee("z", QStringLiteral(" "));
    // The revision shows that the other fields pass through unchanged. "z" is not in the map, so
    // its blank avatar becomes none, whereas an empty map leaves blanks alone as checked above.
    blank.inviteRevision = 4;
    const auto invited = People::withPeople({blank, invitee("b", QStringLiteral("/own.png"))}, people);
    InvitedPeer expected = blank;
    expected.avatarUrl = std::nullopt;
    EXPECT_EQ(invited[0], expected);
    EXPECT_EQ(invited[1], invitee("b", QStringLiteral("/own.png")));

    // Peers come before invited people. "a" was asked already and is left out, and "b", present in
    // both lists, appears once.
    EXPECT_EQ(People::toAsk({peer("a"), peer("b")}, {invitee("b"), invitee("c")}, {"a"}),
              (std::vector<QString>{"b", "c"}));
}

TEST(CallPeopleBook, AsksEachPersonOnceAndTellsTheOwnerOnce)
{
    FakePeople source;
    FakeCallClock clock;
    CallPeopleBook book(source, QStringLiteral("room"), clock);
    std::vector<QString> changes;
    book.onChange = [&](const QString& id) { changes.push_back(id); };

    EXPECT_FALSE(book.pending("a")); // never asked
    book.ask("a");
    // "a" was asked directly before and "b" is in both lists, yet three fetches are made for the
    // five mentions.
    book.track({peer("a"), peer("b")}, {invitee("b"), invitee("c")});
    EXPECT_EQ(source.asked, (std::vector<QString>{"a", "b", "c"}));
    EXPECT_TRUE(book.pending("a"));

    source.answer("a", woman("/a.png"));
    EXPECT_FALSE(book.pending("a"));
    EXPECT_EQ(book.people().value("a"), woman("/a.png"));
    source.answer("b", std::nullopt); // a failed lookup settles as an empty person
    EXPECT_EQ(book.people().value("b"), Person{});
    EXPECT_EQ(changes, (std::vector<QString>{"a", "b"}));
}

TEST(CallPeopleBook, ARememberedAnswerIsRecordedAtOnceAndTheSameAnswerIsQuiet)
{
    FakePeople source;
    // The source's remembered answer is recorded inside ask(), so the person is not pending and
    // the first change is reported at once. The fetch still runs, which is why answer("a") finds a
    // slot below; it brings the same person, so no second change is reported.
    source.remembered["a"] = woman("/a.png");
    FakeCallClock clock;
    CallPeopleBook book(source, QStringLiteral("room"), clock);
    int changes = 0;
    book.onChange = [&](const QString&) { ++changes; };
    book.ask("a");
    EXPECT_FALSE(book.pending("a"));
    EXPECT_EQ(changes, 1);
    source.answer("a", woman("/a.png"));
    EXPECT_EQ(changes, 1);
    // Nothing fetched: the remembered answer stays.
    book.ask("b");
    // "b" had no remembered answer, so its failed lookup is recorded as an empty person and makes
    // the second change.
    source.answer("b", std::nullopt);
    EXPECT_EQ(changes, 2);
}

TEST(CallPeopleBook, WaitEndsWithThePersonOrTheTimeout)
{
    FakePeople source;
    FakeCallClock clock;
    CallPeopleBook book(source, QStringLiteral("room"), clock);

    // Without a question under way no answer could end the wait, so it must not hold the caller.
    runTask(book.wait("never-asked", People::personWait)); // returns at once

    book.ask("a");
    auto waitA = book.wait("a", People::personWait);
    EXPECT_FALSE(waitA.isReady());
    source.answer("a", std::nullopt); // the failed lookup releases the waiter, not the timeout
    EXPECT_TRUE(waitA.isReady());
    runTask(std::move(waitA));

    book.ask("b");
    auto waitB = book.wait("b", People::personWait);
    // The wait is still open after 1.4 and over after 1.5, which pins the length of personWait
    // between the two.
    clock.advance(1.4);
    EXPECT_FALSE(waitB.isReady());
    clock.advance(0.1);
    EXPECT_TRUE(waitB.isReady());
    runTask(std::move(waitB));
    // The timeout ends only the wait. The lookup goes on, so the person stays pending until the
    // answer arrives.
    EXPECT_TRUE(book.pending("b"));
    source.answer("b", woman("/b.png")); // the late answer still lands
    EXPECT_FALSE(book.pending("b"));
}

TEST(CallPeopleBook, AWaiterIsReleasedWhenTheBookGoes)
{
    FakePeople source;
    FakeCallClock clock;
    auto book = std::make_unique<CallPeopleBook>(source, QStringLiteral("room"), clock);
    book->ask("a");
    auto waiting = book->wait("a", 60);
    // The clock is never moved, so only the destruction of the book can release this wait. The
    // fetch is still suspended then, and when it is answered it must not touch the book. The last
    // check shows that no timer is left on the clock.
    book.reset();
    EXPECT_TRUE(waiting.isReady());
    runTask(std::move(waiting));
    source.answer("a", woman("/a.png")); // nothing to write into
    EXPECT_EQ(clock.pending(), 0);
}

TEST(CallPeopleBook, TheDirectRoomsPeerIsLookedUpFirst)
{
    FakePeople source;
    source.me = QStringLiteral("/me.png");
    source.caller = QStringLiteral("https://evil.example/uploads/x.png");
    // This room has no avatar of its own but names a peer. Building the book is enough to ask for
    // "u2", before any list of peers is tracked, and the room's avatar then comes from that
    // person.
    source.rooms["direct"] = RoomInfo{std::nullopt, QStringLiteral("u2")};
    source.rooms["group"] = RoomInfo{};
    FakeCallClock clock;

    CallPeopleBook direct(source, QStringLiteral("direct"), clock);
    EXPECT_EQ(direct.myAvatarUrl(), QStringLiteral("/me.png"));
    EXPECT_EQ(direct.callerAvatarUrl(), std::nullopt); // a foreign host is refused
    EXPECT_EQ(source.asked, (std::vector<QString>{"u2"}));
    EXPECT_EQ(direct.directAvatarUrl(), std::nullopt);
    source.answer("u2", woman("/u2.png"));
    EXPECT_EQ(direct.directAvatarUrl(), QStringLiteral("/u2.png"));

    CallPeopleBook group(source, QStringLiteral("group"), clock);
    EXPECT_EQ(group.room(), RoomInfo{});
    // A group room names no peer, so the only question is still the one for "u2" from the direct
    // room.
    EXPECT_EQ(source.asked.size(), 1u);
    EXPECT_EQ(group.directAvatarUrl(), std::nullopt);

    CallPeopleBook unknown(source, QStringLiteral("nowhere"), clock);
    EXPECT_EQ(unknown.room(), std::nullopt);
}
