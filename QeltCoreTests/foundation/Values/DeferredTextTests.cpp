// Texts kept as their bytes until first read: what they read as, how copies and changes
// behave, and several threads reading the same ones at once.

#include "Values/DeferredText.h"
#include "Values/JSONStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace qelt {
namespace {

// Texts over several shared buffers: Cyrillic, four-byte letters, empty, and long ones
// that take buffers of their own.
QStringList sampleTexts(int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        switch (i % 5) {
        case 0: texts << QStringLiteral("Пользователь Номер %1").arg(i); break;
        case 1: texts << QStringLiteral("u-%1").arg(i); break;
        case 2: texts << QString::fromUtf8("\xF0\x9F\x98\x80 Ёж %1").arg(i); break;
        case 3: texts << QString(); break;
        default: texts << QString(3000 + i % 7, QChar(u'я')); break;
        }
    }
    return texts;
}

std::vector<DeferredText> deferred(const QStringList& texts)
{
    QStringList quoted;
    for (const QString& text : texts)
        quoted << u'"' + text + u'"';
    const QByteArray bytes = (u'[' + quoted.join(u',') + u']').toUtf8();
    std::vector<DeferredText> out(std::size_t(texts.size()));
    JSONStreamTexts cut;
    JSONStream::read(bytes, [&](JSONStreamValue& root) {
        std::size_t at = 0;
        root.elements([&](JSONStreamValue& item) { EXPECT_TRUE(item.deferredString(cut, out[at++])); });
    });
    return out;
}

TEST(DeferredText, ReadsAsItsTextAfterTheReadAndThroughCopiesMadeBeforeAndAfter)
{
    const QStringList expected = sampleTexts(3000);
    std::vector<DeferredText> made = deferred(expected);
    // Copies taken while still bytes, and compared as bytes with each other.
    const std::vector<DeferredText> early = made;
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i].isEmpty(), expected[qsizetype(i)].isEmpty()) << i;
        ASSERT_EQ(made[i], early[i]) << i;
    }
    for (std::size_t i = 0; i < made.size(); ++i) {
        const QString& text = made[i];
        ASSERT_EQ(text, expected[qsizetype(i)]) << i;
        ASSERT_EQ(text.utf16()[text.size()], 0) << i;
        // Read again, it is the same text, not decoded anew.
        ASSERT_EQ(made[i].text().constData(), text.constData()) << i;
    }
    const std::vector<DeferredText> late = made;
    for (std::size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(early[i], expected[qsizetype(i)]) << i;
        ASSERT_EQ(late[i].text().constData(), made[i].text().constData()) << i;
    }
    // A text not yet read and one read differ as their texts differ.
    EXPECT_NE(early[0], made[5]);
    EXPECT_NE(deferred({QStringLiteral("Анна")})[0], deferred({QStringLiteral("Анне")})[0]);
}

TEST(DeferredText, ANewTextReplacesTheBytesAndAMovedFromOneIsEmpty)
{
    std::vector<DeferredText> made = deferred({QStringLiteral("Анна"), QStringLiteral("Сергей")});
    made[0] = QStringLiteral("Борис");
    EXPECT_EQ(made[0], QStringLiteral("Борис"));
    DeferredText copy = made[0];
    EXPECT_EQ(copy, QStringLiteral("Борис"));

    DeferredText moved = std::move(made[1]);
    EXPECT_EQ(moved, QStringLiteral("Сергей"));
    EXPECT_TRUE(made[1].isEmpty());
    EXPECT_EQ(made[1], QString());
    made[1] = std::move(moved);
    EXPECT_EQ(made[1], QStringLiteral("Сергей"));
}

// A list read once is handed to several workers that read the same names: each name is
// decoded once, and every thread reads that one text whole.
TEST(DeferredText, ThreadsReadingTheSameTextsAtOnceAllReadTheOneDecodedText)
{
    const QStringList expected = sampleTexts(2000);
    for (int round = 0; round < 5; ++round) {
        const std::vector<DeferredText> made = deferred(expected);
        constexpr int threads = 6;
        std::vector<std::vector<const QChar*>> seen(threads);
        std::atomic<int> waiting{threads};
        std::atomic<int> wrong{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                waiting.fetch_sub(1);
                while (waiting.load() > 0) {
                }
                // Half the threads go backwards, so that each text meets readers from both ends.
                for (std::size_t k = 0; k < made.size(); ++k) {
                    const std::size_t i = t % 2 ? made.size() - 1 - k : k;
                    // A copy taken meanwhile reads the same text.
                    if (k % 7 == 0 && DeferredText(made[i]).text() != expected[qsizetype(i)])
                        wrong.fetch_add(1);
                    const QString& text = made[i];
                    if (text != expected[qsizetype(i)])
                        wrong.fetch_add(1);
                    seen[std::size_t(t)].push_back(text.constData());
                }
            });
        }
        for (std::thread& worker : workers)
            worker.join();
        ASSERT_EQ(wrong.load(), 0);
        for (int t = 1; t < threads; ++t) {
            std::vector<const QChar*> forwards = seen[std::size_t(t)];
            if (t % 2)
                std::reverse(forwards.begin(), forwards.end());
            ASSERT_EQ(forwards, seen[0]) << t;
        }
    }
}

} // namespace
} // namespace qelt
