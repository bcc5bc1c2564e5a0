/*
 * Checks the limits and the timing of chat animations by running tables of inputs against static
 * functions. The timing tests build on one another: a delay is first brought into range, a loop
 * count becomes a number of plays or none for endless, and the frame lookup takes both. The last
 * test covers the switches that decide whether to animate at all.
 */
#include "Media/ChatAnimation116.h"

#include <gtest/gtest.h>

#include <limits>

namespace qelt {

TEST(ChatAnimation116, ValidWithinEveryLimitAndAboveZero)
{
    struct Row { qint64 w, h, frames, bytes; bool want; };
    // The bounds are inclusive: 2048 a side, 120 frames, 8'388'608 bytes (8 MiB). Each refused row
    // breaks one bound only, so a failure names its cause.
    const Row rows[] = {
        {2048, 2048, 120, 8'388'608, true}, {1, 1, 1, 1, true},
        {2049, 10, 1, 100, false}, {10, 2049, 1, 100, false}, {10, 10, 121, 100, false},
        {10, 10, 1, 8'388'609, false}, {0, 10, 1, 100, false}, {10, 0, 1, 100, false},
        {10, 10, 0, 100, false}, {10, 10, 1, 0, false}, {-1, 10, 1, 100, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ChatAnimation116::valid(r.w, r.h, r.frames, r.bytes), r.want) << r.w << " " << r.h << " " << r.frames << " " << r.bytes;
}

TEST(ChatAnimation116, DelayAndRepetitions)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Delay { std::optional<double> in; double want; };
    // Below 0.02 falls back to 0.1, while 12.5 is cut to 10. Infinity gives 0.1 and not 10, so it
    // must be caught before the cap.
    for (const Delay& d : {Delay{std::nullopt, 0.1}, {0.019, 0.1}, {-1.0, 0.1}, {inf, 0.1}, {nan, 0.1}, {0.0, 0.1},
                           {0.02, 0.02}, {0.5, 0.5}, {12.5, 10}})
        EXPECT_EQ(ChatAnimation116::delay(d.in), d.want) << d.in.value_or(-99);
    struct Loop { std::optional<qint64> in; std::optional<qint64> want; };
    // The input counts repeats after the first play, so 1 means 2 plays; 0 means endless, and the
    // result stops at 65536.
    for (const Loop& l : {Loop{std::nullopt, 1}, {-3, 1}, {0, std::nullopt}, {1, 2}, {65535, 65536}, {100000, 65536}})
        EXPECT_EQ(ChatAnimation116::repetitions(l.in), l.want) << l.in.value_or(-99);
}

TEST(ChatAnimation116, FrameAtATime)
{
    const QList<double> two{0.1, 0.1};
    struct Row { double at; QList<double> delays; std::optional<qint64> plays; qsizetype want; };
    // Endless play wraps: 0.25 in a cycle of 0.2 is 0.05, frame 0.
    const Row rows[] = {
        {0.05, two, std::nullopt, 0},
        {0.1, two, std::nullopt, 1}, // a boundary belongs to the next frame
        {0.25, two, std::nullopt, 0},
        {0.2, two, 1, 1},
        {7.0, two, 1, 1}, // rests on the last frame
        {0.25, two, 2, 0},
        {0.15, {0.0, 0.01}, std::nullopt, 1}, // both count as 0.1
        {0.0, two, std::nullopt, 0},
        {-1.0, two, std::nullopt, 0},
        {std::numeric_limits<double>::infinity(), two, std::nullopt, 0},
        {std::numeric_limits<double>::quiet_NaN(), two, std::nullopt, 0},
        {1.0, {}, std::nullopt, 0},
        {0.35, {0.1, 0.2, 0.3}, std::nullopt, 2},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ChatAnimation116::frame(r.at, r.delays, r.plays), r.want) << r.at;
}

TEST(ChatAnimation116, AnimatesOnlyWhenEverythingAllows)
{
    // The first two flags must be true and the rest false.
    EXPECT_TRUE(ChatAnimation116::mayAnimate(true, true, false, false, false));
    EXPECT_FALSE(ChatAnimation116::mayAnimate(false, true, false, false, false));
    EXPECT_FALSE(ChatAnimation116::mayAnimate(true, false, false, false, false));
    EXPECT_FALSE(ChatAnimation116::mayAnimate(true, true, true, false, false));
    EXPECT_FALSE(ChatAnimation116::mayAnimate(true, true, false, true, false));
    EXPECT_FALSE(ChatAnimation116::mayAnimate(true, true, false, false, true));
}

} // namespace qelt
