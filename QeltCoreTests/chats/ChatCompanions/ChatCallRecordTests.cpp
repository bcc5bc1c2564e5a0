/*
 * Pins down how a call record is read from loosely typed JSON, how it is worded for each side of
 * the call, and which red marks a failed status or a missed call on a given background. Reading
 * never fails here: data of the wrong shape falls back to a record that is not missed, has no
 * video and lasts 0 seconds. The colour tests walk the candidates in order with a lower contrast
 * demand for failed than for missedCall, which is why the two can differ on one background.
 */
#include "ChatCompanions/ChatCallRecord.h"
#include "ChatCompanions/ChatStatusColors.h"

#include "RulesTestSupport.h"

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::rules;

namespace qelt {
// GoogleTest finds PrintTo through the namespace of its argument, so these overloads must stay in
// qelt for failures to show fields instead of raw bytes.
void PrintTo(const ChatCallRecord& r, std::ostream* os)
{
    *os << "{missed " << r.missed << ", video " << r.video << ", " << r.durationSec << " s}";
}
void PrintTo(const RGBAColor& c, std::ostream* os) { *os << "{" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << "}"; }
} // namespace qelt

TEST(ChatCallRecord, ReadFromTheCallData)
{
    struct Case { const char* json; ChatCallRecord expected; };
    // The status must be exactly "missed", so "Missed" does not count, while the video text is
    // read without regard to case. Numbers may come as text, and fractions are cut off: 61.9 gives
    // 61. A record wrapped in an array is not unwrapped.
    const Case cases[] = {
        {R"({"status": "missed", "video": 1, "durationSec": "42"})", {true, true, 42}},
        {R"({"status": "Missed", "video": "TRUE", "durationSec": 61.9})", {false, true, 61}},
        {R"({"status": "ended", "video": false, "durationSec": "long"})", {false, false, 0}},
        {R"({"video": "1"})", {false, true, 0}},
        {R"({"video": 0, "durationSec": null})", {false, false, 0}},
        {R"({})", {false, false, 0}},
        {R"(null)", {false, false, 0}},
        {R"("missed")", {false, false, 0}},
        {R"([{"status": "missed"}])", {false, false, 0}},
        {R"(7)", {false, false, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatCallRecord::fromJSON(json(c.json)), c.expected) << c.json;
    EXPECT_EQ(ChatCallRecord::fromJSON(std::nullopt), (ChatCallRecord{false, false, 0}));
}

TEST(ChatCallRecord, Wording)
{
    using Icon = ChatCallRecord::Icon;
    struct Case {
        ChatCallRecord record;
        bool mine, canCall;
        const char16_t* title;
        const char16_t* subtitle;
        Icon icon;
        bool alert;
    };
    // The same missed call reads differently by side: the one who was called gets the alert and,
    // if calling is possible, the hint to call back, while the caller sees "Нет ответа" without an
    // alert. The video icon takes precedence over the direction. A length of 125 seconds shows as
    // 2 minutes.
    const Case cases[] = {
        {{true, false, 0}, false, true, u"Пропущенный аудиозвонок", u"Нажмите, чтобы перезвонить", Icon::incoming, true},
        {{true, true, 0}, false, false, u"Пропущенный видеозвонок", u"", Icon::video, true},
        {{true, false, 0}, true, true, u"Аудиозвонок", u"Нет ответа", Icon::outgoing, false},
        {{true, true, 0}, true, true, u"Видеозвонок", u"Нет ответа", Icon::video, false},
        {{false, false, 125}, true, true, u"Аудиозвонок", u"2 мин.", Icon::outgoing, false},
        {{false, false, 0}, false, true, u"Аудиозвонок", u"Звонок", Icon::incoming, false},
        {{false, true, 45}, false, false, u"Видеозвонок", u"45 сек.", Icon::video, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.title).toStdString());
        EXPECT_EQ(c.record.title(c.mine), QString::fromUtf16(c.title));
        EXPECT_EQ(c.record.subtitle(c.mine, c.canCall), QString::fromUtf16(c.subtitle));
        EXPECT_EQ(c.record.icon(c.mine), c.icon);
        EXPECT_EQ(c.record.alert(c.mine), c.alert);
    }
}

TEST(ChatCallRecord, ShortDuration)
{
    struct Case { qint64 seconds; const char16_t* expected; };
    // Units are cut off, not rounded: 119 seconds is still 1 minute, and 3725 seconds is 1 hour 2
    // minutes with the last 5 seconds dropped. Hours do not turn into days, so 90000 seconds is 25
    // hours. Zero and negative lengths get the plain word.
    const Case cases[] = {
        {-5, u"Звонок"}, {0, u"Звонок"}, {1, u"1 сек."}, {45, u"45 сек."}, {59, u"59 сек."},
        {60, u"1 мин."}, {119, u"1 мин."}, {3599, u"59 мин."}, {3600, u"1 ч 0 мин."},
        {3725, u"1 ч 2 мин."}, {90000, u"25 ч 0 мин."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatCallRecord::shortDuration(c.seconds), QString::fromUtf16(c.expected)) << c.seconds;
}

TEST(ChatStatusColors, PicksTheFirstReadableRed)
{
    const RGBAColor white{1, 1, 1, 1};
    const RGBAColor black{0, 0, 0, 1};
    const RGBAColor grey = RGBAColor::fromARGB(0xFF808080);
    const RGBAColor light = RGBAColor::fromARGB(0xFFFF5252);
    const RGBAColor mid = RGBAColor::fromARGB(0xFFC62828);
    const RGBAColor dark = RGBAColor::fromARGB(0xFF8E0000);

    // On white the first red, at 3.19, is enough for a failed status but falls short of the 4.5
    // wanted for a missed call, which moves on to the next one at 5.62.
    EXPECT_EQ(ChatStatusColors::failed(white), light);
    EXPECT_NEAR(light.contrastRatio(white), 3.19, 0.01);
    EXPECT_EQ(ChatStatusColors::missedCall(white), mid);
    EXPECT_NEAR(mid.contrastRatio(white), 5.62, 0.01);

    EXPECT_EQ(ChatStatusColors::failed(black), light);
    EXPECT_EQ(ChatStatusColors::missedCall(black), light);
    EXPECT_NEAR(light.contrastRatio(black), 6.58, 0.01);

    // Nothing reaches the minimum on mid grey: the most contrasting candidate wins.
    EXPECT_EQ(ChatStatusColors::failed(grey), dark);
    EXPECT_EQ(ChatStatusColors::missedCall(grey), dark);
    EXPECT_NEAR(dark.contrastRatio(grey), 2.47, 0.01);
}

TEST(ChatStatusColors, BackgroundAlphaTakesNoPart)
{
    // Fully transparent white must give the same reds as opaque white in the test above.
    const RGBAColor clearWhite{1, 1, 1, 0};
    EXPECT_EQ(ChatStatusColors::failed(clearWhite), RGBAColor::fromARGB(0xFFFF5252));
    EXPECT_EQ(ChatStatusColors::missedCall(clearWhite), RGBAColor::fromARGB(0xFFC62828));
}

TEST(ChatStatusColors, TheLastCandidateServesMissedCallsOnDarkGrey)
{
    // On a dark grey only the pale red reaches the contrast of 4.5, while the first
    // candidate is enough for a failed status.
    const RGBAColor background = RGBAColor::fromARGB(0xFF383838);
    // The first red reaches only about 3.7 on this background and the pale one about 5.1, so
    // stopping the search early would leave a missed call hard to read.
    const RGBAColor pale = RGBAColor::fromARGB(0xFFFF8A80);
    EXPECT_GE(pale.contrastRatio(background), 4.5);
    EXPECT_LT(RGBAColor::fromARGB(0xFFFF5252).contrastRatio(background), 4.5);
    EXPECT_EQ(ChatStatusColors::missedCall(background), pale);
    EXPECT_EQ(ChatStatusColors::failed(background), RGBAColor::fromARGB(0xFFFF5252));
}
