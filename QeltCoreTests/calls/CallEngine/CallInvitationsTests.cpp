#include "CallEngine/CallInvitations116.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

Date at(double seconds)
{
    return Date::fromMicroseconds(qint64(seconds * 1e6) + 1'700'000'000'000'000);
}

struct Timer : CallTimer {
    int cancels = 0;
    void cancel() override { ++cancels; }
};

InvitedPeer person(const char* id)
{
    InvitedPeer p;
    p.id = QString::fromLatin1(id);
    p.name = QStringLiteral("Гость");
    return p;
}

// A person listed at `now` with the server's remaining time, as the engine records one.
void list(CallInvitations116& inv, const char* id, std::optional<qint64> remainingMs, double now)
{
    const QString key = QString::fromLatin1(id);
    inv.invited.insert(key, person(id));
    inv.invitedOrder.append(key);
    inv.lifetimes.insert(key, CallInvitationLifetime116::start(remainingMs, at(now)));
}

} // namespace

TEST(CallInvitationsTests, LifetimesRingThenLingerAndOnlyShorten)
{
    struct Row {
        std::optional<qint64> remainingMs;
        double deadline;
    };
    for (const Row& r : std::vector<Row>{{90000, 45}, {std::nullopt, 45}, {0, 0}, {-5, 0}, {12000, 12}}) {
        const auto life = CallInvitationLifetime116::start(r.remainingMs, at(0));
        EXPECT_EQ(life.deadline, at(r.deadline));
        EXPECT_EQ(life.removeAt, at(r.deadline + 5));
    }
    const auto life = CallInvitationLifetime116::start(std::nullopt, at(0));
    EXPECT_EQ(life.shortened(45000, at(10)), life); // a longer time never extends it
    const auto shorter = life.shortened(5000, at(10));
    EXPECT_EQ(shorter.token, life.token);
    EXPECT_EQ(shorter.deadline, at(15));
    EXPECT_EQ(shorter.removeAt, at(20));
    const auto declined = life.declined(at(43));
    EXPECT_EQ(declined.deadline, at(45));
    EXPECT_EQ(declined.removeAt, at(48));
    EXPECT_EQ(life.declined(at(49.5)).removeAt, at(50)); // never later than it was
}

TEST(CallInvitationsTests, ExpiryMarksNotAnsweredThenRemoves)
{
    CallInvitations116 inv;
    list(inv, "a", 90000, 0);
    list(inv, "b", 10000, 0);
    inv.invitedOrder.append(QStringLiteral("b")); // listed twice
    auto timer = std::make_shared<Timer>();
    inv.replaceTimer(QStringLiteral("b"), timer);
    EXPECT_EQ(inv.timerTarget(QStringLiteral("b")), at(10));

    auto e = inv.expire(at(9.9));
    EXPECT_FALSE(e.changed);
    e = inv.expire(at(10));
    EXPECT_TRUE(e.changed);
    EXPECT_EQ(e.rearm, QList<QString>{QStringLiteral("b")});
    EXPECT_TRUE(inv.invited[QStringLiteral("b")].noAnswer);
    EXPECT_FALSE(inv.invited[QStringLiteral("b")].declined);
    EXPECT_EQ(inv.timerTarget(QStringLiteral("b")), at(15));
    EXPECT_FALSE(inv.expire(at(12)).changed); // marked once only

    e = inv.expire(at(15));
    EXPECT_TRUE(e.changed);
    EXPECT_TRUE(e.rearm.isEmpty());
    EXPECT_EQ(timer->cancels, 1);
    EXPECT_EQ(inv.invitedOrder, QList<QString>{QStringLiteral("a")});
    EXPECT_TRUE(inv.retired.contains(QStringLiteral("b")));
    EXPECT_FALSE(inv.timerTarget(QStringLiteral("b")));

    EXPECT_TRUE(inv.expire(at(45)).changed); // "a" at 45 s despite the server's 90 s
    EXPECT_TRUE(inv.expire(at(50)).changed);
    EXPECT_TRUE(inv.invited.isEmpty());
}

TEST(CallInvitationsTests, OnePassRemovesEveryoneWhoseTimeIsUp)
{
    CallInvitations116 inv;
    const char* ids[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (const char* id : ids)
        list(inv, id, 0, 0);
    list(inv, "stays", std::nullopt, 0);
    EXPECT_TRUE(inv.expire(at(5)).changed);
    EXPECT_EQ(inv.invitedOrder, QList<QString>{QStringLiteral("stays")});
    EXPECT_EQ(inv.lifetimes.size(), 1);
    EXPECT_EQ(inv.retired.size(), 8);
}

TEST(CallInvitationsTests, DeclinesOfTheCurrentInvitationOnly)
{
    const QString id = QStringLiteral("a");
    const JSONValue r3(3), r4(4), r5(5), text("5"), zero(0), null;
    struct Row {
        const char* name;
        std::function<void(CallInvitations116&)> setUp;
        const JSONValue* revision;
        bool fresh;
    };
    const auto known4 = [&](CallInvitations116& inv) { inv.knownRevisions.insert(id, 4); };
    const std::vector<Row> rows{
        {"no revision, still invited", [](CallInvitations116&) {}, nullptr, true},
        {"no revision, removed", [&](CallInvitations116& inv) { inv.remove(id); }, nullptr, false},
        {"older revision", known4, &r3, false},
        {"known revision while invited again",
         [&](CallInvitations116& inv) {
             known4(inv);
             inv.reinvite(id);
         },
         &r4, false},
        {"known revision after removal",
         [&](CallInvitations116& inv) {
             known4(inv);
             inv.remove(id);
         },
         &r4, false},
        {"known revision repeated", known4, &r4, true},
        {"newer revision while invited again",
         [&](CallInvitations116& inv) {
             known4(inv);
             inv.reinvite(id);
         },
         &r5, true},
        {"revision as text", [](CallInvitations116&) {}, &text, false},
        {"revision 0", [](CallInvitations116&) {}, &zero, false},
        {"revision null", [](CallInvitations116&) {}, &null, false},
    };
    for (const Row& row : rows) {
        CallInvitations116 inv;
        list(inv, "a", std::nullopt, 0);
        row.setUp(inv);
        EXPECT_EQ(inv.isFresh(id, row.revision), row.fresh) << row.name;
    }

    CallInvitations116 inv;
    list(inv, "a", std::nullopt, 0);
    inv.reinvite(id);
    EXPECT_FALSE(inv.retired.contains(id));
    EXPECT_TRUE(inv.awaitingRevision.contains(id));
    inv.invited.insert(id, person("a"));
    EXPECT_TRUE(inv.isFresh(id, &r5));
    EXPECT_EQ(inv.knownRevisions.value(id), 5);
    EXPECT_EQ(inv.invited[id].inviteRevision, 5);
    EXPECT_FALSE(inv.awaitingRevision.contains(id));

    auto timer = std::make_shared<Timer>();
    inv.replaceTimer(id, timer);
    inv.clear();
    EXPECT_EQ(timer->cancels, 1);
    EXPECT_TRUE(inv.knownRevisions.isEmpty() && inv.inviteTimers.isEmpty() && inv.retired.isEmpty());
}
