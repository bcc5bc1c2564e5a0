/*
 * Covers the way from a call announcement to a decision: show it, show it as a waiting call, or
 * drop it. CallOngoingRoute first turns a server event into call info or nothing; IncomingCallGate
 * then decides from the last shown key, the recent cancellations and whether a call is active. The
 * gate takes the time as an argument, so the tests state each moment in seconds and step right up
 * to the limits. The last test checks which avatar addresses the call info keeps.
 */
#include "CallEngine/IncomingCallGate.h"

#include "Api/AppConfig.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Works in microseconds so that 45 and 45.001 s stay apart, which the limit checks need.
Date at(double seconds)
{
    return Date::fromMicroseconds(qint64(seconds * 1e6) + 1'700'000'000'000'000);
}

IncomingCallInfo call(const char* room, const char* callId = "")
{
    return IncomingCallInfo::make(QString::fromLatin1(room), QString::fromLatin1(callId), QStringLiteral("Вера"), false,
                                  QStringLiteral("u7"));
}

CallServerEvent ongoing(std::optional<QString> by, bool waiting = false)
{
    CallServerEvent::Ongoing o;
    o.by = std::move(by);
    o.waiting = waiting;
    o.video = true;
    o.callId = QStringLiteral("c1");
    return CallServerEvent{o};
}

using D = IncomingCallGate::Decision;
const D show = IncomingCallGate::Show{};
const D drop = IncomingCallGate::Drop{};

} // namespace

TEST(IncomingCallGateTests, RoutesOngoingEventsFromOthers)
{
    const auto me = std::optional<QString>(QStringLiteral("me"));
    // An event that names nobody, one's own event and an event of another kind are each turned
    // away, the latter two even during a call.
    EXPECT_FALSE(CallOngoingRoute::route(ongoing(std::nullopt), me, false, false));
    EXPECT_FALSE(CallOngoingRoute::route(ongoing(QStringLiteral("me")), me, true, false));
    EXPECT_FALSE(CallOngoingRoute::route(CallServerEvent{CallServerEvent::Cancelled{}}, me, true, false));

    const auto info = CallOngoingRoute::route(ongoing(QStringLiteral("u2")), me, false, false);
    ASSERT_TRUE(info);
    // The event made above sets neither room nor caller name, so the room stays empty and a
    // general title stands in for the name.
    EXPECT_EQ(*info, (IncomingCallInfo{QString(), QStringLiteral("c1"), QStringLiteral("Входящий звонок"),
                                       QStringLiteral("u2"), std::nullopt, true}));
    struct Row {
        bool waiting, callActive, isIOS, shown;
    };
    // Only a plain event on iOS with no call active is held back; either a waiting mark or an
    // active call is enough to let it through there. With no own id known, the event still counts
    // as someone else's.
    for (const Row& r : std::vector<Row>{{false, false, false, true}, {false, false, true, false},
                                         {true, false, true, true}, {false, true, true, true}})
        EXPECT_EQ(CallOngoingRoute::route(ongoing(QStringLiteral("u2"), r.waiting), std::nullopt, r.callActive, r.isIOS)
                      .has_value(),
                  r.shown)
            << r.waiting << r.callActive << r.isIOS;
}

TEST(IncomingCallGateTests, DecidesPerAnnouncement)
{
    struct Step {
        enum { decide, cancel } op;
        IncomingCallInfo info;
        QString cancelKey;
        bool callActive;
        double time;
        // Empty on cancel steps, which have no outcome to compare; the loop reads it on decide
        // steps alone.
        std::optional<D> decision;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
    };
    const auto announce = [](IncomingCallInfo info, double t, D d, bool active = false) {
        return Step{Step::decide, std::move(info), {}, active, t, d};
    };
    const auto cancel = [](const char* key, double t) {
        return Step{Step::cancel, {}, QString::fromLatin1(key), false, t, std::nullopt};
    };
    // A repeat is dropped for less than 45 s after the call was last shown: 44 is dropped, 45
    // shows and starts a new span, so 89, 44 s later, is dropped again. The drop at 44 does not
    // extend the span. Only the latest shown key is remembered, which is why r1 shows again after
    // r2. A cancellation blocks for less than 25 s. In the last row the repeat at 50 is past the
    // 45 s span, so the cancellation at 40 is what drops it, until 40 + 25 = 65.
    const std::vector<Row> rows{
        {"no room", {announce(call(""), 0, drop)}},
        {"same call within 45 s, then after",
         {announce(call("r", "c"), 0, show), announce(call("r", "c"), 44, drop), announce(call("r", "c"), 45, show),
          announce(call("r", "c"), 89, drop)}},
        {"two calls in turn", {announce(call("r1"), 0, show), announce(call("r2"), 1, show), announce(call("r1"), 2, show)}},
        {"cancelled 24 s and 25 s before",
         {cancel("r", 0), announce(call("r"), 24, drop), announce(call("r"), 25, show)}},
        {"during a call: waiting, the shown key untouched, a cancelled key dropped first",
         {announce(call("r", "c"), 0, show), announce(call("r", "c"), 1, call("r", "c").asWaiting(), true),
          announce(call("r2"), 2, call("r2").asWaiting(), true), announce(call("r", "c"), 3, drop),
          cancel("c", 4), announce(call("r", "c"), 5, drop, true)}},
        // A cancellation that names only the room reaches the call shown under its id in that room.
        {"room-only cancellation of a call shown under its id",
         {announce(call("r", "c"), 0, show), cancel("r", 40), announce(call("r", "c"), 50, drop),
          announce(call("r", "c"), 65, show)}},
    };
    for (const Row& row : rows) {
        // Shown keys and cancellations build up from step to step within a row, so each row needs
        // a fresh gate.
        IncomingCallGate gate;
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Step& s = row.steps[i];
            if (s.op == Step::cancel)
                gate.markCancelled(s.cancelKey, at(s.time));
            else
                EXPECT_EQ(gate.decide(s.info, s.callActive, at(s.time)), *s.decision) << row.name << ", step " << i;
        }
    }
}

TEST(IncomingCallGateTests, CancellationsAcceptedOpensAndFreshness)
{
    IncomingCallGate gate;
    // An empty key is not recorded; otherwise it could match calls that have no key of their own.
    gate.markCancelled(QString(), at(0));
    EXPECT_TRUE(gate.cancelled().isEmpty());
    gate.markCancelled(QStringLiteral("a"), at(0));
    gate.markCancelled(QStringLiteral("a"), at(20));
    // 44 is 24 s after the second mark but 44 s after the first, so this holds only if the second
    // replaced the first.
    EXPECT_TRUE(gate.wasCancelled(QStringLiteral("a"), at(44))); // the later time holds
    gate.markCancelled(QStringLiteral("b"), at(50));
    EXPECT_TRUE(gate.cancelled().contains(QStringLiteral("a"))); // 30 s old: kept
    // Old marks are pruned as new ones arrive. The 30 s kept here exceed the 25 s for which a mark
    // blocks a call, so pruning never removes one still in force.
    gate.markCancelled(QStringLiteral("c"), at(50.5));
    EXPECT_EQ(gate.cancelled().keys().size(), 2); // "a" pruned past 30 s
    EXPECT_FALSE(gate.wasCancelled(QStringLiteral("a"), at(51)));

    EXPECT_FALSE(gate.shouldOpenAccepted(QString(), at(0)));
    EXPECT_TRUE(gate.shouldOpenAccepted(QStringLiteral("r"), at(0)));
    // The same room opens again only after 4 s, and this refused try does not restart the count.
    // Another room is not held back, as "s" shows 0.1 s after "r" opened.
    EXPECT_FALSE(gate.shouldOpenAccepted(QStringLiteral("r"), at(3.9)));
    EXPECT_TRUE(gate.shouldOpenAccepted(QStringLiteral("r"), at(4)));
    EXPECT_TRUE(gate.shouldOpenAccepted(QStringLiteral("s"), at(4.1)));

    // Here 45 s exactly is still fresh, unlike the span for repeats in decide, which is over at
    // 45.
    EXPECT_TRUE(IncomingCallGate::isPendingFresh(at(0), at(45)));
    EXPECT_FALSE(IncomingCallGate::isPendingFresh(at(0), at(45.001)));
    EXPECT_TRUE(IncomingCallGate::isAcceptedFresh(at(10), at(0))); // saved "later" than now counts as recent
    EXPECT_FALSE(IncomingCallGate::isAcceptedFresh(at(0), at(1800.5)));
    EXPECT_EQ(IncomingCallGate::callKey(QString(), std::nullopt), QString());
    EXPECT_EQ(IncomingCallGate::callKey(QString(), QStringLiteral("r")), QStringLiteral("r"));
    // The call id comes first and the room is used only when the id is empty, which is why a
    // cancellation may arrive under either key.
    EXPECT_EQ(IncomingCallGate::callKey(QStringLiteral("c"), QStringLiteral("r")), QStringLiteral("c"));
}

TEST(IncomingCallGateTests, AvatarsPassThePolicy)
{
    const QString base = AppConfig::apiBaseURL();
    const auto accepted = IncomingCallInfo::make(QStringLiteral("r"), QString(), QStringLiteral("Вера"), false,
                                                 std::nullopt, QStringLiteral("/uploads/a.jpg"));
    EXPECT_EQ(accepted.callerAvatarUrl, base + QStringLiteral("/uploads/a.jpg"));
    EXPECT_EQ(accepted.asWaiting().callerAvatarUrl, accepted.callerAvatarUrl);
    // No call id was given, so the room takes its place in the waiting form.
    EXPECT_EQ(accepted.asWaiting().callId, QStringLiteral("r"));
    // A path is joined to the API base, while a full address on another host is refused. The
    // refusal costs only the avatar: the call info is still made.
    const auto refused = IncomingCallInfo::make(QStringLiteral("r"), QString(), QStringLiteral("Вера"), false,
                                                std::nullopt, QStringLiteral("https://elsewhere.example/uploads/a.jpg"));
    EXPECT_FALSE(refused.callerAvatarUrl);
}
