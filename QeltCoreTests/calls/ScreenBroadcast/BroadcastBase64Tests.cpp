#include "ScreenBroadcast/BroadcastBase64.h"

#include <QtCore/QByteArray>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

namespace qelt {

namespace {

struct Outcome {
    qsizetype read;
    QByteArray bytes;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome run(BroadcastBase64::Blocks blocks, const QByteArray& text)
{
    const qsizetype room = (text.size() / 4) * 3;
    QByteArray out(room + 64, '\x5A');
    const qsizetype read = blocks(text.constData(), text.size(), out.data());
    // Nothing is written past the room of the whole groups.
    EXPECT_EQ(out.mid(room), QByteArray(64, '\x5A'));
    return {read, out.left((read / 4) * 3)};
}

} // namespace

// Every form of the processor against Qt's decoder, over texts long enough for several
// runs of wide steps, clean and with one foreign byte (each of the 256 values) at many
// places: inside a run, at its edges, in the steps after the runs and in the tail.
TEST(BroadcastBase64, EveryFormReadsWhatQtReads)
{
    QRandomGenerator random(7);
    QByteArray picture(3 * 1500, Qt::Uninitialized);
    for (char& c : picture)
        c = char(random.bounded(256));
    const QByteArray text = picture.toBase64(); // 6000 letters, no padding

    const std::vector<BroadcastBase64::Form> forms = BroadcastBase64::forms();
    ASSERT_FALSE(forms.empty());
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        for (const qsizetype size : {0, 3, 4, 31, 32, 63, 64, 65, 127, 128, 260, 2111, 2112, 2113, 4224, 4290, 6000}) {
            const Outcome got = run(form.blocks, text.left(size));
            EXPECT_EQ(got.read, (size / 4) * 4) << size;
            EXPECT_EQ(got.bytes, picture.left((size / 4) * 3)) << size;
        }
        // The whole alphabet in every lane position.
        const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const QByteArray all = alphabet + alphabet.right(63) + alphabet.left(1) + alphabet;
        const Outcome letters = run(form.blocks, all);
        EXPECT_EQ(letters.read, all.size());
        EXPECT_EQ(letters.bytes, QByteArray::fromBase64(all));

        for (int value = 0; value < 256; ++value) {
            const char byte = char(value);
            if (alphabet.contains(byte))
                continue;
            for (const qsizetype at : {0, 1, 5, 31, 33, 62, 63, 64, 70, 130, 799, 2047, 2048, 2111, 3000, 4100, 4223, 5999}) {
                QByteArray spoiled = text;
                spoiled[at] = byte;
                const Outcome got = run(form.blocks, spoiled);
                ASSERT_EQ(got.read, (at / 4) * 4) << value << " at " << at;
                ASSERT_EQ(got.bytes, picture.left((at / 4) * 3)) << value << " at " << at;
            }
        }
    }
}

} // namespace qelt
