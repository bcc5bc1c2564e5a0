/*
 * Checks what CallReturnBarState::make derives from one Input: whether the bar is visible, its
 * title, its detail line and its hold and microphone flags. The tests start from running(), an
 * input that shows the bar, and change just the fields under test, so a failure points at those
 * fields. Times hang on the fixed now, and ago() places the call start relative to it, so the
 * clock texts do not depend on when the tests run.
 */
#include "CallScreen/CallReturnBarState.h"

#include "CallPorts/CallPhaseRules.h"

#include <gtest/gtest.h>

using namespace qelt;

namespace {

// Date is built from microseconds, so counts of seconds are multiplied by this first.
constexpr qint64 second = 1000000;
const Date now = Date::fromMicroseconds(1'700'000'000 * second);

// The flags not set here keep their defaults. The "running" row needs screenOpen and
// fullWindowShown to start out false, or the bar would be hidden.
CallReturnBarState::Input running()
{
    CallReturnBarState::Input input;
    input.active = true;
    input.roomId = QStringLiteral("room");
    input.title = QStringLiteral("Мама");
    input.phase = CallPhase::talking;
    input.now = now;
    return input;
}

// A negative count gives a moment after now: ago(-30) is 30 seconds ahead, which stands for a call
// start in the future.
Date ago(qint64 seconds)
{
    return Date::fromMicroseconds(now.microsecondsSinceEpoch - seconds * second);
}

} // namespace

TEST(CallReturnBarState, ShowsOnlyForARunningCallWithARoomAndNoScreen)
{
    struct Row {
        const char* name;
        // A plain function pointer takes the lambdas below because they capture nothing; one with
        // a capture would not compile.
        void (*change)(CallReturnBarState::Input&);
        bool visible;
    };
    // The room id is tested for being missing or empty without trimming, so two spaces still count
    // as a room.
    const Row rows[] = {
        {"running", [](CallReturnBarState::Input&) {}, true},
        {"spaces-only room", [](CallReturnBarState::Input& i) { i.roomId = QStringLiteral("  "); }, true},
        {"not active", [](CallReturnBarState::Input& i) { i.active = false; }, false},
        {"screen open", [](CallReturnBarState::Input& i) { i.screenOpen = true; }, false},
        {"full window", [](CallReturnBarState::Input& i) { i.fullWindowShown = true; }, false},
        {"empty room", [](CallReturnBarState::Input& i) { i.roomId = QString(); }, false},
        {"no room", [](CallReturnBarState::Input& i) { i.roomId.reset(); }, false},
    };
    for (const auto& row : rows) {
        auto input = running();
        row.change(input);
        EXPECT_EQ(CallReturnBarState::make(input).visible, row.visible) << row.name;
    }
}

TEST(CallReturnBarState, TitleIsTrimmedOrFallsBack)
{
    auto input = running();
    input.title = QStringLiteral("  Мама \n");
    EXPECT_EQ(CallReturnBarState::make(input).title, QStringLiteral("Мама"));
    // A byte order mark is no white space or line break: it stays.
    input.title = QStringLiteral("\uFEFFМама\u202F");
    // The narrow no-break space U+202F at the end is trimmed as white space, unlike the mark in
    // front.
    EXPECT_EQ(CallReturnBarState::make(input).title, QStringLiteral("\uFEFFМама"));
    // A title with nothing left after trimming gets the same fallback as a missing one.
    input.title = QStringLiteral(" \t ");
    EXPECT_EQ(CallReturnBarState::make(input).title, QStringLiteral("Звонок"));
    input.title.reset();
    EXPECT_EQ(CallReturnBarState::make(input).title, QStringLiteral("Звонок"));
}

TEST(CallReturnBarState, DetailShowsPhaseHoldOrClock)
{
    struct Row {
        CallPhase phase;
        bool initiator;
        bool held;
        // Seconds since the call started; nullopt leaves startedAt unset, so the detail has no
        // clock.
        std::optional<qint64> startedAgo;
        QString detail;
    };
    // Hold comes first, then the clock, then the phase text. A lost network after 3725 s therefore
    // shows 1:02:05 and not the loss message, while a hold after 75 s shows both the hold and
    // 01:15.
    const Row rows[] = {
        {CallPhase::reaching, true, false, std::nullopt, QStringLiteral("Отправляем вызов…")},
        {CallPhase::reaching, false, false, std::nullopt, QStringLiteral("Подключаемся к звонку…")},
        {CallPhase::ringing, true, false, std::nullopt, QStringLiteral("Вызов…")},
        {CallPhase::netLost, false, false, std::nullopt, QStringLiteral("Связь потеряна, восстанавливаем…")},
        {CallPhase::connecting, false, true, std::nullopt, QStringLiteral("На удержании")},
        {CallPhase::talking, false, true, 75, QStringLiteral("На удержании · 01:15")},
        {CallPhase::netLost, false, false, 3725, QStringLiteral("1:02:05")},
        {CallPhase::talking, false, false, 59, QStringLiteral("00:59")},
        {CallPhase::talking, false, false, 3600, QStringLiteral("1:00:00")},
        {CallPhase::talking, false, false, -30, QStringLiteral("00:00")},
    };
    for (const auto& row : rows) {
        auto input = running();
        input.phase = row.phase;
        input.initiator = row.initiator;
        input.held = row.held;
        if (row.startedAgo)
            input.startedAt = ago(*row.startedAgo);
        EXPECT_EQ(CallReturnBarState::make(input).detail, row.detail) << row.detail.toStdString();
    }
}

TEST(CallReturnBarState, MicrophoneIsOffOnlyUnderTheUsersOwnHold)
{
    // held without ownHold is a hold by the other side: the microphone button stays usable, even
    // though the user is muted.
    auto input = running();
    input.held = true;
    input.muted = true;
    const auto byPeer = CallReturnBarState::make(input);
    EXPECT_TRUE(byPeer.held);
    EXPECT_TRUE(byPeer.muted);
    EXPECT_TRUE(byPeer.microphoneEnabled);
    input.ownHold = true;
    EXPECT_FALSE(CallReturnBarState::make(input).microphoneEnabled);
}

// The running clock is the call clock: minutes padded, hours not.
TEST(CallReturnBarState, TheRunningClockPadsMinutesAndNotHours)
{
    // 3599 is the last second without an hours field. 36061 s is 10 h, 1 min and 1 s, and a start
    // 5 s ahead of now is shown as zero.
    const std::pair<qint64, const char*> rows[] = {
        {0, "00:00"}, {75, "01:15"}, {3599, "59:59"}, {3725, "1:02:05"}, {36000 + 61, "10:01:01"}, {-5, "00:00"}};
    for (const auto& [seconds, text] : rows) {
        auto input = running();
        input.startedAt = ago(seconds);
        EXPECT_EQ(CallReturnBarState::make(input).detail, QString::fromUtf8(text)) << seconds;
    }
}
