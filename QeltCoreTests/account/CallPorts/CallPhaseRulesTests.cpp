/*
 * Checks the rules that decide what a call shows and when it gives up: the polite role, the phase,
 * the cause of trouble, pacing, the acknowledgement deadline and video scaling. The functions get
 * every input as an argument, including the current time, so the tests use one fixed now and
 * derive earlier moments from it with ago. Tables mostly sit on the edges, with one value at a
 * limit and one just beside it.
 */
#include "CallPorts/CallPhaseRules.h"
#include "CallPorts/CallRoles.h"
#include "CallPorts/CallTiming.h"

#include <gtest/gtest.h>

#include <limits>

using namespace qelt;

namespace {

// A constant instead of the clock, so that exact limits such as 3 s can be tested.
constexpr Date now = Date::fromMilliseconds(1'700'000'000'000);

// Works in microseconds to keep fractions: 2.9 s becomes 2,900,000. A negative argument gives a
// moment in the future.
Date ago(double seconds)
{
    return Date::fromMicroseconds(now.microsecondsSinceEpoch - qint64(seconds * 1e6));
}

using CS = CallConnectionState;

TEST(CallPhaseRulesTests, PoliteRoleAndTextOrder)
{
    // The first id is polite when it sorts strictly before the second, and an absent id counts as
    // empty. Two different ids therefore give opposite roles when swapped, while equal ids give
    // false on both sides.
    EXPECT_TRUE(CallRoles::isPolite(std::nullopt, QStringLiteral("u1")));
    EXPECT_FALSE(CallRoles::isPolite(std::nullopt, QString()));
    EXPECT_FALSE(CallRoles::isPolite(QString(), QString()));
    EXPECT_TRUE(CallRoles::isPolite(QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_FALSE(CallRoles::isPolite(QStringLiteral("b"), QStringLiteral("a")));
    EXPECT_EQ(CallRoles::compareUTF16(u"ab", u"abc"), -1);
    EXPECT_EQ(CallRoles::compareUTF16(u"abc", u"ab"), 1);
    // Plain code unit order, with no locale or case folding: B is 0x42 and a is 0x61.
    EXPECT_EQ(CallRoles::compareUTF16(u"B", u"a"), -1);
    EXPECT_EQ(CallRoles::compareUTF16(u"abc", u"abc"), 0);
    // By code units: U+FF61 sorts after the surrogates of U+1F600.
    EXPECT_EQ(CallRoles::compareUTF16(QString::fromUtf8("😀"), QString::fromUtf8("｡")), -1);
}

TEST(CallPhaseRulesTests, Phase)
{
    struct Case {
        std::vector<CallPhasePeer> peers;
        bool acked, talk, socket, recoveringPeer;
        CallPhase expected;
    };
    const CallPhasePeer connected{CS::connected, 0, false};
    const CallPhasePeer connecting{CS::connecting, 0, false};
    // A connected peer means talking even with the socket down; without one, a lost socket
    // outranks the rest. With no peers, acked or talk alone is enough for ringing. recoveringPeer
    // matters when there are no peers, but a peer that is still connecting keeps the phase at
    // connecting.
    const Case cases[] = {
        {{connected}, false, false, false, false, CallPhase::talking},
        {{connecting}, true, false, false, false, CallPhase::netLost},
        {{connecting}, false, false, true, false, CallPhase::reaching},
        {{}, false, true, true, false, CallPhase::ringing},
        {{}, true, false, true, false, CallPhase::ringing},
        {{}, true, false, true, true, CallPhase::recovering},
        {{connecting, {CS::failed, 1, false}}, true, false, true, false, CallPhase::recovering},
        {{{CS::disconnected, 0, true}}, true, false, true, false, CallPhase::recovering},
        {{connecting}, true, false, true, true, CallPhase::connecting},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallPhaseRules::compute(c.peers, c.acked, c.talk, c.socket, c.recoveringPeer), c.expected)
            << rawValue(c.expected).toStdString();

    // The flag changes the wording of the same phase: true speaks of sending a call, false of
    // joining one.
    EXPECT_EQ(CallPhaseRules::text(CallPhase::reaching, true), QStringLiteral("Отправляем вызов…"));
    EXPECT_EQ(CallPhaseRules::text(CallPhase::reaching, false), QStringLiteral("Подключаемся к звонку…"));
    EXPECT_EQ(CallPhaseRules::text(CallPhase::netLost, true), QStringLiteral("Связь потеряна, восстанавливаем…"));
}

TEST(CallPhaseRulesTests, TroubleCause)
{
    // Times are given as seconds before now, and an empty value means that the event has not
    // happened.
    struct Case {
        std::optional<NetKind> kind;
        std::optional<double> noneFor, switchedAgo;
        bool socket;
        std::optional<double> troubleFor;
        NetTroubleCause expected;
    };
    const auto opt = [](double s) { return std::optional<double>(s); };
    // Limits are inclusive: no network counts from 3 s, a switch up to 12 s, and a missing server
    // from 3 s of trouble. At 12.5 s after a switch the next rules apply, so an open socket gives
    // media and a closed one noServer. An unknown or other kind of network gives unknown even
    // after 10 s.
    const Case cases[] = {
        {NetKind::none, opt(3), {}, false, {}, NetTroubleCause::noNetwork},
        {NetKind::none, opt(2.9), {}, false, opt(5), NetTroubleCause::unknown},
        {std::nullopt, opt(10), {}, false, {}, NetTroubleCause::unknown},
        {NetKind::wifi, {}, opt(12), false, opt(5), NetTroubleCause::switchingNetwork},
        {NetKind::wifi, {}, opt(12.5), false, opt(3), NetTroubleCause::noServer},
        {NetKind::wifi, {}, opt(13), true, opt(3), NetTroubleCause::media},
        {NetKind::mobile, {}, {}, true, {}, NetTroubleCause::media},
        {NetKind::vpn, {}, {}, false, opt(3), NetTroubleCause::noServer},
        {NetKind::mobile, {}, {}, false, opt(2.9), NetTroubleCause::unknown},
        {NetKind::other, {}, {}, false, opt(10), NetTroubleCause::unknown},
        {std::nullopt, {}, {}, false, opt(10), NetTroubleCause::unknown},
    };
    for (const Case& c : cases) {
        // Turns seconds into a date and keeps an empty value empty, since ago(0) would mean that
        // it happened just now.
        const auto at = [](std::optional<double> s) { return s ? std::optional<Date>(ago(*s)) : std::nullopt; };
        EXPECT_EQ(CallPhaseRules::troubleCause(c.kind, at(c.noneFor), at(c.switchedAgo), c.socket, at(c.troubleFor), now),
                  c.expected)
            << rawValue(c.expected).toStdString();
    }
}

TEST(CallPhaseRulesTests, PacingAndAcknowledgement)
{
    EXPECT_EQ(CallPhaseRules::phaseChangeDelay(std::nullopt, now), std::nullopt);
    // A phase stays for at least 1 s: after 0.25 s the wait is 0.75 s, and at exactly 1 s there is
    // none, which is nullopt and not zero.
    EXPECT_DOUBLE_EQ(*CallPhaseRules::phaseChangeDelay(ago(0.25), now), 0.75);
    EXPECT_EQ(CallPhaseRules::phaseChangeDelay(ago(1), now), std::nullopt);
    // A last change 2 s ahead of now, as after a clock set back, gives a wait longer than the
    // usual second.
    EXPECT_GT(*CallPhaseRules::phaseChangeDelay(ago(-2), now), 1.0);

    // Nothing expires while the first argument is false. When the second is true as well,
    // noNetwork still expires and noServer does not.
    EXPECT_FALSE(CallAckRules::shouldExpire(false, false, NetTroubleCause::noNetwork));
    EXPECT_TRUE(CallAckRules::shouldExpire(true, false, NetTroubleCause::media));
    EXPECT_TRUE(CallAckRules::shouldExpire(true, true, NetTroubleCause::noNetwork));
    EXPECT_FALSE(CallAckRules::shouldExpire(true, true, NetTroubleCause::noServer));

    // Exactly 10 s has passed the deadline and 9.99 s has not. Either flag, or a missing start,
    // keeps it from passing at any age.
    EXPECT_TRUE(CallAckRules::deadlinePassed(false, false, ago(10), now));
    EXPECT_FALSE(CallAckRules::deadlinePassed(false, false, ago(9.99), now));
    EXPECT_FALSE(CallAckRules::deadlinePassed(true, false, ago(30), now));
    EXPECT_FALSE(CallAckRules::deadlinePassed(false, true, ago(30), now));
    EXPECT_FALSE(CallAckRules::deadlinePassed(false, false, std::nullopt, now));

    // The flag picks between a call not sent and a failure to join, and the cause picks the reason
    // given.
    EXPECT_EQ(CallAckRules::deadlineText(true, NetTroubleCause::noNetwork),
              QStringLiteral("Вызов не отправлен: на компьютере нет интернета. Проверьте связь и попробуйте снова"));
    EXPECT_EQ(CallAckRules::deadlineText(false, NetTroubleCause::unknown),
              QStringLiteral("Не удалось подключиться к звонку: нет связи с нашим сервером. Попробуйте ещё раз"));
}

TEST(CallPhaseRulesTests, VideoLimits)
{
    EXPECT_FALSE(CallVideoLimits::shouldCap(1));
    EXPECT_TRUE(CallVideoLimits::shouldCap(2));
    // The factor is the width divided by 320: 1280 gives 4 and 480 gives 1.5. An unknown width,
    // NaN and zero fall back to 2, so no division result can be zero or NaN.
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(1280), 4.0);
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(480), 1.5);
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(std::nullopt), 2.0);
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(std::numeric_limits<double>::quiet_NaN()), 2.0);
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(0), 2.0);
    EXPECT_EQ(CallTiming::icePrefetchDelays, (std::array<double, 3>{0, 20, 120}));
}

// A capture within the group width takes the same factor as one of unknown width; an
// infinite width gives no infinite factor.
TEST(CallPhaseRulesTests, NarrowCapturesTakeTheFactorOfAnUnknownWidth)
{
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(320), 2.0);
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(240), 2.0);
    // The factor jumps here: 320 gives 2, but half a pixel more is divided as usual and gives
    // about 1.0016.
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(320.5), 320.5 / 320);
    EXPECT_DOUBLE_EQ(CallVideoLimits::scaleDown(std::numeric_limits<double>::infinity()), 2.0);
}

} // namespace
