/*
 * Exercises a decoder for animated GIFs and PNG stickers through bytes built in memory: timing,
 * loop counts, scaling, size limits, cancellation and reading from disk. The local helpers build
 * those bytes and turn a thrown decoder error into an optional failure code, so a table can mix
 * inputs that must pass with inputs that must fail. An empty optional therefore means the decode
 * went through.
 */
#include "Media/ChatGIFDecoder116.h"

#include "GIFFixture.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <system_error>

using namespace qelt;
using namespace qelt::test;
using Failure = ChatGIFDecoder116::Failure;

namespace {

// Catches the decoder's own Error only. A CancellationError or std::system_error passes through,
// so tests that expect those use EXPECT_THROW directly.
std::optional<Failure> failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ChatGIFDecoder116::Error& error) {
        return error.failure;
    }
    return std::nullopt;
}

std::optional<Failure> decodeFailure(const QByteArray& data, bool sticker = false)
{
    return failureOf([&] { ChatGIFDecoder116::decode(data, sticker); });
}

// Neighbouring frames get different palette indices because the index cycles 0, 1, 2, 3. The delay
// of 10 centiseconds is 100 ms.
QList<GIFFrame> frames(int count, int side = 1)
{
    QList<GIFFrame> list;
    for (int i = 0; i < count; ++i)
        list.append(GIFFrame{side, side, 10, quint8(i % 4)});
    return list;
}

QByteArray png(int width = 3, int height = 2)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to infer it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// An animation control chunk right after the header chunk, as an animated PNG has.
QByteArray animatedPNG(int frameCount)
{
    QByteArray bytes = png();
    // The explicit length keeps the leading zero bytes, which would otherwise end the string. The
    // literal is split because "\x08ac" would read as one longer hex escape.
    QByteArray chunk("\x00\x00\x00\x08" "acTL", 8);
    // Frame count, then play count, each big-endian: a count of 2 becomes 00 00 00 02. Together
    // they fill the 8 data bytes the chunk declares.
    for (const quint32 value : {quint32(frameCount), quint32(0)})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char((value >> shift) & 0xFF));
    chunk.append("\x00\x00\x00\x00", 4); // CRC, not checked by the scan
    // Skips the 8-byte signature and the 25-byte header chunk: 4 length, 4 type, 13 data and 4
    // CRC.
    bytes.insert(8 + 25, chunk);
    return bytes;
}

} // namespace

TEST(ChatGIFDecoder116, DecodesFramesDelaysAndRepetitions)
{
    QList<GIFFrame> list = frames(3, 4);
    list[0].delayCentiseconds = 0;
    list[1].delayCentiseconds = 2;
    list[2].delayCentiseconds = 1250;
    const auto decoded = ChatGIFDecoder116::decode(gif(4, 4, list, 1), false);
    ASSERT_EQ(decoded.frames.size(), 3);
    // Zero falls back to 0.1 s, 2 centiseconds stay 0.02 s, and 12.5 s is capped at 10 s.
    EXPECT_EQ(decoded.delays, (QList<double>{0.1, 0.02, 10.0}));
    // The stored loop count says how often to repeat after the first pass, so 1 means two plays.
    EXPECT_EQ(decoded.repetitions, 2);
    EXPECT_EQ(decoded.width, 4);
    EXPECT_EQ(decoded.height, 4);
    // Three frames of 4 by 4 pixels at 4 bytes per pixel, 192 in all.
    EXPECT_EQ(decoded.bytes, 3 * 4 * 4 * 4);
    EXPECT_EQ(decoded.frames[0].size(), QSize(4, 4));
}

TEST(ChatGIFDecoder116, MapsLoopCountsAndDelays)
{
    // No loop block means one play, while a stored 0 means endless and maps to an empty optional.
    const std::pair<std::optional<int>, std::optional<int>> loops[] = {
        {std::nullopt, 1}, {0, std::nullopt}, {1, 2}, {65535, 65536}};
    for (const auto& [loop, expected] : loops)
        EXPECT_EQ(ChatGIFDecoder116::decode(gif(1, 1, frames(2), loop), false).repetitions, expected)
            << loop.value_or(-1);
    // Beyond what the 16-bit field can hold, so this checks the clamp directly.
    EXPECT_EQ(ChatGIFDecoder116::repetitions(70000), 65536);
    // Delays under 20 ms become 0.1 s, so 19 ms plays slower than 20 ms.
    const std::pair<int, double> delays[] = {{0, 0.1}, {10, 0.1}, {19, 0.1}, {20, 0.02}, {12500, 10.0}, {50, 0.05}};
    for (const auto& [ms, seconds] : delays)
        EXPECT_DOUBLE_EQ(ChatGIFDecoder116::frameDelay(ms), seconds) << ms;
}

TEST(ChatGIFDecoder116, TheBudgetSideShrinksWithTheFrameCount)
{
    // The side stays at 480 up to 8 frames, then shrinks to bound the total pixels: 9 frames at
    // 474 make 2,022,084 and 120 at 124 make 1,845,120.
    const std::pair<int, int> cases[] = {{1, 480}, {8, 480}, {9, 474}, {10, 449}, {16, 354},
                                         {30, 256}, {60, 178}, {120, 124}};
    for (const auto& [count, side] : cases)
        EXPECT_EQ(ChatGIFDecoder116::frameBudgetSide(count), side) << count;
    const auto decoded = ChatGIFDecoder116::decode(gif(1000, 500, {GIFFrame{1000, 500, 10, 1}}), false);
    // The longer edge is fitted to 480 and the aspect ratio kept, while width still reports the
    // source canvas.
    EXPECT_EQ(decoded.frames[0].size(), QSize(480, 240));
    EXPECT_EQ(decoded.width, 1000);
}

TEST(ChatGIFDecoder116, RefusesDamageBeforeDecoding)
{
    QByteArray truncated = gif(2, 2, frames(1, 2));
    // Drops the trailer byte, the last one the fixture writes.
    truncated.chop(1);
    QByteArray notGIF = gif(2, 2, frames(1, 2));
    notGIF[3] = '7';
    notGIF[4] = '0';
    // Empty data counts as tooLarge, not invalid. For PNG stickers the declared frame count
    // decides, not the mere presence of the animation chunk. The garbage case ends in a trailer
    // byte, but its screen descriptor has 5 of the 7 bytes it needs.
    const struct {
        const char* name;
        QByteArray data;
        bool sticker;
        std::optional<Failure> failure;
    } cases[] = {
        {"no trailer", truncated, false, Failure::invalid},
        {"unknown version", notGIF, false, Failure::invalid},
        {"empty", QByteArray(), false, Failure::tooLarge},
        {"png without sticker", png(), false, Failure::invalid},
        {"png sticker", png(), true, std::nullopt},
        {"animated png sticker", animatedPNG(2), true, Failure::tooLarge},
        {"one-frame animated png", animatedPNG(1), true, std::nullopt},
        {"garbage", QByteArray("GIF89a\x01\x00\x01\x00;", 11), false, Failure::invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeFailure(c.data, c.sticker), c.failure) << c.name;
    const auto sticker = ChatGIFDecoder116::decode(png(), true);
    EXPECT_EQ(sticker.frames.size(), 1);
    EXPECT_EQ(sticker.delays, QList<double>{0.1});
    EXPECT_EQ(sticker.repetitions, 1);
}

TEST(ChatGIFDecoder116, HoldsTheSizeLimitsInclusive)
{
    const QByteArray small = gif(1, 1, frames(1));
    EXPECT_EQ(decodeFailure(paddedTo(small, ChatGIFDecoder116::maxInputBytes)), std::nullopt);
    EXPECT_EQ(decodeFailure(paddedTo(small, ChatGIFDecoder116::maxInputBytes + 1)), Failure::tooLarge);
    // Guards the fixture: paddedTo returns its input unchanged when the gap is under 5 bytes, so
    // this confirms the limit was passed by exactly one byte.
    EXPECT_EQ(paddedTo(small, ChatGIFDecoder116::maxInputBytes + 1).size(), ChatGIFDecoder116::maxInputBytes + 1);
    EXPECT_EQ(decodeFailure(gif(1, 1, frames(120))), std::nullopt);
    EXPECT_EQ(decodeFailure(gif(1, 1, frames(121))), Failure::tooLarge);
    // Each canvas edge is checked alone, with a 1 by 1 frame, so the pixel count stays tiny and
    // only the edge length can cause the refusal.
    EXPECT_EQ(decodeFailure(gif(2049, 1, frames(1))), Failure::tooLarge);
    EXPECT_EQ(decodeFailure(gif(1, 2049, frames(1))), Failure::tooLarge);
    const auto large = ChatGIFDecoder116::decode(gif(2048, 2048, {GIFFrame{2048, 2048, 10, 2}}), false);
    EXPECT_EQ(large.width, 2048);
    EXPECT_EQ(large.frames[0].size(), QSize(480, 480));
}

TEST(ChatGIFDecoder116, StopsBetweenFramesWhenCancelled)
{
    int asked = 0;
    // The callback answers false twice and true on the third call. A final count of 3 shows that
    // decoding stopped there, with frames left, and did not ask again.
    EXPECT_THROW(ChatGIFDecoder116::decode(gif(1, 1, frames(5)), false, [&] { return ++asked > 2; }),
                 CancellationError);
    EXPECT_EQ(asked, 3);
}

TEST(ChatGIFDecoder116, ReadsOnlyRegularFilesWithoutFollowingLinks)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("a.gif"));
    const QByteArray bytes = gif(2, 2, frames(2, 2));
    {
        // The inner scope closes the file, which flushes the bytes before readFile opens it.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    EXPECT_EQ(ChatGIFDecoder116::readFile(QUrl::fromLocalFile(good)), bytes);
    const QString link = dir.filePath(QStringLiteral("link.gif"));
    // The target is a file that was just read successfully, so a refusal can only come from the
    // link itself.
    ASSERT_TRUE(QFile::link(good, link));
    const QString empty = dir.filePath(QStringLiteral("empty.gif"));
    {
        QFile file(empty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString big = dir.filePath(QStringLiteral("big.gif"));
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets the length without writing that much data.
        ASSERT_TRUE(file.resize(ChatGIFDecoder116::maxInputBytes + 1));
    }
    const struct {
        QUrl url;
        Failure failure;
    } cases[] = {
        {QUrl::fromLocalFile(link), Failure::invalid},
        {QUrl::fromLocalFile(dir.path()), Failure::invalid},
        {QUrl::fromLocalFile(empty), Failure::tooLarge},
        {QUrl::fromLocalFile(big), Failure::tooLarge},
        {QUrl(QStringLiteral("https://example.org/a.gif")), Failure::invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(failureOf([&] { ChatGIFDecoder116::readFile(c.url); }), c.failure) << c.url.toString().toStdString();
    // A missing file surfaces as a system error instead of a Failure, so it cannot join the table
    // above.
    EXPECT_THROW(ChatGIFDecoder116::readFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.gif")))),
                 std::system_error);
}
