/*
 * Pins down the arithmetic and decisions for sending photos and videos: scaled sizes, bit rates,
 * frame rates, formats and whether a video must be compressed. Many of the tests run a table of
 * inputs through one function and name the failing row. The rules lean on one another: an unusable
 * frame rate counts as 30, the video bit rate grows with pixels and frame rate, and a video is
 * held against a budget built on the bit rate for its frame. Expected values are exact, so a
 * change in rounding shows up here.
 */
#include "Media/MediaRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qelt {

using Size = std::pair<qint64, qint64>;

TEST(MediaRules, FitLongSideScalesTheLongerSideDownOnly)
{
    struct Row { qint64 w, h, max; Size want; };
    // The shorter side follows in proportion, as in 3024 * 3840 / 4032 = 2880, and a positive side
    // stays at least 1. Negative sides become 0, and a maximum of 0 leaves the size as it is.
    const Row rows[] = {
        {4000, 3000, 1600, {1600, 1200}},
        {3000, 4000, 1600, {1200, 1600}},
        {4032, 3024, 3840, {3840, 2880}},
        {1600, 1200, 1600, {1600, 1200}},
        {5, 5, 1600, {5, 5}},
        {1000, 1, 100, {100, 1}},       // never 0
        {1, 1000, 100, {1, 100}},
        {0, 500, 1600, {0, 500}},
        {-3, 500, 1600, {0, 500}},
        {500, 500, 0, {500, 500}},
        {2000, 2000, 1000, {1000, 1000}}, // square counts as wide
        {3, 2, 2, {2, 1}},              // 1.333 rounds to 1
        {5, 4, 2, {2, 2}},              // 1.6 rounds to 2
        {6, 5, 4, {4, 3}},              // 3.333
        {4, 3, 2, {2, 2}},              // 1.5: halves away from zero
    };
    for (const Row& r : rows)
        EXPECT_EQ(MediaRules::fitLongSide(r.w, r.h, r.max), r.want) << r.w << "x" << r.h << " at " << r.max;
}

TEST(MediaRules, GIFIsKnownByItsFirstFourBytes)
{
    // The length is given because the data holds a zero byte, at which a plain C string would end.
    EXPECT_TRUE(MediaRules::isGIF(QByteArray("GIF89a\x01\x00", 8)));
    EXPECT_TRUE(MediaRules::isGIF("GIF87a"));
    EXPECT_TRUE(MediaRules::isGIF("GIF8"));
    EXPECT_FALSE(MediaRules::isGIF("GIF"));
    EXPECT_FALSE(MediaRules::isGIF(QByteArray()));
    EXPECT_FALSE(MediaRules::isGIF(QByteArray("\x89PNG\r\n\x1a\n", 8)));
}

TEST(MediaRules, BubbleRatioIsClampedAndNeedsBothSides)
{
    // 1000 / 100 is 10 and is cut to 2.5; 100 / 1000 is 0.1 and is raised to 0.5.
    EXPECT_EQ(MediaRules::bubbleRatio(1000, 100), 2.5);
    EXPECT_EQ(MediaRules::bubbleRatio(100, 1000), 0.5);
    EXPECT_EQ(MediaRules::bubbleRatio(300, 200), 1.5);
    // An unknown, zero or negative side gives no ratio at all instead of a clamped one, so missing
    // data can be told from an extreme shape.
    EXPECT_EQ(MediaRules::bubbleRatio(300, std::nullopt), std::nullopt);
    EXPECT_EQ(MediaRules::bubbleRatio(300, 0), std::nullopt);
    EXPECT_EQ(MediaRules::bubbleRatio(-1, 200), std::nullopt);
}

TEST(MediaRules, FrameRateRules)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An unusable rate becomes 30 and is no reason to drop frames. Dropping starts somewhere above
    // 31 and no later than 31.5, so a video at 30.5 keeps its frames although its effective rate
    // is 30.
    struct Row { std::optional<double> fps; double effective; bool drop; };
    const Row rows[] = {
        {std::nullopt, 30, false}, {0.0, 30, false}, {-5.0, 30, false}, {inf, 30, false}, {nan, 30, false},
        {24.0, 24, false}, {30.5, 30, false}, {31.0, 30, false}, {31.5, 30, true}, {60.0, 30, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MediaRules::effectiveFPS(r.fps), r.effective) << r.fps.value_or(-1);
        EXPECT_EQ(MediaRules::shouldDropFrames(r.fps), r.drop) << r.fps.value_or(-1);
    }
}

TEST(MediaRules, VideoBitrateFollowsPixelsAndRateWithinBounds)
{
    struct Row { qint64 w, h; std::optional<double> fps; qint64 want; };
    // The base is 2,000,000 for 1280 by 720 at 30 fps. 640 by 360 has a quarter of the pixels and
    // gets 500,000; 320 by 180 would get 125,000 and is raised to 300,000. In the last row the
    // product of the sides does not fit in 64 bits, and the result must still be the upper bound.
    const Row rows[] = {
        {1280, 720, std::nullopt, 2'000'000},
        {640, 360, 30.0, 500'000},
        {320, 180, std::nullopt, 300'000},
        {1920, 1080, 60.0, 4'500'000},
        {1280, 720, 15.0, 1'000'000},
        {0, 0, std::nullopt, 300'000},
        {1000, 1000, 30.0, 2'170'138}, // truncated, not rounded
        {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max(), 30.0, 4'500'000},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MediaRules::videoBitrate(r.w, r.h, r.fps), r.want) << r.w << "x" << r.h;
}

TEST(MediaRules, VideoOutputSizeIsEvenAndNeverEnlarged)
{
    struct Row { qint64 w, h, shortSide; Size want; };
    // The short side is brought down to the limit and both sides are made even: 1281 by 721 scales
    // to about 1279.2 by 720 and becomes 1280 by 720. A frame below the limit is not scaled, but
    // its odd sides still go up by one, 641 by 359 to 642 by 360. A side of 0 or less gives 0, not
    // 2.
    const Row rows[] = {
        {1920, 1080, 720, {1280, 720}},
        {1080, 1920, 720, {720, 1280}},
        {1281, 721, 720, {1280, 720}},
        {1920, 1080, 360, {640, 360}},
        {1, 1, 720, {2, 2}},
        {641, 359, 720, {642, 360}},
        {0, 500, 720, {0, 500}},
        {-4, -2, 720, {0, 0}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MediaRules::videoOutputSize(r.w, r.h, r.shortSide), r.want) << r.w << "x" << r.h;
}

TEST(MediaRules, TotalBitrate)
{
    // 80,000,000 bits over 60 s are 1,333,333.33 bits per second, and the fraction is dropped.
    EXPECT_EQ(MediaRules::totalBitrate(10'000'000, 60'000), 1'333'333);
    // Without a usable duration the rate is the largest number there is, so a comparison with a
    // budget finds it too high.
    EXPECT_EQ(MediaRules::totalBitrate(1, 0), std::numeric_limits<qint64>::max());
    EXPECT_EQ(MediaRules::totalBitrate(1, -5), std::numeric_limits<qint64>::max());
}

TEST(MediaRules, NeedsCompressionDecidesInOrder)
{
    // A constant integer can be read inside the lambdas without a capture; with a capture they
    // would no longer convert to the plain function pointer that the helper below takes.
    const qint64 limit = 50'000'000;
    // The other rows change a copy of this passing video, so a yes points at the changed property.
    // Its own rate is 1,333,333 bits per second, under the budget of 2,410,400.
    const MediaRules::VideoInfo ok{10'000'000, 1280, 720, 30.0, 60'000, true, true};
    struct Row { const char* name; MediaRules::VideoInfo info; bool want; };
    using V = MediaRules::VideoInfo;
    const auto with = [&](void (*change)(V&)) {
        V v = ok;
        change(v);
        return v;
    };
    // The row over the byte limit also gets a duration of 600,000 s, which brings its rate down to
    // about 667 bits per second, so the size alone decides. At the budget, 18,078,000 * 8 / 60 is
    // exactly 2,410,400; 8 bytes more add 64 bits over 60 s, just enough to pass 2,410,401.
    const Row rows[] = {
        {"within every rule", ok, false},
        {"4 Mbit/s is above 2,410,400", with([](V& v) { v.sizeBytes = 30'000'000; }), true},
        {"60 fps", with([](V& v) { v.fps = 60.0; }), true},
        {"over the byte limit", with([](V& v) { v.sizeBytes = limit + 1; v.durationMs = 600'000'000; }), true},
        {"1080p frame", with([](V& v) { v.width = 1920; v.height = 1080; }), true},
        {"no duration", with([](V& v) { v.durationMs = std::nullopt; }), true},
        {"zero duration", with([](V& v) { v.durationMs = 0; }), true},
        {"zero width", with([](V& v) { v.width = 0; }), true},
        {"not H.264", with([](V& v) { v.isH264 = false; }), true},
        {"not MP4", with([](V& v) { v.isMP4 = false; }), true},
        {"unknown size", with([](V& v) { v.sizeBytes = std::nullopt; }), false},
        // An unknown size answers no at once, whatever else the file is.
        {"unknown size, HEVC", with([](V& v) { v.sizeBytes = std::nullopt; v.isH264 = false; }), false},
        {"unknown size, QuickTime", with([](V& v) { v.sizeBytes = std::nullopt; v.isMP4 = false; }), false},
        {"unknown size, 1080p", with([](V& v) { v.sizeBytes = std::nullopt; v.width = 1920; v.height = 1080; }), false},
        // 2,000,000 + 96,000 times 1.15 is 2,410,400 bits per second: equal is not above.
        {"exactly at the budget", with([](V& v) { v.sizeBytes = 18'078'000; }), false},
        {"just above the budget", with([](V& v) { v.sizeBytes = 18'078'008; }), true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MediaRules::needsCompression(r.info, limit), r.want) << r.name;
}

TEST(MediaRules, FormatsAndQualities)
{
    using F = MediaRules::PhotoFormat;
    EXPECT_EQ(MediaRules::photoFormat(true, true), F::webp);
    EXPECT_EQ(MediaRules::photoFormat(true, false), F::png);
    EXPECT_EQ(MediaRules::photoFormat(false, false), F::jpeg);
    EXPECT_EQ(MediaRules::photoQuality(F::webp, false), 0.8);
    EXPECT_EQ(MediaRules::photoQuality(F::jpeg, false), 0.75);
    EXPECT_EQ(MediaRules::photoQuality(F::png, false), 0.75);
    EXPECT_EQ(MediaRules::photoQuality(F::png, true), 0.9);
    EXPECT_EQ(fileExtension(F::jpeg), "jpg");
    EXPECT_EQ(mimeType(F::jpeg), "image/jpeg");
    EXPECT_EQ(mimeType(F::webp), "image/webp");
    EXPECT_EQ(fromRawValue<F>(u"png"), F::png);
    // The lookup goes by the raw value and not by the file extension, so "jpg" is unknown although
    // it is the extension of jpeg.
    EXPECT_EQ(fromRawValue<F>(u"jpg"), std::nullopt);
    EXPECT_EQ(fromRawValue<MediaRules::VideoQuality>(u"low"), MediaRules::VideoQuality::low);
    // The order counts: the pass at 720 comes before the smaller one at 360.
    EXPECT_EQ(shortSide(MediaRules::videoPasses[0]), 720);
    EXPECT_EQ(shortSide(MediaRules::videoPasses[1]), 360);
}

TEST(MediaRules, BitRateFollowsPixelsAndRateWithinItsBounds)
{
    // A rate of NaN or -5 counts as 30, so both rows get the same 2,000,000 as an unknown rate.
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
        EXPECT_EQ(MediaRules::videoBitrate(c.w, c.h, c.fps), c.rate) << c.w << "x" << c.h;
}

TEST(MediaRules, OutputSizeFitsTheShortSideWithEvenSidesNeverEnlarged)
{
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
        EXPECT_EQ(MediaRules::videoOutputSize(c.w, c.h, c.side), c.out) << c.w << "x" << c.h;
}

TEST(MediaRules, AVideoNeedsWorkOverTheLimitOrWhenNotAlreadyFitForSending)
{
    MediaRules::VideoInfo fit{10'000'000, 1280, 720, 30, 60'000, true, true};
    const qint64 limit = 50'000'000;
    EXPECT_FALSE(MediaRules::needsCompression(fit, limit));
    // 31 fps lies within the tolerance that shouldDropFrames allows as well, so it needs no work,
    // while 60 fps does.
    const struct {
        const char* what;
        std::function<void(MediaRules::VideoInfo&)> change;
        bool needs;
    } cases[] = {
        {"bit rate above the budget", [](MediaRules::VideoInfo& i) { i.sizeBytes = 30'000'000; }, true},
        {"60 fps", [](MediaRules::VideoInfo& i) { i.fps = 60; }, true},
        // An unknown size answers no before any other test.
        {"size unknown, not H.264", [](MediaRules::VideoInfo& i) { i.sizeBytes.reset(); i.isH264 = false; }, false},
        {"size unknown, fit", [](MediaRules::VideoInfo& i) { i.sizeBytes.reset(); }, false},
        {"1080 lines", [](MediaRules::VideoInfo& i) { i.width = 1920; i.height = 1080; }, true},
        {"over the limit", [](MediaRules::VideoInfo& i) { i.sizeBytes = limit + 1; }, true},
        {"not H.264", [](MediaRules::VideoInfo& i) { i.isH264 = false; }, true},
        {"not MP4", [](MediaRules::VideoInfo& i) { i.isMP4 = false; }, true},
        {"no duration", [](MediaRules::VideoInfo& i) { i.durationMs.reset(); }, true},
        {"31 fps", [](MediaRules::VideoInfo& i) { i.fps = 31; }, false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one change from leaking into the next.
        MediaRules::VideoInfo info = fit;
        c.change(info);
        EXPECT_EQ(MediaRules::needsCompression(info, limit), c.needs) << c.what;
    }
}

} // namespace qelt
