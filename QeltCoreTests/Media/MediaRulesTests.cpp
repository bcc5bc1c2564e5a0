/*
 * Checks the rules for sending a video, each through a table of inputs and expected answers: what
 * bit rate to encode at, what size to encode to, and whether a file needs encoding at all. The
 * three rules are called separately as plain functions.
 */
#include "Media/MediaRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;
using namespace qelt::MediaRules;

TEST(MediaRules, BitRateFollowsPixelsAndRateWithinItsBounds)
{
    // 720p with no frame rate gives 2,000,000, the same as at 30. A quarter of the pixels gives
    // 500,000 and half the rate 1,000,000. 1080p has 2.25 times the pixels, so 4,500,000, and its
    // 60 fps adds nothing. A NaN or negative rate counts as unknown; 300,000 is the floor, even
    // for 0x0.
    const struct {
        qint64 w, h;
        std::optional<double> fps;
        qint64 rate;
    } cases[] = {
        {1280, 720, std::nullopt, 2'000'000}, {640, 360, 30, 500'000},      {320, 180, std::nullopt, 300'000},
        {1920, 1080, 60, 4'500'000},          {1280, 720, 15, 1'000'000},   {0, 0, std::nullopt, 300'000},
        {1280, 720, std::nan(""), 2'000'000}, {1280, 720, -5, 2'000'000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(videoBitrate(c.w, c.h, c.fps), c.rate) << c.w << "x" << c.h;
}

TEST(MediaRules, OutputSizeFitsTheShortSideWithEvenSidesNeverEnlarged)
{
    // Odd results go to an even side, so 1x1 becomes 2x2 and 641x359 becomes 642x360, the one way
    // a side may grow. A negative side counts as 0.
    const struct {
        qint64 w, h;
        int side;
        std::pair<qint64, qint64> out;
    } cases[] = {
        {1920, 1080, 720, {1280, 720}}, {1080, 1920, 720, {720, 1280}}, {1281, 721, 720, {1280, 720}},
        {1920, 1080, 360, {640, 360}},  {1, 1, 720, {2, 2}},            {641, 359, 720, {642, 360}},
        {-3, 10, 720, {0, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(videoOutputSize(c.w, c.h, c.side), c.out) << c.w << "x" << c.h;
}

TEST(MediaRules, AVideoNeedsWorkOverTheLimitOrWhenNotAlreadyFitForSending)
{
    // 10,000,000 bytes over 60 s is about 1.3 Mbit/s; the first row's 30,000,000 bytes make 4
    // Mbit/s, too much for 720p though still under the limit.
    VideoInfo fit{10'000'000, 1280, 720, 30, 60'000, true, true};
    const qint64 limit = 50'000'000;
    EXPECT_FALSE(needsCompression(fit, limit));
    const struct {
        const char* what;
        std::function<void(VideoInfo&)> change;
        bool needs;
    } cases[] = {
        {"bit rate above the budget", [](VideoInfo& i) { i.sizeBytes = 30'000'000; }, true},
        {"60 fps", [](VideoInfo& i) { i.fps = 60; }, true},
        {"size unknown", [](VideoInfo& i) { i.sizeBytes.reset(); i.isH264 = false; }, false},
        {"1080 lines", [](VideoInfo& i) { i.width = 1920; i.height = 1080; }, true},
        {"over the limit", [](VideoInfo& i) { i.sizeBytes = limit + 1; }, true},
        {"not H.264", [](VideoInfo& i) { i.isH264 = false; }, true},
        {"not MP4", [](VideoInfo& i) { i.isMP4 = false; }, true},
        {"no duration", [](VideoInfo& i) { i.durationMs.reset(); }, true},
        {"31 fps", [](VideoInfo& i) { i.fps = 31; }, false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row, so that one change never carries over into the next.
        VideoInfo info = fit;
        c.change(info);
        EXPECT_EQ(needsCompression(info, limit), c.needs) << c.what;
    }
}
